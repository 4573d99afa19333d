/*
 * Switches the list window between file groups and duplicate folders, and carries out the keys
 * pressed while the folders are shown. The main loop offers each key here first when folders.Shown
 * is set, and goes on to its own key table only if the answer is empty. Tagging works on the
 * folder tags in reclaim, while deleting and linking work on the file list, after which the
 * folders are found again.
 */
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
void ShowFileList(scan::Catalog& catalog, ui::ListViewState& list) {
  ui::ClearListWindow();
  ui::ShowFirstPage(catalog, list);
}

// After files left the list: the folders found again. True when they were.
bool AfterListChanged(scan::Catalog& catalog, ui::FolderViewState& folders, int changed,
                      fileops::FolderTags& tags) {
  // Zero means the list is as it was, so the folder tags and the view are left alone.
  if (!changed) return false;
  fileops::ForgetFolderTags(tags);
  ui::RefreshFolderView(catalog, folders);
  return true;
}

}  // namespace

bool ToggleFolderView(scan::Catalog& catalog, ui::FolderViewState& folders,
                      ui::ListViewState& list) {
  // Closing needs none of the checks below. The folder tags are kept here, unlike in
  // LeaveFolderView.
  if (folders.Shown) {
    ui::CloseFolderView(folders);
    ShowFileList(catalog, list);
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
  ui::ForgetMark(list);
  ui::OpenFolderView(catalog, folders);
  return true;
}

std::optional<bool> FolderViewCommand(scan::Catalog& catalog, ui::FolderViewState& folders,
                                      ui::ListViewState& list, uint16_t key,
                                      fileops::ReclaimState& reclaim,
                                      const dups::ShownGroups& shown) {
  using namespace console::key;
  switch (key) {
    case kUp:
    case kDown:
      return ui::MoveFolderCursor(folders, key);
    case kPgUp:
    case kPgDn:
      return ui::MoveFolderPage(catalog, folders, key);
    case kHome:
      return ui::MoveFolderTop(catalog, folders);
    case kEnd:
      return ui::MoveFolderBottom(catalog, folders);
    case 'T':
    case 't':
      return fileops::ToggleFolderTag(catalog, folders, reclaim.folderTags);
    case 'U':
    case 'u':
      return fileops::UntagAllFolders(catalog, folders, reclaim.folderTags);
    case 'K':
    case 'k':
      return fileops::KeepOneFolderPerGroup(catalog, folders, reclaim.folderTags);
    case kF8:
      // With no tags the main table's F8 falls back to the file at the cursor; here there is none,
      // so the key is refused.
      if (catalog.Tables.TaggedCount == 0) {
        ui::ShowError("No files have been tagged.  Function cancelled.");
        return false;
      }
      // The deletion runs as an argument, before the body of AfterListChanged, so it still has the
      // folder tags that are forgotten afterwards.
      return AfterListChanged(catalog, folders,
                              fileops::DeleteTaggedFiles(catalog, list, reclaim, shown),
                              reclaim.folderTags);
    case 'L':
    case 'l':
      return AfterListChanged(catalog, folders,
                              fileops::LinkTaggedFiles(catalog, list, reclaim.settings, shown),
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
      // False, not an empty answer: the main table would otherwise run its own command for the key
      // on the hidden file list.
      return false;
    default:
      // Keys such as D and Esc pass through to the main table, which is how the view is closed or
      // the program left.
      return std::nullopt;
  }
}

// The main loop calls this without first testing whether the view is shown.
void LeaveFolderView(ui::FolderViewState& folders, fileops::FolderTags& tags) {
  ui::CloseFolderView(folders);
  fileops::ForgetFolderTags(tags);
}

}  // namespace app
