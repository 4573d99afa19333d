#pragma once
// The order of the listed groups. A pass lists them by size (ALIAS) or by name
// (NAME); by wasted space the groups that free the most come first: in a list by
// contents the bytes that removing all but one inode would free, in a list by
// names the number of files. The groups are contiguous runs of the duplicate
// list; a reorder moves whole runs (ties keep their order) and numbers the groups
// from 1 again, so the reports and the screen follow it as they are.
#include <cstdint>
#include <string_view>
#include <vector>

namespace dups {

enum class GroupOrder { Size, Wasted };

// "size" or "wasted" (as the option reads them) into `order`; false for others.
bool ParseGroupOrder(std::string_view text, GroupOrder& order);

// The order of the list and the one its next pass is put in; one per run of
// the program.
class ListOrder {
 public:
  // The order the next pass's list is put in (--order, or the last toggle).
  void Choose(GroupOrder order) { chosen_ = order; }
  // The order the list is in now.
  GroupOrder Listed() const { return listed_; }

  // A pass has just built the list (in size order): it is put in the chosen order.
  void ArrangeNewList();
  // Puts the list in `order` and makes it the chosen one. Returns, for each
  // line of the list before, the line it stands on now (empty when nothing moved).
  std::vector<uint32_t> Arrange(GroupOrder order);

 private:
  GroupOrder chosen_ = GroupOrder::Size;
  GroupOrder listed_ = GroupOrder::Size;
  // While the list is by wasted space: the number each group had in size order,
  // indexed by its number now, so that going back restores them exactly.
  std::vector<uint32_t> sizeNumbers_;
};

}  // namespace dups
