#include "ui/key_queue.h"

#include <array>

namespace ui {
namespace {
std::array<uint16_t, kKeyQueueSize> queue;
int count = 0;
int readPosition = 0;
}  // namespace

void QueueKey(uint16_t key) {
  if (count >= kKeyQueueSize) return;
  queue[count++] = key;
}

bool TakeQueuedKey(uint16_t& key) {
  if (count == 0) return false;
  key = queue[readPosition++];
  if (readPosition >= count) EmptyKeyQueue();
  return true;
}

void EmptyKeyQueue() {
  count = 0;
  readPosition = 0;
}

int QueuedKeyCount() { return count - readPosition; }

}  // namespace ui
