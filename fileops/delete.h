#pragma once

namespace fileops {

int ToggleTag();
int UntagAll();
int DeleteCurrentFile();
int DeleteTaggedFiles();

}  // namespace fileops
