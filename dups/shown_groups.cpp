/*
 * Narrows the global duplicate list to chosen groups and later rebuilds the whole one. ShowOnly
 * first undoes an earlier filter, then compacts the list in place and keeps the dropped files as
 * offsets, along with the group order of the whole list. ShowAll turns those offsets back into
 * FileIndex positions and merges both parts by that order. Both work on runs of neighbouring lines
 * with equal group numbers, so the lines of a group must stand together.
 */
#include "dups/shown_groups.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace dups {

namespace {

// Stands for a missing position or rank; as the largest value it sorts behind every real rank.
constexpr uint32_t kNone = UINT32_MAX;

// A run of the lines of one group: [first, end) of the list or of the files set aside.
struct Run {
  uint32_t first, end;
};

// Group numbers 5 5 7 7 7 give the runs [0, 2) and [2, 5); a count of 0 gives none.
template <class FileAt>
std::vector<Run> GroupRuns(uint32_t count, FileAt fileAt) {
  std::vector<Run> runs;
  uint32_t first = 0;
  while (first < count) {
    const uint32_t group = scan::FileGroup(fileAt(first));
    uint32_t end = first + 1;
    while (end < count && scan::FileGroup(fileAt(end)) == group) ++end;
    runs.push_back({first, end});
    first = end;
  }
  return runs;
}

std::vector<Run> ListRuns() {
  return GroupRuns(scan::Tables.DuplicateCount,
                   [](uint32_t line) { return scan::ListedFile(line); });
}

std::vector<Run> SetAsideRuns(std::span<const scan::Offset> files) {
  return GroupRuns(static_cast<uint32_t>(files.size()), [&](uint32_t at) { return files[at]; });
}

// FileIndex positions of the files set aside (kNone for one no longer indexed).
// They never left the index: only files of the list shown are deleted or linked.
std::vector<uint32_t> SetAsidePositions(std::span<const scan::Offset> files) {
  std::vector<std::pair<scan::Offset, uint32_t>> byOffset;
  byOffset.reserve(files.size());
  for (uint32_t at = 0; at < files.size(); ++at) byOffset.emplace_back(files[at], at);
  std::sort(byOffset.begin(), byOffset.end());
  std::vector<uint32_t> positions(files.size(), kNone);
  const std::vector<scan::Offset>& index = scan::Tables.FileIndex;
  for (uint32_t position = 0; position < index.size(); ++position) {
    // The 0 is the smallest second member, so the search lands on the pair with this offset
    // whatever place it carries.
    const auto found = std::lower_bound(byOffset.begin(), byOffset.end(),
                                        std::make_pair(index[position], uint32_t{0}));
    if (found != byOffset.end() && found->first == index[position])
      positions[found->second] = position;
  }
  return positions;
}

}  // namespace

uint32_t ShownGroups::ShowOnly(const std::function<bool(scan::Offset)>& shown,
                               const std::string& glob) {
  // With no file to show, the list stays as it is, filtered or not.
  bool any = false;
  for (uint32_t line = 0; line < scan::Tables.DuplicateCount && !any; ++line)
    any = shown(scan::ListedFile(line));
  // A filter may already be on, so the files it hid are asked too.
  for (size_t at = 0; at < setAside_.size() && !any; ++at) any = shown(setAside_[at]);
  if (!any) return 0;
  // The new filter chooses among all groups, not only among those the last one left.
  ShowAll();
  const std::vector<Run> runs = ListRuns();
  std::vector<bool> keep(runs.size(), false);
  std::vector<uint32_t> order;
  order.reserve(runs.size());
  std::vector<scan::Offset> aside;
  uint32_t kept = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    // Shown groups get their place noted too, because ShowAll ranks both parts by it.
    order.push_back(scan::FileGroup(scan::ListedFile(runs[r].first)));
    for (uint32_t line = runs[r].first; line < runs[r].end && !keep[r]; ++line)
      keep[r] = shown(scan::ListedFile(line));
    if (keep[r]) {
      ++kept;
      continue;
    }
    for (uint32_t line = runs[r].first; line < runs[r].end; ++line)
      aside.push_back(scan::ListedFile(line));
  }
  std::string text = glob;
  // Nothing from here on allocates: the list and the state change together.
  auto& list = scan::Tables.DuplicateList;
  uint32_t at = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    if (!keep[r]) continue;
    for (uint32_t line = runs[r].first; line < runs[r].end; ++line) list[at++] = list[line];
  }
  scan::Tables.DuplicateCount = at;
  // The files keep their tags; only the count drops, and ShowAll adds them again.
  for (const scan::Offset file : aside) scan::Tables.TaggedCount -= scan::FileTagged(file) ? 1 : 0;
  filtered_ = true;
  glob_.swap(text);
  setAside_.swap(aside);
  setAsideGroups_ = static_cast<uint32_t>(runs.size()) - kept;
  order_.swap(order);
  return kept;
}

void ShownGroups::ShowAll() {
  if (!filtered_) return;
  const std::vector<scan::Offset>& aside = setAside_;
  const std::vector<uint32_t> positions = SetAsidePositions(aside);
  std::unordered_map<uint32_t, uint32_t> rank;
  // With the order 4, 9, 2 and group 9 set aside, its rank 1 puts it back between 4 and 2.
  for (uint32_t at = 0; at < order_.size(); ++at) rank[order_[at]] = at;
  struct Block {
    uint32_t rank;
    Run run;
    bool setAside;
  };
  std::vector<Block> blocks;
  auto add = [&](const Run& run, scan::Offset first, bool setAside) {
    const auto found = rank.find(scan::FileGroup(first));
    blocks.push_back({found == rank.end() ? kNone : found->second, run, setAside});
  };
  for (const Run& run : ListRuns()) add(run, scan::ListedFile(run.first), false);
  for (const Run& run : SetAsideRuns(aside)) add(run, aside[run.first], true);
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Block& a, const Block& b) { return a.rank < b.rank; });
  auto& list = scan::Tables.DuplicateList;
  // Built apart, since the list is still being read while the blocks are merged.
  std::vector<uint32_t> whole;
  whole.reserve(scan::Tables.DuplicateCount + aside.size());
  int32_t tagged = 0;
  for (const Block& block : blocks) {
    for (uint32_t at = block.run.first; at < block.run.end; ++at) {
      if (!block.setAside) {
        whole.push_back(list[at]);
      } else if (positions[at] != kNone) {
        whole.push_back(positions[at]);
        // Counted only for files that do return; one no longer indexed is neither listed nor
        // counted.
        tagged += scan::FileTagged(aside[at]) ? 1 : 0;
      }
    }
  }
  // The last step that can throw, so a failure up to here leaves list, counts and filter as they
  // were.
  if (list.size() < whole.size()) list.resize(whole.size());
  std::copy(whole.begin(), whole.end(), list.begin());
  scan::Tables.DuplicateCount = static_cast<uint32_t>(whole.size());
  scan::Tables.TaggedCount += tagged;
  Forget();
}

uint32_t ShownGroups::ListedFileTotal() const {
  return scan::Tables.DuplicateCount + static_cast<uint32_t>(setAside_.size());
}

void ShownGroups::ForEachSetAsideGroup(
    const std::function<void(std::span<const scan::Offset>)>& fn) const {
  const std::span<const scan::Offset> files = setAside_;
  // The spans point into setAside_, so fn must not change the filter while this runs.
  for (const Run& run : SetAsideRuns(files)) fn(files.subspan(run.first, run.end - run.first));
}

}  // namespace dups
