#pragma once

namespace app {

// `zuk --drives`: one line per drive letter with the host directory it stands
// for, its file system type, size and free space, after a heading line.
void PrintDriveMap();

}  // namespace app
