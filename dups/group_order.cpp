/*
 * Reorders the duplicate list by whole groups and renumbers them. The list is cut into runs of
 * lines sharing a group number, each run gets a sort key, and the sorted runs are written back
 * with new numbers. The size order is never recomputed: it comes back from the numbers saved when
 * the list went into wasted order, so a newly built list must pass through ArrangeNewList first.
 */
#include "dups/group_order.h"

#include <algorithm>

#include "dups/inode_names.h"
#include "scan/tables.h"

namespace dups {
namespace {

uint32_t LineGroup(uint32_t line) { return scan::FileGroup(scan::ListedFile(line)); }

struct Run {
  uint32_t first = 0, end = 0;
  uint64_t key = 0;  // larger first by wasted space; by the old number in size order
};

std::vector<Run> ListRuns() {
  std::vector<Run> runs;
  for (uint32_t first = 0; first < scan::Tables.DuplicateCount;) {
    const uint32_t group = LineGroup(first);
    uint32_t end = first + 1;
    while (end < scan::Tables.DuplicateCount && LineGroup(end) == group) ++end;
    runs.push_back({first, end, 0});
    first = end;
  }
  return runs;
}

// What a group would free: in a list by contents the size of every inode but one
// (names of one inode are one copy), in a list by names its number of files.
uint64_t Wasted(const Run& run, std::vector<uint32_t>& names) {
  const uint64_t files = run.end - run.first;
  if (!scan::Tables.ListedByContents) return files;
  FurtherNames(run.first, run.end, names);
  const uint64_t inodes = files - names.size();
  // Five lines with two further names are three inodes, so twice the file size; the guard also
  // keeps the unsigned subtraction from wrapping.
  return inodes < 2 ? 0 : (inodes - 1) * scan::FileSize(scan::ListedFile(run.first));
}

}  // namespace

bool ParseGroupOrder(std::string_view text, GroupOrder& order) {
  if (text == "size") {
    order = GroupOrder::Size;
  } else if (text == "wasted") {
    order = GroupOrder::Wasted;
  } else {
    return false;
  }
  return true;
}

// Numbers saved for the previous list mean nothing for this one, and resetting listed_ keeps
// Arrange from returning early.
void ListOrder::ArrangeNewList() {
  listed_ = GroupOrder::Size;
  sizeNumbers_.clear();
  if (chosen_ != GroupOrder::Size) Arrange(chosen_);
}

std::vector<uint32_t> ListOrder::Arrange(GroupOrder order) {
  chosen_ = order;
  if (order == listed_) return {};
  std::vector<Run> runs = ListRuns();
  std::vector<uint32_t> names;
  for (Run& run : runs) {
    const uint32_t group = LineGroup(run.first);
    if (order == GroupOrder::Wasted)
      run.key = Wasted(run, names);
    else
      run.key = group < sizeNumbers_.size() ? sizeNumbers_[group] : group;
  }
  if (order == GroupOrder::Wasted)
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.key > b.key; });
  else
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.key < b.key; });

  const uint32_t count = scan::Tables.DuplicateCount;
  std::vector<uint32_t> positions(count), movedTo(count);
  std::vector<uint32_t> sizeNumbers;
  // Group numbers start at 1, so slot 0 stays unused.
  if (order == GroupOrder::Wasted) sizeNumbers.assign(runs.size() + 1, 0);
  uint32_t line = 0, number = 0;
  for (const Run& run : runs) {
    ++number;
    // Read before the loop below overwrites this run's group number.
    const uint32_t old = LineGroup(run.first);
    const uint32_t now = order == GroupOrder::Wasted ? number : static_cast<uint32_t>(run.key);
    if (order == GroupOrder::Wasted) sizeNumbers[now] = old;
    for (uint32_t at = run.first; at < run.end; ++at) {
      scan::SetFileGroup(scan::ListedFile(at), now);
      positions[line] = scan::Tables.DuplicateList[at];
      movedTo[at] = line++;
    }
  }
  // Copied only now, because later runs still read their old lines from DuplicateList.
  std::copy(positions.begin(), positions.end(), scan::Tables.DuplicateList.begin());
  // Back in size order this leaves the saved numbers empty.
  sizeNumbers_.swap(sizeNumbers);
  listed_ = order;
  return movedTo;
}

}  // namespace dups
