#pragma once
// Keys the program feeds to its own key reader (unattended runs).
#include <climits>
#include <cstdint>

namespace ui {

// The run's keys, and a report name as long as a host path may be.
constexpr int kKeyQueueSize = 512 + PATH_MAX;

// Appends a key code; dropped when the queue is full.
void QueueKey(uint16_t key);
// Takes the next queued key; false when the queue is empty. The queue is emptied
// once its last key has been taken.
bool TakeQueuedKey(uint16_t& key);
void EmptyKeyQueue();
int QueuedKeyCount();

}  // namespace ui
