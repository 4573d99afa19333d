#include "app/folder_commands.h"

#include <cstdint>

#include "console/keyboard.h"
#include "console/process.h"
#include "fileops/delete.h"
#include "fileops/folder_tags.h"
#include "fileops/link.h"
#include "fileops/reclaim_state.h"
#include "scan/tables.h"
#include "ui/folder_view.h"
#include "ui/list_window.h"
#include "ui/messages.h"

namespace app {
namespace {

// The file list from its first line, with the tags the folder view set.
void ShowFileList() {
  ui::ClearListWindow();
  ui::ListView.TopLine = ui::ListView.CursorRow = 0;
  for (int line = 0;
       line < ui::ListRows() && line < static_cast<int64_t>(scan::Tables.DuplicateCount); ++line)
    ui::WriteListLine(line, line, 1);
}

// After files left the list: the folders found again.
void AfterListChanged(int changed, fileops::FolderTags& tags, bool& redraw) {
  if (!changed) return;
  fileops::ForgetFolderTags(tags);
  ui::RefreshFolderView();
  redraw = true;
}

}  // namespace

void ToggleFolderView(bool& redraw) {
  if (ui::FolderView.Shown) {
    ui::CloseFolderView();
    ShowFileList();
    redraw = true;
    return;
  }
  if (scan::Tables.DuplicateCount == 0) {
    ui::ShowError(ui::kEmptyListText);
    return;
  }
  if (!scan::Tables.ListedByContents) {
    ui::ShowError("Duplicate folders need a list by contents (ALIAS)");
    return;
  }
  ui::ForgetMark();
  ui::OpenFolderView();
  redraw = true;
}

bool FolderViewCommand(uint16_t key, fileops::ReclaimState& reclaim, bool& redraw) {
  using namespace console::key;
  switch (key) {
    case kUp:
    case kDown:
      redraw = ui::MoveFolderCursor(key);
      return true;
    case kPgUp:
    case kPgDn:
      redraw = ui::MoveFolderPage(key);
      return true;
    case kHome:
      redraw = ui::MoveFolderTop();
      return true;
    case kEnd:
      redraw = ui::MoveFolderBottom();
      return true;
    case 'T':
    case 't':
      redraw = fileops::ToggleFolderTag(reclaim.folderTags);
      return true;
    case 'U':
    case 'u':
      redraw = fileops::UntagAllFolders(reclaim.folderTags);
      return true;
    case 'K':
    case 'k':
      redraw = fileops::KeepOneFolderPerGroup(reclaim.folderTags);
      return true;
    case kF8:
      if (scan::Tables.TaggedCount == 0) {
        ui::ShowError("No files have been tagged.  Function cancelled.");
        return true;
      }
      AfterListChanged(fileops::DeleteTaggedFiles(reclaim), reclaim.folderTags, redraw);
      return true;
    case 'L':
    case 'l':
      AfterListChanged(fileops::LinkTaggedFiles(reclaim.settings), reclaim.folderTags, redraw);
      return true;
    // F6, F7 and F10 act on one file, and no file is current here; S and /
    // act on the file list, which D shows again.
    case kF6:
    case kF7:
    case kF10:
    case 'S':
    case 's':
    case '/':
      console::Beep(2000);
      return true;
    default:
      return false;
  }
}

void LeaveFolderView(fileops::FolderTags& tags) {
  ui::CloseFolderView();
  fileops::ForgetFolderTags(tags);
}

}  // namespace app
