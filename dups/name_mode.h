#pragma once

#include "scan/catalog.h"

namespace scan {
class Catalog;
}

namespace dups {

void SortByName(scan::Catalog& catalog);
void IdentifyByName(scan::Catalog& catalog);

}  // namespace dups
