#include "fileops/link.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dups/alias_mode.h"
#include "dups/inode_names.h"
#include "fileops/delete.h"
#include "fileops/list_upkeep.h"
#include "fileops/own_change.h"
#include "fileops/reclaim_settings.h"
#include "host/files.h"
#include "host/reclaim.h"
#include "scan/group_runs.h"
#include "scan/protected_dirs.h"
#include "scan/tables.h"
#include "ui/list_window.h"
#include "ui/messages.h"

namespace fileops {
namespace {

// Why a tagged file was not linked, in the order the message tells them; the
// texts are short so that most messages fit the line.
enum Skip {
  kNoKeptCopy,
  kKeptChanged,
  kChanged,
  kOtherFileSystem,
  kDifferent,
  kWriteProtected,
  kProtected,
  kNoClone,
  kNoDedupe,
  kFailed,
  // Serves both as the number of reasons and as the value for "not skipped", so it must stay last
  // and never index the arrays.
  kSkipKinds
};

constexpr std::array<const char*, kSkipKinds> kSkipTexts = {
    "no kept copy",
    "kept copy changed",
    "changed",
    "other file system",
    "different",
    "write protected",
    "protected",
    "cannot clone",
    "cannot dedupe on this file system",
    "failed",
};

struct Tally {
  uint32_t linked = 0;
  uint32_t alreadyLinked = 0;  // names of the kept copy's own inode
  std::array<uint32_t, kSkipKinds> skipped{};
  std::vector<uint32_t> linkedLines;  // linked or already linked, ascending
  OwnChanges changes;
  explicit Tally(std::span<const scan::Offset> setAside) : changes(setAside) {}
};

Skip SkipOf(host::LinkOutcome outcome, const ReclaimSettings& settings) {
  switch (outcome) {
    case host::LinkOutcome::Changed:
    case host::LinkOutcome::PutBack:
      return kChanged;
    case host::LinkOutcome::KeptChanged:
      return kKeptChanged;
    case host::LinkOutcome::OtherFileSystem:
      return kOtherFileSystem;
    case host::LinkOutcome::Protected:
      return kWriteProtected;
    case host::LinkOutcome::Unsupported:
      return settings.dedupe ? kNoDedupe : kNoClone;
    case host::LinkOutcome::Different:
      return kDifferent;
    default:
      return kFailed;
  }
}

// Links one tagged file to the open kept copy; kSkipKinds when it was linked.
Skip LinkOne(scan::Catalog& catalog, const ReclaimSettings& settings, host::File& kept,
             scan::Offset keptFile, scan::Offset file, OwnChanges& changes) {
  if (scan::FileProtected(catalog.protectedDirs, file)) return kProtected;
  const host::FileIdentity identity = scan::FileIdentityOf(file);
  host::File target;
  if (!host::OpenForReading(scan::FileHostPath(file), target)) return kChanged;
  if (!host::OpenFileIsScanned(target, identity)) return kChanged;
  // The bytes are compared again in full: the scan may have grouped by name only.
  if (!kept.Seek(0)) return kFailed;
  switch (dups::CompareContents(kept, target)) {
    case dups::Comparison::Same:
      break;
    case dups::Comparison::Different:
      return kDifferent;
    case dups::Comparison::NotOpen:
    case dups::Comparison::NoMemory:
      return kFailed;
  }
  target.Close();
  if (settings.dedupe) {
    const host::LinkOutcome outcome =
        host::ShareBlocks(kept, scan::FileIdentityOf(keptFile), scan::FileHostPath(file), identity);
    if (outcome != host::LinkOutcome::Linked) return SkipOf(outcome, settings);
    // The file keeps its inode; a file system that stamps a change time on
    // sharing leaves the records of the inode's other listed names current.
    changes.Absorb(catalog, file, identity);
    return kSkipKinds;
  }
  const auto kind = settings.reflink ? host::LinkKind::Clone : host::LinkKind::Hard;
  const host::FileIdentity keptIdentity = scan::FileIdentityOf(keptFile);
  const host::LinkOutcome outcome =
      host::ReplaceByLink(kept, keptIdentity, scan::FileHostPath(file), identity, kind);
  // Put back, the kept copy lost its new name again: its change time moved by
  // this command, as after a link. A change by someone else still shows in
  // its size or modification time.
  if (outcome == host::LinkOutcome::PutBack && kind == host::LinkKind::Hard)
    changes.Absorb(catalog, keptFile, keptIdentity);
  if (outcome != host::LinkOutcome::Linked) return SkipOf(outcome, settings);
  // The kept copy gained a name (a hard link) and the tagged file's old inode
  // lost one: both changed by this command, not by someone else.
  changes.Absorb(catalog, keptFile, keptIdentity);
  changes.Absorb(catalog, file, identity);
  return kSkipKinds;
}

void LinkGroup(scan::Catalog& catalog, const ReclaimSettings& settings, uint32_t first,
               uint32_t end, Tally& tally) {
  uint32_t keptLine = first;
  while (keptLine < end && scan::FileTagged(catalog.Tables.ListedFile(keptLine))) ++keptLine;
  host::File kept;
  Skip groupSkip = kSkipKinds;
  scan::Offset keptFile = 0;
  if (keptLine == end) {
    groupSkip = kNoKeptCopy;
  } else {
    keptFile = catalog.Tables.ListedFile(keptLine);
    if (!host::OpenForReading(scan::FileHostPath(keptFile), kept) ||
        !host::OpenFileIsScanned(kept, scan::FileIdentityOf(keptFile)))
      groupSkip = kKeptChanged;
  }
  for (uint32_t line = first; line < end; ++line) {
    const scan::Offset file = catalog.Tables.ListedFile(line);
    if (!scan::FileTagged(file)) continue;
    ShowFileDirectory(file);
    // A tagged name of the kept copy's own inode is a link to it already: a link
    // of an inode over its own name would change nothing. It is left as it is
    // and leaves the list as a linked name does. The kept copy was found
    // unchanged, change time and all, so none of its names was added or
    // removed by anyone else since the scan.
    const bool keptInode = groupSkip == kSkipKinds && dups::SameInode(keptFile, file);
    const Skip skip = groupSkip != kSkipKinds ? groupSkip
                      : keptInode             ? kSkipKinds
                                  : LinkOne(catalog, settings, kept, keptFile, file, tally.changes);
    if (skip != kSkipKinds) {
      ++tally.skipped[skip];
      continue;
    }
    ++(keptInode ? tally.alreadyLinked : tally.linked);
    tally.linkedLines.push_back(line);
  }
}

std::string Summary(const ReclaimSettings& settings, const Tally& tally) {
  std::string text = (settings.dedupe ? "Deduped " : "Linked ") + std::to_string(tally.linked);
  if (tally.alreadyLinked > 0)
    text += ", " + std::to_string(tally.alreadyLinked) + " already linked";
  uint32_t skipped = 0;
  for (uint32_t count : tally.skipped) skipped += count;
  if (skipped == 0) return text;
  text += ", skipped " + std::to_string(skipped) + ":";
  const char* separator = " ";
  for (int kind = 0; kind < kSkipKinds; ++kind) {
    if (tally.skipped[kind] == 0) continue;
    text += separator + std::to_string(tally.skipped[kind]) + " " + kSkipTexts[kind];
    separator = ", ";
  }
  return text;
}

}  // namespace

int LinkTaggedFiles(scan::Catalog& catalog, ui::ListViewState& list,
                    const ReclaimSettings& settings, const dups::ShownGroups& shown) {
  if (catalog.Tables.DuplicateCount == 0) {
    ui::ShowError(ui::kEmptyListText);
    return 0;
  }
  if (catalog.Tables.TaggedCount == 0) {
    ui::ShowError("No files have been tagged.  Function cancelled.");
    return 0;
  }
  const std::string count = std::to_string(catalog.Tables.TaggedCount);
  ui::ShowMessage(
      settings.dedupe
          ? "Share the blocks of " + count + " tagged files with their group's kept copy? (Y/N)"
      : settings.reflink
          ? "Replace " + count + " tagged files by clones of their group's kept copy? (Y/N)"
          : "Replace " + count + " tagged files by links to their group's kept copy? (Y/N)");
  const uint16_t key = ui::GetKey();
  if (key != 'Y' && key != 'y') {
    ui::ShowMessage("Link request cancelled");
    return 0;
  }
  ui::ForgetMark(list);
  Tally tally(shown.SetAside());
  scan::ForEachGroupRun(catalog.Tables, [&](uint32_t first, uint32_t end) {
    LinkGroup(catalog, settings, first, end, tally);
  });
  if (!tally.linkedLines.empty()) RemoveTaggedLines(catalog, tally.linkedLines);
  PruneLoneLines(catalog);
  UpdateStatusPanel(catalog, shown);
  ui::RedrawShortenedList(catalog, list);
  ui::ShowMessage(Summary(settings, tally));
  return 1;
}

}  // namespace fileops
