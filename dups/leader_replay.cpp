#include "dups/leader_replay.h"

#include <algorithm>
#include <utility>

namespace dups {

LeaderReplay::LeaderReplay(std::vector<uint32_t> classOf)
    : classOf_(std::move(classOf)), at_(classOf_.size()), position_(classOf_.size()) {
  const std::vector<uint32_t>& classes = classOf_;
  uint32_t classCount = 0;
  for (uint32_t c : classes) {
    if (c != kNoClass) classCount = std::max(classCount, c + 1);
  }
  classStart_.assign(static_cast<size_t>(classCount) + 1, 0);
  for (uint32_t c : classes) {
    if (c != kNoClass) ++classStart_[c + 1];
  }
  for (size_t c = 1; c < classStart_.size(); ++c) classStart_[c] += classStart_[c - 1];
  members_.resize(classStart_.back());
  std::vector<uint32_t> filled(classStart_.begin(), classStart_.end() - 1);
  for (uint32_t file = 0; file < classes.size(); ++file) {
    at_[file] = position_[file] = file;
    if (classes[file] != kNoClass) members_[filled[classes[file]]++] = file;
  }
  led_.assign(classCount, false);
}

// Every other file of the leader's class stands after it: a file of the class
// before it would have led and gathered the leader. A match found at j is
// exchanged with the file at p, which the loop has already passed, so files
// between the matches never move except into a match's old place.
LeaderReplay::Outcome LeaderReplay::Lead(uint32_t leader) {
  Outcome outcome;
  outcome.next = leader + 1;
  const uint32_t file = at_[leader];
  const uint32_t cls = classOf_[file];
  if (cls == kNoClass) return outcome;
  outcome.opened = true;
  std::vector<uint32_t> matches;
  if (!led_[cls]) {
    matches.reserve(classStart_[cls + 1] - classStart_[cls]);
    for (uint32_t k = classStart_[cls]; k < classStart_[cls + 1]; ++k) {
      if (members_[k] != file) matches.push_back(position_[members_[k]]);
    }
    led_[cls] = true;
  }
  std::sort(matches.begin(), matches.end());
  uint32_t p = leader + 1;
  for (uint32_t j : matches) {
    if (j > p) {
      std::swap(at_[p], at_[j]);
      position_[at_[p]] = p;
      position_[at_[j]] = j;
      outcome.exchanges.emplace_back(p, j);
    }
    outcome.gathered.push_back(p);
    ++p;
  }
  outcome.next = p;
  return outcome;
}

}  // namespace dups
