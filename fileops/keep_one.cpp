#include "fileops/keep_one.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/process.h"
#include "scan/group_runs.h"
#include "scan/protected_dirs.h"
#include "scan/tables.h"
#include "ui/list_window.h"
#include "ui/messages.h"

namespace fileops {
namespace {

constexpr uint16_t kEsc = 27;

// The copy to keep in lines [first, end): ties go to the first listed.
uint32_t KeptLine(scan::Catalog& catalog, uint32_t first, uint32_t end, Keep rule) {
  uint32_t kept = first;
  for (uint32_t line = first + 1; line < end && rule != Keep::First; ++line) {
    const int64_t time = scan::FileMtimeNs(catalog.Tables.ListedFile(line));
    const int64_t best = scan::FileMtimeNs(catalog.Tables.ListedFile(kept));
    if (rule == Keep::Newest ? time > best : time < best) kept = line;
  }
  return kept;
}

bool AnyProtected(scan::Catalog& catalog, uint32_t first, uint32_t end) {
  for (uint32_t line = first; line < end; ++line)
    if (scan::FileProtected(catalog.protectedDirs, catalog.Tables.ListedFile(line))) return true;
  return false;
}

using Inode = std::pair<uint64_t, uint64_t>;  // device, inode number

Inode InodeOf(scan::Offset file) {
  return {scan::DirDevice(scan::FileDirectory(file)), scan::FileInode(file)};
}

// The inodes a group keeps, sorted: that of the kept line, or those of its
// protected files. Every name of a kept inode stays untagged: tagging a hard
// link of the kept copy would free nothing.
std::vector<Inode> KeptInodes(scan::Catalog& catalog, uint32_t first, uint32_t end, uint32_t kept) {
  std::vector<Inode> inodes;
  for (uint32_t line = first; line < end; ++line) {
    const scan::Offset file = catalog.Tables.ListedFile(line);
    if (line == kept || scan::FileProtected(catalog.protectedDirs, file))
      inodes.push_back(InodeOf(file));
  }
  std::sort(inodes.begin(), inodes.end());
  return inodes;
}

void Tag(scan::Catalog& catalog, uint32_t line) {
  scan::SetFileTagged(catalog.Tables.ListedFile(line), true);
  ++catalog.Tables.TaggedCount;
}

std::string Counted(uint32_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void ApplyRule(scan::Catalog& catalog, ui::ListViewState& list, Keep rule) {
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
    scan::SetFileTagged(catalog.Tables.ListedFile(line), false);
  catalog.Tables.TaggedCount = 0;
  uint32_t groups = 0, empty = 0;
  scan::ForEachGroupRun(catalog.Tables, [&](uint32_t first, uint32_t end) {
    // Empty files free nothing, and markers such as __init__.py are needed where they are.
    if (scan::FileSize(catalog.Tables.ListedFile(first)) == 0) {
      ++empty;
      return;
    }
    // A protected copy is the one kept: every unprotected one goes.
    const bool keepProtected = AnyProtected(catalog, first, end);
    const uint32_t kept = keepProtected ? end : KeptLine(catalog, first, end, rule);
    const std::vector<Inode> keptInodes = KeptInodes(catalog, first, end, kept);
    bool tagged = false;
    for (uint32_t line = first; line < end; ++line) {
      const scan::Offset file = catalog.Tables.ListedFile(line);
      if (scan::FileProtected(catalog.protectedDirs, file) ||
          std::binary_search(keptInodes.begin(), keptInodes.end(), InodeOf(file)))
        continue;
      Tag(catalog, line);
      tagged = true;
    }
    groups += tagged ? 1 : 0;
  });
  ui::RedrawList(catalog, list);
  std::string message = Counted(static_cast<uint32_t>(catalog.Tables.TaggedCount), "file") +
                        " tagged in " + Counted(groups, "group");
  if (empty > 0) message += ", " + Counted(empty, "group") + " of empty files left untagged";
  ui::ShowMessage(message);
}

}  // namespace

std::optional<Keep> AskWhichToKeep() {
  ui::ShowMessage("Keep in each group:  N newest  O oldest  F first listed  (Esc cancels)");
  for (;;) {
    switch (ui::GetKey()) {
      case 'N':
      case 'n':
        return Keep::Newest;
      case 'O':
      case 'o':
        return Keep::Oldest;
      case 'F':
      case 'f':
        return Keep::First;
      case kEsc:
        ui::ShowMessage("");
        return std::nullopt;
      default:
        console::Beep(2000);
    }
  }
}

int KeepOnePerGroup(scan::Catalog& catalog, ui::ListViewState& list) {
  if (catalog.Tables.DuplicateCount == 0) {
    ui::ShowError(ui::kEmptyListText);
    return 0;
  }
  // A NAME group holds equal names, not proven copies: tagging one could delete the only version.
  if (!catalog.Tables.ListedByContents) {
    ui::ShowMessage(kKeepNeedsContents);
    return 0;
  }
  const std::optional<Keep> rule = AskWhichToKeep();
  if (!rule) return 0;
  ApplyRule(catalog, list, *rule);
  return 1;
}

}  // namespace fileops
