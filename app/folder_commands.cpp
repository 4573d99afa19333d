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
void ShowFileList(ui::ListViewState& list) {
  ui::ClearListWindow();
  ui::ShowFirstPage(list);
}

// After files left the list: the folders found again. True when they were.
bool AfterListChanged(ui::FolderViewState& folders, int changed, fileops::FolderTags& tags) {
  if (!changed) return false;
  fileops::ForgetFolderTags(tags);
  ui::RefreshFolderView(folders);
  return true;
}

}  // namespace

bool ToggleFolderView(ui::FolderViewState& folders, ui::ListViewState& list) {
  if (folders.Shown) {
    ui::CloseFolderView(folders);
    ShowFileList(list);
    return true;
  }
  if (scan::Tables.DuplicateCount == 0) {
    ui::ShowError(ui::kEmptyListText);
    return false;
  }
  if (!scan::Tables.ListedByContents) {
    ui::ShowError("Duplicate folders need a list by contents (ALIAS)");
    return false;
  }
  ui::ForgetMark(list);
  ui::OpenFolderView(folders);
  return true;
}

std::optional<bool> FolderViewCommand(ui::FolderViewState& folders, ui::ListViewState& list,
                                      uint16_t key, fileops::ReclaimState& reclaim,
                                      const dups::ShownGroups& shown) {
  using namespace console::key;
  switch (key) {
    case kUp:
    case kDown:
      return ui::MoveFolderCursor(folders, key);
    case kPgUp:
    case kPgDn:
      return ui::MoveFolderPage(folders, key);
    case kHome:
      return ui::MoveFolderTop(folders);
    case kEnd:
      return ui::MoveFolderBottom(folders);
    case 'T':
    case 't':
      return fileops::ToggleFolderTag(folders, reclaim.folderTags);
    case 'U':
    case 'u':
      return fileops::UntagAllFolders(folders, reclaim.folderTags);
    case 'K':
    case 'k':
      return fileops::KeepOneFolderPerGroup(folders, reclaim.folderTags);
    case kF8:
      if (scan::Tables.TaggedCount == 0) {
        ui::ShowError("No files have been tagged.  Function cancelled.");
        return false;
      }
      return AfterListChanged(folders, fileops::DeleteTaggedFiles(list, reclaim, shown),
                              reclaim.folderTags);
    case 'L':
    case 'l':
      return AfterListChanged(folders, fileops::LinkTaggedFiles(list, reclaim.settings, shown),
                              reclaim.folderTags);
    // F6, F7 and F10 act on one file, and no file is current here; S and /
    // act on the file list, which D shows again.
    case kF6:
    case kF7:
    case kF10:
    case 'S':
    case 's':
    case '/':
      console::Beep(2000);
      return false;
    default:
      return std::nullopt;
  }
}

void LeaveFolderView(ui::FolderViewState& folders, fileops::FolderTags& tags) {
  ui::CloseFolderView(folders);
  fileops::ForgetFolderTags(tags);
}

}  // namespace app
