#include "dups/name_mode.h"

#include <algorithm>
#include <cstring>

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

Ranking RankNames(const std::vector<scan::Offset>& index) {
  std::vector<NameKey> keys(index.size());
  for (uint32_t id = 0; id < index.size(); ++id) keys[id] = {NamePrefix(NameBytes(index[id])), id};
  // string_view compares its bytes as unsigned values (memcmp).
  std::sort(keys.begin(), keys.end(), [&](const NameKey& a, const NameKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return NameBytes(index[a.id]) < NameBytes(index[b.id]);
  });
  std::vector<uint32_t> ids(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) ids[k] = keys[k].id;
  std::vector<NameKey>().swap(keys);
  return RankSorted(ids, [&](uint32_t a, uint32_t b) {
    return NameBytes(index[a]) == NameBytes(index[b]);
  });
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
