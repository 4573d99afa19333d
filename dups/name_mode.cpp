#include "dups/name_mode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "app/state.h"
#include "dups/progress.h"
#include "dups/sort_phase.h"
#include "dups/tally.h"
#include "platform/winkit.h"
#include "scan/tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace dups {
namespace {

// A name up to its terminating NUL, if it holds one.
std::string_view NameBytes(scan::Offset file) {
  std::string_view name = scan::FileName(file);
  const void* nul = std::memchr(name.data(), 0, name.size());
  if (nul != nullptr) name = name.substr(0, static_cast<const char*>(nul) - name.data());
  return name;
}

// The first eight bytes, unsigned and big-endian, so that most comparisons are one
// integer comparison; zero padding sorts a shorter name first, as its NUL would.
uint64_t NamePrefix(std::string_view name) {
  uint64_t key = 0;
  for (size_t k = 0; k < 8; ++k) {
    key = (key << 8) | (k < name.size() ? static_cast<uint8_t>(name[k]) : 0);
  }
  return key;
}

struct NameKey {
  uint64_t prefix;
  uint32_t id;
};

uint32_t NameHash(std::string_view name) {
  return static_cast<uint32_t>(XXH3_64bits(name.data(), name.size()));
}

// The distinct names of the index, each found through an open-addressed table of
// 32-bit slots. A distinct name is held as the offset of the first record that
// bears it, so no name is copied; its hash is kept to grow the table and to pass
// over most other names without reading the pool.
class NameTable {
 public:
  explicit NameTable(size_t files) {
    size_t slots = 1024;
    while (slots < files / 4) slots *= 2;
    slots_.assign(slots, 0);
  }

  // The distinct number of the name of the record at `file`.
  uint32_t Number(scan::Offset file) {
    const std::string_view name = NameBytes(file);
    const uint32_t hash = NameHash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) {
        const auto number = static_cast<uint32_t>(first_.size());
        first_.push_back(file);
        hashes_.push_back(hash);
        slots_[at] = number + 1;
        if (first_.size() * 2 > slots_.size()) Grow();
        return number;
      }
      if (hashes_[slot - 1] == hash && NameBytes(first_[slot - 1]) == name) return slot - 1;
    }
  }

  // The record of each distinct name, by number; the table itself is let go.
  std::vector<scan::Offset> TakeFirsts() {
    std::vector<uint32_t>().swap(slots_);
    std::vector<uint32_t>().swap(hashes_);
    return std::move(first_);
  }

 private:
  void Grow() {
    std::vector<uint32_t> grown(slots_.size() * 2, 0);
    const size_t mask = grown.size() - 1;
    for (uint32_t number = 0; number < first_.size(); ++number) {
      size_t at = hashes_[number] & mask;
      while (grown[at] != 0) at = (at + 1) & mask;
      grown[at] = number + 1;
    }
    slots_.swap(grown);
  }

  std::vector<uint32_t> slots_;   // distinct number + 1, or 0 for a free slot
  std::vector<scan::Offset> first_;
  std::vector<uint32_t> hashes_;
};

// string_view compares its bytes as unsigned values (memcmp), as the sort must.
// The rank vector first holds each file's distinct number, then its rank.
Ranking RankNames(const std::vector<scan::Offset>& index) {
  Ranking ranking;
  ranking.rank.resize(index.size());
  std::vector<scan::Offset> first;
  {
    NameTable table(index.size());
    for (size_t id = 0; id < index.size(); ++id) ranking.rank[id] = table.Number(index[id]);
    first = table.TakeFirsts();
  }
  const auto distinct = static_cast<uint32_t>(first.size());
  std::vector<NameKey> keys(distinct);
  for (uint32_t d = 0; d < distinct; ++d) keys[d] = {NamePrefix(NameBytes(first[d])), d};
  std::sort(keys.begin(), keys.end(), [&](const NameKey& a, const NameKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return NameBytes(first[a.id]) < NameBytes(first[b.id]);
  });
  // The records are no longer read: the block now maps a distinct number to its rank.
  std::vector<uint32_t>& rankOf = first;
  for (uint32_t k = 0; k < distinct; ++k) rankOf[keys[k].id] = k;
  std::vector<NameKey>().swap(keys);
  for (uint32_t& number : ranking.rank) number = rankOf[number];
  ranking.count = distinct;
  return ranking;
}

bool SameName(uint32_t i, uint32_t j) {
  return NameBytes(scan::FileIndex[i]) == NameBytes(scan::FileIndex[j]);
}

}  // namespace

void SortByName() { SortFileIndex("Alphabetically sorting file list", RankNames); }

void IdentifyByName() {
  scan::DuplicateCount = 0;
  if (!scan::FileIndexExists) return;
  ui::ShowMessage("Identifying name duplications");
  ProgressStart();
  const auto n = static_cast<uint32_t>(scan::FileIndex.size());
  scan::GroupCount = 0;
  ProgressTotal = static_cast<int32_t>(n);
  ProgressDone = 0;
  scan::TaggedCount = 0;
  ClearGroupsAndTags();
  DuplicatesRow row;
  uint32_t i = 0, j = 1;
  while (j < n) {
    ProgressDone = static_cast<int32_t>(i);
    ProgressUpdate();
    if (app::AbortRequested) break;
    if (!SameName(i, j)) {
      ++i;
      ++j;
      continue;
    }
    ++scan::GroupCount;
    scan::SetFileGroup(scan::FileIndex[i], scan::GroupCount);
    AppendDuplicate(i);
    do {
      AppendDuplicate(j);
      scan::SetFileGroup(scan::FileIndex[j], scan::GroupCount);
      ++j;
      row.Show();
    } while (j < n && SameName(i, j));
    i = j;
    j = i + 1;
  }
  row.Flush();
  platform::WinShow(ui::ProgressWindow, 0);
}

}  // namespace dups
