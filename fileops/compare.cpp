#include "fileops/compare.h"

namespace fileops {

void CompareWithMarked() {}

}  // namespace fileops
