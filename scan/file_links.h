#pragma once
// Hard-link counts of the files that have more than one name, beside the pool:
// nearly every file has one link, so the records do not carry the field.
#include <cstdint>

#include "scan/tables.h"

namespace scan::detail {

// False (with the memory message) when the count cannot be kept.
bool NoteFileLinks(Offset file, uint32_t links);
void ForgetFileLinks();
// A count seen again: kept when above one, forgotten otherwise (also when a new
// entry finds no memory: the file then counts as having one name).
void SetFileLinks(Offset file, uint32_t links);

}  // namespace scan::detail
