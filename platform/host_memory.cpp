/*
 * A block that refuses all growth: data() stays null, size() 0.
 */
#include "platform/host.h"

namespace platform {

ReservedBlock::~ReservedBlock() {}
bool ReservedBlock::Grow(size_t) { return false; }
void ReservedBlock::Release() {}
void SetMemoryLimit(size_t) {}

}  // namespace platform
