#include "ui/key_queue.h"

#include <array>

namespace ui {
namespace {

struct KeyQueue {
  std::array<uint16_t, kKeyQueueSize> keys{};
  int count = 0;
  int readPosition = 0;
};

// Queued keys stand in for the one keyboard: every key reader (GetKey, from
// ui, fileops, report and viewer alike) takes them first.
KeyQueue queue;

}  // namespace

void QueueKey(uint16_t key) {
  if (queue.count >= kKeyQueueSize) return;
  queue.keys[queue.count++] = key;
}

bool TakeQueuedKey(uint16_t& key) {
  if (queue.count == 0) return false;
  key = queue.keys[queue.readPosition++];
  if (queue.readPosition >= queue.count) EmptyKeyQueue();
  return true;
}

void EmptyKeyQueue() {
  queue.count = 0;
  queue.readPosition = 0;
}

int QueuedKeyCount() { return queue.count - queue.readPosition; }

}  // namespace ui
