#pragma once

#include "scan/catalog.h"

namespace fileops {

void CompareWithMarked(scan::Catalog& catalog);

}  // namespace fileops
