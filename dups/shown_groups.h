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

#include "scan/tables.h"

namespace dups {

// The groups of the list a filter set aside; one per run of the program.
class ShownGroups {
 public:
  bool Filtered() const { return filtered_; }
  // What the shown groups were chosen by.
  const std::string& Glob() const { return glob_; }
  // The files of the groups set aside, group after group in list order.
  std::span<const scan::Offset> SetAside() const { return setAside_; }
  uint32_t SetAsideGroups() const { return setAsideGroups_; }

  // Shows only the groups of the whole list with a file for which `shown`
  // holds and sets the others aside; returns the groups shown. With no such
  // group nothing changes and 0 is returned. On std::bad_alloc the list is the
  // whole list or as it was.
  uint32_t ShowOnly(const std::function<bool(scan::Offset)>& shown, const std::string& glob);
  // Puts every group set aside back in its place; the list is whole again.
  // Throws std::bad_alloc with nothing changed.
  void ShowAll();
  // Files of the whole list: those shown and those set aside.
  uint32_t ListedFileTotal() const;
  // The groups set aside, each as its files in list order.
  void ForEachSetAsideGroup(const std::function<void(std::span<const scan::Offset>)>& fn) const;
  // Drops what was set aside without putting it back: its list is gone.
  void Forget() { *this = ShownGroups{}; }

 private:
  bool filtered_ = false;
  std::string glob_;
  std::vector<scan::Offset> setAside_;
  uint32_t setAsideGroups_ = 0;
  // Group numbers of the whole list in its order: where each group goes back.
  std::vector<uint32_t> order_;
};

}  // namespace dups
