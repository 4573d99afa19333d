#pragma once
// Keys the program feeds to its own key reader (unattended runs).
#include <cstdint>

namespace app {

constexpr int kKeyQueueSize = 512;

// Appends a key code; dropped when 512 keys are stored.
void QueueKey(uint16_t key);
// Takes the next queued key; false when the queue is empty. The queue is emptied
// once its last key has been taken.
bool TakeQueuedKey(uint16_t& key);
void EmptyKeyQueue();
int QueuedKeyCount();

}  // namespace app
