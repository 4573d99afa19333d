#include "dups/name_mode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dups/sort_phase.h"
#include "dups/tally.h"
#include "platform/state.h"
#include "platform/winkit.h"
#include "scan/observer.h"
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

// Distinct names copied side by side, so that sorting them reads one compact
// block instead of records spread over the whole pool.
struct DistinctNames {
  std::string arena;
  std::vector<uint32_t> start;  // of each distinct name in the arena, and the end
  std::vector<uint32_t> ofId;   // distinct name of each index position

  std::string_view Name(uint32_t d) const {
    return std::string_view(arena).substr(start[d], start[d + 1] - start[d]);
  }
};

DistinctNames GatherNames(const std::vector<scan::Offset>& index) {
  DistinctNames names;
  names.ofId.resize(index.size());
  std::unordered_map<std::string_view, uint32_t> seen;
  seen.reserve(index.size());
  std::vector<std::string_view> firstSeen;
  for (uint32_t id = 0; id < index.size(); ++id) {
    // The views point into the pool, which does not move while the sort runs.
    const std::string_view name = NameBytes(index[id]);
    auto [it, added] = seen.try_emplace(name, static_cast<uint32_t>(firstSeen.size()));
    if (added) firstSeen.push_back(name);
    names.ofId[id] = it->second;
  }
  names.start.reserve(firstSeen.size() + 1);
  for (std::string_view name : firstSeen) {
    names.start.push_back(static_cast<uint32_t>(names.arena.size()));
    names.arena += name;
  }
  names.start.push_back(static_cast<uint32_t>(names.arena.size()));
  return names;
}

// string_view compares its bytes as unsigned values (memcmp), as the sort must.
Ranking RankNames(const std::vector<scan::Offset>& index) {
  const DistinctNames names = GatherNames(index);
  const auto distinct = static_cast<uint32_t>(names.start.size() - 1);
  std::vector<NameKey> keys(distinct);
  for (uint32_t d = 0; d < distinct; ++d) keys[d] = {NamePrefix(names.Name(d)), d};
  std::sort(keys.begin(), keys.end(), [&](const NameKey& a, const NameKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return names.Name(a.id) < names.Name(b.id);
  });
  std::vector<uint32_t> rankOf(distinct);
  for (uint32_t k = 0; k < distinct; ++k) rankOf[keys[k].id] = k;
  Ranking ranking;
  ranking.count = distinct;
  ranking.rank.resize(index.size());
  for (uint32_t id = 0; id < index.size(); ++id) ranking.rank[id] = rankOf[names.ofId[id]];
  return ranking;
}

bool SameName(uint32_t i, uint32_t j) {
  return NameBytes(scan::Tables.FileIndex[i]) == NameBytes(scan::Tables.FileIndex[j]);
}

}  // namespace

void SortByName() { SortFileIndex("Alphabetically sorting file list", RankNames); }

void IdentifyByName() {
  scan::Tables.DuplicateCount = 0;
  scan::Tables.ListedByContents = false;
  if (!scan::Tables.FileIndexExists) return;
  scan::Observer& observer = scan::Observe();
  observer.StageStarted("Identifying name duplications");
  const auto n = static_cast<uint32_t>(scan::Tables.FileIndex.size());
  scan::Tables.GroupCount = 0;
  observer.WorkTotal(static_cast<int32_t>(n));
  scan::Tables.TaggedCount = 0;
  ClearGroupsAndTags();
  DuplicatesRow row;
  uint32_t i = 0, j = 1;
  while (j < n) {
    observer.WorkDone(static_cast<int32_t>(i));
    if (observer.ShouldStop()) break;
    if (!SameName(i, j)) {
      ++i;
      ++j;
      continue;
    }
    ++scan::Tables.GroupCount;
    scan::SetFileGroup(scan::Tables.FileIndex[i], scan::Tables.GroupCount);
    AppendDuplicate(i);
    do {
      AppendDuplicate(j);
      scan::SetFileGroup(scan::Tables.FileIndex[j], scan::Tables.GroupCount);
      ++j;
      row.Show();
    } while (j < n && SameName(i, j));
    i = j;
    j = i + 1;
  }
  row.Flush();
  observer.StageEnded();
}

}  // namespace dups
