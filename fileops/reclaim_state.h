#pragma once
// What the file operations keep from one command to the next; one per run.
#include "fileops/folder_tags.h"
#include "fileops/reclaim_settings.h"

namespace fileops {

struct ReclaimState {
  ReclaimSettings settings;
  FolderTags folderTags;
};

}  // namespace fileops
