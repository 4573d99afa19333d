#pragma once

namespace fileops {

void CompareWithMarked();

}  // namespace fileops
