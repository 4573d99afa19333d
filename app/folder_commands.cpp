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
void ShowFileList(scan::Catalog& catalog) {
  ui::ClearListWindow();
  ui::ShowFirstPage(catalog);
}

// After files left the list: the folders found again. True when they were.
bool AfterListChanged(scan::Catalog& catalog, int changed, fileops::FolderTags& tags) {
  if (!changed) return false;
  fileops::ForgetFolderTags(tags);
  ui::RefreshFolderView(catalog);
  return true;
}

}  // namespace

bool ToggleFolderView(scan::Catalog& catalog) {
  if (ui::FolderView.Shown) {
    ui::CloseFolderView();
    ShowFileList(catalog);
    return true;
  }
  if (catalog.Tables.DuplicateCount == 0) {
    ui::ShowError(ui::kEmptyListText);
    return false;
  }
  if (!catalog.Tables.ListedByContents) {
    ui::ShowError("Duplicate folders need a list by contents (ALIAS)");
    return false;
  }
  ui::ForgetMark();
  ui::OpenFolderView(catalog);
  return true;
}

std::optional<bool> FolderViewCommand(scan::Catalog& catalog, uint16_t key,
                                      fileops::ReclaimState& reclaim,
                                      const dups::ShownGroups& shown) {
  using namespace console::key;
  switch (key) {
    case kUp:
    case kDown:
      return ui::MoveFolderCursor(key);
    case kPgUp:
    case kPgDn:
      return ui::MoveFolderPage(catalog, key);
    case kHome:
      return ui::MoveFolderTop(catalog);
    case kEnd:
      return ui::MoveFolderBottom(catalog);
    case 'T':
    case 't':
      return fileops::ToggleFolderTag(catalog, reclaim.folderTags);
    case 'U':
    case 'u':
      return fileops::UntagAllFolders(catalog, reclaim.folderTags);
    case 'K':
    case 'k':
      return fileops::KeepOneFolderPerGroup(catalog, reclaim.folderTags);
    case kF8:
      if (catalog.Tables.TaggedCount == 0) {
        ui::ShowError("No files have been tagged.  Function cancelled.");
        return false;
      }
      return AfterListChanged(catalog, fileops::DeleteTaggedFiles(catalog, reclaim, shown),
                              reclaim.folderTags);
    case 'L':
    case 'l':
      return AfterListChanged(catalog, fileops::LinkTaggedFiles(catalog, reclaim.settings, shown),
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

void LeaveFolderView(fileops::FolderTags& tags) {
  ui::CloseFolderView();
  fileops::ForgetFolderTags(tags);
}

}  // namespace app
