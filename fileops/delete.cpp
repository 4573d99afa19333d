#include "fileops/delete.h"

namespace fileops {

int ToggleTag() { return 0; }
int UntagAll() { return 0; }
int DeleteCurrentFile() { return 0; }
int DeleteTaggedFiles() { return 0; }

}  // namespace fileops
