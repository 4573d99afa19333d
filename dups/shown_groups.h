#pragma once
// A filter of the duplicate list. While one is on, the duplicate list holds only
// the groups shown, so the list window, every command and the reports see those
// alone; the other groups wait here, in the order they stood, with their tags,
// and go back to their places when the filter goes.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "scan/catalog.h"
#include "scan/tables.h"

namespace dups {

struct ShownGroupsState {
  bool Filtered = false;
  std::string Glob;  // what the shown groups were chosen by
  // The files of the groups set aside, group after group in list order.
  std::vector<scan::Offset> SetAside;
  uint32_t SetAsideGroups = 0;
  // Group numbers of the whole list in its order: where each group goes back.
  std::vector<uint32_t> Order;
};
extern ShownGroupsState ShownGroups;

// Shows only the groups of the whole list with a file for which `shown` holds
// and sets the others aside; returns the groups shown. With no such group
// nothing changes and 0 is returned. On std::bad_alloc the list is the whole
// list or as it was.
uint32_t ShowOnlyGroups(scan::TableState& tables, const std::function<bool(scan::Offset)>& shown,
                        const std::string& glob);
// Puts every group set aside back in its place; the list is whole again.
// Throws std::bad_alloc with nothing changed.
void ShowAllGroups(scan::TableState& tables);
// Files of the whole list: those shown and those set aside.
uint32_t ListedFileTotal(const scan::TableState& tables);
// The groups set aside, each as its files in list order.
void ForEachSetAsideGroup(const std::function<void(std::span<const scan::Offset>)>& fn);
// Drops what was set aside without putting it back: its list is gone.
void ForgetShownGroups();

}  // namespace dups
