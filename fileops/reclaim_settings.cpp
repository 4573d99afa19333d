/*
 * Holds the program-wide reclaim options; a reset turns both off.
 */
#include "fileops/reclaim_settings.h"

namespace fileops {

ReclaimSettings Reclaim;

void ResetReclaimSettings() { Reclaim = {}; }

}  // namespace fileops
