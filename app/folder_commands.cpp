#include "app/folder_commands.h"

#include <cstdint>

#include "console/keyboard.h"
#include "console/process.h"
#include "fileops/delete.h"
#include "fileops/folder_tags.h"
#include "fileops/link.h"
#include "scan/tables.h"
#include "ui/folder_view.h"
#include "ui/list_window.h"
#include "ui/messages.h"

namespace app {
namespace {

// The file list from its first line, with the tags the folder view set.
void ShowFileList() {
  ui::ClearListWindow();
  ui::ShowFirstPage();
}

// After files left the list: the folders found again.
void AfterListChanged(int changed, bool& redraw) {
  if (!changed) return;
  fileops::ForgetFolderTags();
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

bool FolderViewCommand(uint16_t key, bool& redraw) {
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
      redraw = fileops::ToggleFolderTag();
      return true;
    case 'U':
    case 'u':
      redraw = fileops::UntagAllFolders();
      return true;
    case 'K':
    case 'k':
      redraw = fileops::KeepOneFolderPerGroup();
      return true;
    case kF8:
      if (scan::Tables.TaggedCount == 0) {
        ui::ShowError("No files have been tagged.  Function cancelled.");
        return true;
      }
      AfterListChanged(fileops::DeleteTaggedFiles(), redraw);
      return true;
    case 'L':
    case 'l':
      AfterListChanged(fileops::LinkTaggedFiles(), redraw);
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

void LeaveFolderView() {
  ui::CloseFolderView();
  fileops::ForgetFolderTags();
}

}  // namespace app
