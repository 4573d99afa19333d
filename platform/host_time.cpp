/*
 * Answers every conversion with 1980-01-01 00:00:00, whatever time is passed in.
 */
#include "platform/system.h"

namespace platform {

LocalTime ToLocalTime(int64_t) { return {1980, 1, 1, 0, 0, 0}; }
LocalTime LocalNow() { return {1980, 1, 1, 0, 0, 0}; }
void DosTimeDate(int64_t, uint16_t& time, uint16_t& date) {
  time = 0;
  date = 33;
}

}  // namespace platform
