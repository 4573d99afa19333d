/*
 * Narrows the file list to the groups with a file that matches a glob, and widens it again.
 * FilterList asks for the glob and lets ShownGroups move groups out of the tables; Widen brings
 * them all back. Since that renumbers the list lines, the file under the cursor is remembered by
 * its offset beforehand and looked up again by RedrawAround. The banner is brought up to date
 * after each change, from the state `shown` is then in.
 */
#include "ui/filter.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "console/screen.h"
#include "console/winkit.h"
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

void ShowBanner(const dups::ShownGroups& shown) {
  if (Screen.MainWindow <= 0) return;
  if (!shown.Filtered()) {
    // The plain title is written only over a filter banner, so calls made with no filter on leave
    // the row alone.
    if (Screen.BannerFiltered)
      console::WinSetTitle(Screen.MainWindow, 1, -3, kBannerColor, Screen.BannerText);
    Screen.BannerFiltered = false;
    return;
  }
  Screen.BannerFiltered = true;
  // A long glob is cut to the window's width less four cells, measured in cells and not in bytes.
  const int room = Screen.layout.cols - 4;
  // The banner row's title while a filter is on.
  std::string filterBanner = Screen.BannerText + "  FILTER: " + shown.Glob() + " ";
  if (console::TextCells(filterBanner) > room) filterBanner = console::FitText(filterBanner, room);
  console::WinSetTitle(Screen.MainWindow, 1, -3, kBannerColor, filterBanner);
}

scan::Offset CurrentFile(scan::Catalog& catalog, const ListViewState& list) {
  const int line = list.CurrentLine;
  // An empty list or a cursor past its end gives kNoFile, which RedrawAround takes as the first
  // line.
  if (line < 0 || static_cast<uint32_t>(line) >= catalog.Tables.DuplicateCount) return kNoFile;
  return catalog.Tables.ListedFile(static_cast<uint32_t>(line));
}

// The list drawn again with the cursor bar on `file` where it is shown (on its
// old row where the page allows), else on the first line.
void RedrawAround(scan::Catalog& catalog, ListViewState& list, scan::Offset file) {
  ForgetMark(list);
  const int64_t count = catalog.Tables.DuplicateCount;
  int64_t line = 0;
  // A linear search, skipped for kNoFile; `line` stays 0 when the file is no longer listed.
  for (int64_t at = 0; file != kNoFile && at < count; ++at)
    if (catalog.Tables.ListedFile(static_cast<uint32_t>(at)) == file) {
      line = at;
      break;
    }
  const int64_t lastTop = std::max<int64_t>(0, count - ListRows());
  const int64_t top = std::clamp<int64_t>(line - list.CursorRow, 0, lastTop);
  list.TopLine = static_cast<int>(top);
  list.CursorRow = static_cast<int>(line - top);
  ClearListWindow();
  RedrawList(catalog, list);
}

std::string Groups(uint32_t count) {
  return std::to_string(count) + (count == 1 ? " group" : " groups");
}

// Every group back: true when a filter was on.
bool Widen(scan::Catalog& catalog, ListViewState& list, dups::ShownGroups& shown) {
  if (!shown.Filtered()) return false;
  // Taken before ShowAll, because afterwards the same line number may name another file.
  const scan::Offset file = CurrentFile(catalog, list);
  try {
    shown.ShowAll(catalog.Tables);
  } catch (const std::bad_alloc&) {
    ShowError("Too little memory to show every group again");
    return false;
  }
  ShowBanner(shown);
  RedrawAround(catalog, list, file);
  ShowMessage("Every group shown");
  return true;
}

}  // namespace

bool FilterList(scan::Catalog& catalog, ListViewState& list, dups::ShownGroups& shown) {
  if (!shown.Filtered() && catalog.Tables.DuplicateCount == 0) {
    ShowError(kEmptyListText);
    return false;
  }
  const std::optional<std::string> glob =
      PromptLine("Show the groups with a file matching (empty: all): ");
  // Esc gives no string and Enter alone an empty one; both widen the list, and the result is false
  // when no filter was on.
  if (!glob || glob->empty()) {
    ShowMessage("");
    return Widen(catalog, list, shown);
  }
  const scan::Offset file = CurrentFile(catalog, list);
  scan::HostPathGlob matcher(*glob);
  uint32_t kept = 0;
  try {
    kept = shown.ShowOnly(
        catalog.Tables, [&](scan::Offset f) { return matcher.Matches(f); }, *glob);
  } catch (const std::bad_alloc&) {
    // Memory may have run out partway, so the banner and the list are drawn from whatever state
    // `shown` and the tables are in now, and the caller is told of the redraw.
    ShowBanner(shown);
    RedrawAround(catalog, list, file);
    ShowError("Too little memory to filter the list");
    return true;
  }
  // Nothing is redrawn here, so the banner and cursor stay as they were.
  if (kept == 0) {
    ShowMessage("No listed file matches " + *glob + ": the list is unchanged");
    return false;
  }
  ShowBanner(shown);
  RedrawAround(catalog, list, file);
  // The whole is the kept groups plus those set aside: 3 kept and 9 aside read "3 of 12 groups
  // shown".
  ShowMessage(std::to_string(kept) + " of " + Groups(kept + shown.SetAsideGroups()) + " shown");
  return true;
}

void ShowWholeList(scan::TableState& tables, dups::ShownGroups& shown) {
  try {
    shown.ShowAll(tables);
  } catch (const std::bad_alloc&) {
    // Forgetting the groups instead of restoring them loses nothing here, as the list is about to
    // be replaced.
    shown.Forget();  // the pass to come builds the list anew anyway
  }
  ShowBanner(shown);
}

// Leaves the tables untouched, so it suits only a list that is itself being discarded;
// ShowWholeList is the one that puts groups back.
void DropFilter(dups::ShownGroups& shown) {
  shown.Forget();
  ShowBanner(shown);
}

}  // namespace ui
