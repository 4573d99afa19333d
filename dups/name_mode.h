#pragma once

namespace dups {

void SortByName();
void IdentifyByName();

}  // namespace dups
