#include "dups/name_mode.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dups/name_mode_testing.h"
#include "dups/sort_phase.h"
#include "dups/tally.h"
#include "scan/observer.h"
#include "scan/records.h"
#include "scan/run_flags.h"
#include "scan/tables.h"

namespace dups {
namespace {

// A name up to its terminating NUL, if it holds one.
std::string_view NameBytes(scan::Offset file) {
  std::string_view name = scan::FileName(file);
  const void* nul = std::memchr(name.data(), 0, name.size());
  if (nul != nullptr) name = name.substr(0, static_cast<const char*>(nul) - name.data());
  return name;
}

// Eight bytes of the name from `from`, unsigned and big-endian, so that most
// comparisons are integer comparisons; zero padding sorts a shorter name first,
// as its NUL would.
uint64_t NamePrefix(std::string_view name, size_t from) {
  uint64_t key = 0;
  for (size_t k = from; k < from + 8; ++k) {
    key = (key << 8) | (k < name.size() ? static_cast<uint8_t>(name[k]) : 0);
  }
  return key;
}

using NameHasher = uint64_t (*)(std::string_view name);

uint64_t NameHash(std::string_view name) { return XXH3_64bits(name.data(), name.size()); }
uint64_t AlikeHash(std::string_view /*name*/) { return 0x5A5A5A5A5A5A5A5Aull; }

// Twelve bytes of the name hold most names whole, so that few comparisons read
// the records; the key stays sixteen bytes.
struct NameKey {
  uint64_t head;
  uint32_t tail;
  uint32_t id;
};

// Open-addressed slots over a block of 32-bit entries: each used slot holds the
// index position of the first file that bears a name, plus one, and in the bits
// the position does not need a few bits of the name's hash, so that most other
// names are passed over without reading the pool. The slots live in a borrowed
// block while it is at most half full, then in a block of their own. Names
// are hashed by `Hash`.
template <NameHasher Hash>
class NameTable {
 public:
  NameTable(const std::vector<scan::Offset>& index, std::vector<uint32_t>& borrowed)
      : index_(index), positionBits_(std::bit_width(index.size() + 1)) {
    if (borrowed.size() >= 1024) {
      slots_ = borrowed.data();
      capacity_ = borrowed.size();
      std::fill(borrowed.begin(), borrowed.end(), 0);
    } else {
      own_.assign(1024, 0);
      slots_ = own_.data();
      capacity_ = own_.size();
    }
  }

  // Where a name will be looked for, fetched ahead: its slot, and some
  // positions later the record of the name the slot holds. Hints only: the
  // slots may grow meanwhile.
  void FetchSlot(uint64_t hash) const { __builtin_prefetch(slots_ + Home(hash)); }
  void FetchFirst(uint64_t hash) const {
    const uint32_t slot = slots_[Home(hash)];
    if (slot != 0)
      __builtin_prefetch(scan::detail::PoolBase() + index_[(slot & PositionMask()) - 1]);
  }

  // The index position of the first file whose name is that of position `id`,
  // `name` with its Hash.
  uint32_t First(uint32_t id, std::string_view name, uint64_t hash) {
    const uint32_t tag = Tag(hash);
    for (size_t at = Home(hash);; at = at + 1 == capacity_ ? 0 : at + 1) {
      const uint32_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = tag | (id + 1);
        if (++used_ * 2 > capacity_) Grow();
        return id;
      }
      const uint32_t first = (slot & PositionMask()) - 1;
      if ((slot & ~PositionMask()) == tag && NameBytes(index_[first]) == name) return first;
    }
  }

  // Lets go of a block of its own; the borrowed one is the caller's again.
  void Release() { std::vector<uint32_t>().swap(own_); }

 private:
  uint32_t PositionMask() const {
    return positionBits_ >= 32 ? UINT32_MAX : (uint32_t{1} << positionBits_) - 1;
  }
  uint32_t Tag(uint64_t hash) const { return static_cast<uint32_t>(hash) & ~PositionMask(); }
  size_t Home(uint64_t hash) const { return ((hash >> 32) * capacity_) >> 32; }

  void Grow() {
    std::vector<uint32_t> grown(capacity_ * 2, 0);
    const size_t capacity = grown.size();
    for (size_t k = 0; k < capacity_; ++k) {
      const uint32_t slot = slots_[k];
      if (slot == 0) continue;
      const uint64_t hash = Hash(NameBytes(index_[(slot & PositionMask()) - 1]));
      size_t at = ((hash >> 32) * capacity) >> 32;
      while (grown[at] != 0) at = at + 1 == capacity ? 0 : at + 1;
      grown[at] = slot;
    }
    own_.swap(grown);
    slots_ = own_.data();
    capacity_ = capacity;
  }

  const std::vector<scan::Offset>& index_;
  const int positionBits_;
  std::vector<uint32_t> own_;
  uint32_t* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

// string_view compares its bytes as unsigned values (memcmp), as the sort must.
// The rank vector first holds, for each position, the first position bearing
// the same name, then the rank of that name. `scratch` holds the table, then the
// rank of each first position.
template <NameHasher Hash>
Ranking RankNames(const std::vector<scan::Offset>& index, std::vector<uint32_t>& scratch) {
  const auto n = static_cast<uint32_t>(index.size());
  Ranking ranking;
  ranking.rank.resize(n);
  {
    // Each name is hashed and its slot fetched kLead positions before it is
    // looked for, the record that slot names kLead/2 positions before.
    constexpr uint32_t kLead = 16, kRing = 32;
    struct Hashed {
      std::string_view name;
      uint64_t hash;
    };
    std::array<Hashed, kRing> ahead;
    NameTable<Hash> table(index, scratch);
    auto hashAhead = [&](uint32_t id) {
      const std::string_view name = NameBytes(index[id]);
      ahead[id % kRing] = {name, Hash(name)};
      table.FetchSlot(ahead[id % kRing].hash);
    };
    for (uint32_t id = 0; id < std::min(n, kLead); ++id) hashAhead(id);
    for (uint32_t id = 0; id < n; ++id) {
      if (id + kLead < n) hashAhead(id + kLead);
      if (id + kLead / 2 < n) table.FetchFirst(ahead[(id + kLead / 2) % kRing].hash);
      const Hashed& hashed = ahead[id % kRing];
      ranking.rank[id] = table.First(id, hashed.name, hashed.hash);
    }
    table.Release();
  }
  uint32_t distinct = 0;
  for (uint32_t id = 0; id < n; ++id) distinct += ranking.rank[id] == id;
  std::vector<NameKey> keys;
  keys.reserve(distinct);
  for (uint32_t id = 0; id < n; ++id) {
    if (ranking.rank[id] != id) continue;
    const std::string_view name = NameBytes(index[id]);
    keys.push_back({NamePrefix(name, 0), static_cast<uint32_t>(NamePrefix(name, 8) >> 32), id});
  }
  std::sort(keys.begin(), keys.end(), [&](const NameKey& a, const NameKey& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.tail != b.tail) return a.tail < b.tail;
    return NameBytes(index[a.id]) < NameBytes(index[b.id]);
  });
  scratch.resize(std::max<size_t>(scratch.size(), n));
  for (uint32_t k = 0; k < distinct; ++k) scratch[keys[k].id] = k;
  std::vector<NameKey>().swap(keys);
  for (uint32_t& first : ranking.rank) first = scratch[first];
  ranking.count = distinct;
  return ranking;
}

bool SameName(uint32_t i, uint32_t j) {
  return NameBytes(scan::Tables.FileIndex[i]) == NameBytes(scan::Tables.FileIndex[j]);
}

uint64_t TablesFingerprint() {
  const std::vector<scan::Offset>& index = scan::Tables.FileIndex;
  const uint64_t pool = XXH3_64bits(scan::detail::PoolBase(), scan::detail::PoolEnd());
  return XXH3_64bits_withSeed(index.data(), index.size() * sizeof(scan::Offset), pool);
}

// The records a few positions on are fetched ahead, as the group numbers go in.
constexpr uint32_t kAhead = 16;

void PrefetchRecord(uint32_t position) {
  if (position < scan::Tables.FileIndex.size())
    __builtin_prefetch(scan::detail::PoolBase() + scan::Tables.FileIndex[position], 1);
}

// Groups the runs of positions whose names `same` finds equal.
template <typename Same>
void GroupRuns(scan::Observer& observer, uint32_t n, Same same) {
  DuplicatesRow row;
  uint32_t i = 0, j = 1;
  while (j < n) {
    observer.WorkDone(static_cast<int32_t>(i));
    if (observer.ShouldStop()) break;
    PrefetchRecord(j + kAhead);
    if (!same(i, j)) {
      ++i;
      ++j;
      continue;
    }
    ++scan::Tables.GroupCount;
    scan::SetFileGroup(scan::Tables.FileIndex[i], scan::Tables.GroupCount);
    AppendDuplicate(i);
    do {
      PrefetchRecord(j + kAhead);
      AppendDuplicate(j);
      scan::SetFileGroup(scan::Tables.FileIndex[j], scan::Tables.GroupCount);
      ++j;
      row.Show();
    } while (j < n && same(i, j));
    i = j;
    j = i + 1;
  }
  row.Flush();
}

NameRanks SortWith(IndexRankerInBlock ranker) {
  NameRanks ranks;
  SortFileIndex("Alphabetically sorting file list", ranker, &ranks.rank);
  if (!ranks.rank.empty()) ranks.fingerprint = TablesFingerprint();
  return ranks;
}

}  // namespace

NameRanks SortByName() { return SortWith(RankNames<NameHash>); }
NameRanks SortByNameHashingAlike() { return SortWith(RankNames<AlikeHash>); }

void IdentifyByName(const NameRanks& ranks) {
  scan::Tables.DuplicateCount = 0;
  scan::Tables.ListedByContents = false;
  if (!scan::Tables.FileIndexExists) return;
  scan::Observer& observer = scan::Observe();
  observer.StageStarted("Identifying name duplications");
  const auto n = static_cast<uint32_t>(scan::Tables.FileIndex.size());
  scan::Tables.GroupCount = 0;
  observer.WorkTotal(static_cast<int32_t>(n));
  scan::Tables.TaggedCount = 0;
  const bool ranked =
      !ranks.rank.empty() && ranks.rank.size() == n && ranks.fingerprint == TablesFingerprint();
  scan::ClearFileGroupsAndTags();
  if (!ranked) {
    GroupRuns(observer, n, SameName);
  } else {
    const uint32_t* rank = ranks.rank.data();
    GroupRuns(observer, n, [rank](uint32_t i, uint32_t j) { return rank[i] == rank[j]; });
  }
  observer.StageEnded();
}

}  // namespace dups
