#include "ui/filter.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "console/screen.h"
#include "console/winkit.h"
#include "dups/shown_groups.h"
#include "scan/path_glob.h"
#include "scan/tables.h"
#include "ui/line_prompt.h"
#include "ui/list_window.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace ui {
namespace {

constexpr int kBannerColor = 3;
constexpr uint32_t kNoFile = 0;

void ShowBanner() {
  if (Screen.MainWindow <= 0) return;
  if (!dups::ShownGroups.Filtered) {
    if (Screen.BannerFiltered)
      console::WinSetTitle(Screen.MainWindow, 1, -3, kBannerColor, Screen.BannerText);
    Screen.BannerFiltered = false;
    return;
  }
  Screen.BannerFiltered = true;
  const int room = Screen.layout.cols - 4;
  // The banner row's title while a filter is on.
  std::string filterBanner = Screen.BannerText + "  FILTER: " + dups::ShownGroups.Glob + " ";
  if (console::TextCells(filterBanner) > room) filterBanner = console::FitText(filterBanner, room);
  console::WinSetTitle(Screen.MainWindow, 1, -3, kBannerColor, filterBanner);
}

scan::Offset CurrentFile(const ListViewState& list) {
  const int line = list.CurrentLine;
  if (line < 0 || static_cast<uint32_t>(line) >= scan::Tables.DuplicateCount) return kNoFile;
  return scan::ListedFile(static_cast<uint32_t>(line));
}

// The list drawn again with the cursor bar on `file` where it is shown (on its
// old row where the page allows), else on the first line.
void RedrawAround(ListViewState& list, scan::Offset file) {
  ForgetMark(list);
  const int64_t count = scan::Tables.DuplicateCount;
  int64_t line = 0;
  for (int64_t at = 0; file != kNoFile && at < count; ++at)
    if (scan::ListedFile(static_cast<uint32_t>(at)) == file) {
      line = at;
      break;
    }
  const int64_t lastTop = std::max<int64_t>(0, count - ListRows());
  const int64_t top = std::clamp<int64_t>(line - list.CursorRow, 0, lastTop);
  list.TopLine = static_cast<int>(top);
  list.CursorRow = static_cast<int>(line - top);
  ClearListWindow();
  RedrawList(list);
}

std::string Groups(uint32_t count) {
  return std::to_string(count) + (count == 1 ? " group" : " groups");
}

// Every group back: true when a filter was on.
bool Widen(ListViewState& list) {
  if (!dups::ShownGroups.Filtered) return false;
  const scan::Offset file = CurrentFile(list);
  try {
    dups::ShowAllGroups();
  } catch (const std::bad_alloc&) {
    ShowError("Too little memory to show every group again");
    return false;
  }
  ShowBanner();
  RedrawAround(list, file);
  ShowMessage("Every group shown");
  return true;
}

}  // namespace

bool FilterList(ListViewState& list) {
  if (!dups::ShownGroups.Filtered && scan::Tables.DuplicateCount == 0) {
    ShowError(kEmptyListText);
    return false;
  }
  const std::optional<std::string> glob =
      PromptLine("Show the groups with a file matching (empty: all): ");
  if (!glob || glob->empty()) {
    ShowMessage("");
    return Widen(list);
  }
  const scan::Offset file = CurrentFile(list);
  scan::HostPathGlob matcher(*glob);
  uint32_t shown = 0;
  try {
    shown = dups::ShowOnlyGroups([&](scan::Offset f) { return matcher.Matches(f); }, *glob);
  } catch (const std::bad_alloc&) {
    ShowBanner();
    RedrawAround(list, file);
    ShowError("Too little memory to filter the list");
    return true;
  }
  if (shown == 0) {
    ShowMessage("No listed file matches " + *glob + ": the list is unchanged");
    return false;
  }
  ShowBanner();
  RedrawAround(list, file);
  ShowMessage(std::to_string(shown) + " of " + Groups(shown + dups::ShownGroups.SetAsideGroups) +
              " shown");
  return true;
}

void ShowWholeList() {
  try {
    dups::ShowAllGroups();
  } catch (const std::bad_alloc&) {
    dups::ForgetShownGroups();  // the pass to come builds the list anew anyway
  }
  ShowBanner();
}

void DropFilter() {
  dups::ForgetShownGroups();
  ShowBanner();
}

void ResetFilterState() {
  dups::ForgetShownGroups();
  Screen.BannerFiltered = false;
}

}  // namespace ui
