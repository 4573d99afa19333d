/*
 * Turns a typed path pattern into tag changes over the duplicate list. The pattern is first tested
 * against every line, giving one flag per line, and only then is the action asked for, with the
 * number of matches shown. Each group is then handled on its own: a group with a match has the
 * wanted tag of each file worked out, and only real differences are written and counted. The
 * closing message reports those counts and the groups that have no untagged copy left.
 */
#include "fileops/select_by_path.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/process.h"
#include "fileops/keep_one.h"
#include "scan/group_runs.h"
#include "scan/path_glob.h"
#include "scan/protected_dirs.h"
#include "scan/tables.h"
#include "ui/line_prompt.h"
#include "ui/list_window.h"
#include "ui/messages.h"

namespace fileops {
namespace {

enum class Action { Tag, Untag, Keep };

// Adds a plain "s" unless the count is 1: "1 file", "0 files", "2 groups".
std::string Counted(uint32_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// T, U or K; nullopt after Esc. Other keys beep.
std::optional<Action> AskAction(uint32_t matching) {
  ui::ShowMessage(Counted(matching, "file") + (matching == 1 ? " matches" : " match") +
                  ":  T tag  U untag  K keep, tag the others  (Esc cancels)");
  for (;;) {
    switch (ui::GetKey()) {
      case 'T':
      case 't':
        return Action::Tag;
      case 'U':
      case 'u':
        return Action::Untag;
      case 'K':
      case 'k':
        return Action::Keep;
      case console::key::kEsc:
        return std::nullopt;
      default:
        console::Beep(2000);
    }
  }
}

using Inode = std::pair<uint64_t, uint64_t>;  // device, inode number

// The device is part of the key because inode numbers repeat between file systems.
Inode InodeOf(scan::Offset file) {
  return {scan::DirDevice(scan::FileDirectory(file)), scan::FileInode(file)};
}

struct Tally {
  uint32_t files = 0, groups = 0;
};

// Lives for one command. Group is called once for each run of lines with the same group, and the
// tally adds up over those calls.
class Selection {
 public:
  Selection(scan::Catalog& catalog, Action action, std::vector<bool> matching)
      : catalog_(catalog), action_(action), matching_(std::move(matching)) {}

  // Sets the tags of the lines [first, end). A group without a match is left alone whatever the
  // action; for K this is essential, as with nothing matching every unprotected file in it would
  // be tagged. The first line's size stands for the whole group, since K works only on a list by
  // contents.
  void Group(uint32_t first, uint32_t end) {
    if (std::none_of(matching_.begin() + first, matching_.begin() + end, [](bool m) { return m; }))
      return;
    // Empty files free nothing, and markers such as __init__.py are needed where they are.
    if (action_ == Action::Keep && scan::FileSize(catalog_.Tables.ListedFile(first)) == 0) return;
    const std::vector<Inode> kept =
        action_ == Action::Keep ? KeptInodes(first, end) : std::vector<Inode>{};
    bool changed = false;
    for (uint32_t line = first; line < end; ++line) {
      const scan::Offset file = catalog_.Tables.ListedFile(line);
      const bool tagged = scan::FileTagged(file);
      const bool want = Wanted(line, file, tagged, kept);
      // Skipping files already in the wanted state keeps TaggedCount equal to the number of tags
      // and the tally to real changes.
      if (want == tagged) continue;
      scan::SetFileTagged(file, want);
      catalog_.Tables.TaggedCount += want ? 1 : -1;
      ++tally_.files;
      changed = true;
    }
    tally_.groups += changed ? 1 : 0;
  }

  const Tally& tally() const { return tally_; }

 private:
  scan::Catalog& catalog_;
  // Whether the line ends up tagged.
  bool Wanted(uint32_t line, scan::Offset file, bool tagged, const std::vector<Inode>& kept) const {
    // Comes before the action, so a protected file that already carries a tag loses it in any
    // group with a match.
    if (scan::FileProtected(catalog_.protectedDirs, file)) return false;
    switch (action_) {
      case Action::Tag:
        return tagged || matching_[line];
      case Action::Untag:
        return tagged && !matching_[line];
      case Action::Keep:
        // Earlier tags do not count here. Say A matches, B is another name of A's inode and C is a
        // separate copy: the kept inodes hold only A's, so A and B end untagged and C tagged.
        return !matching_[line] && !std::binary_search(kept.begin(), kept.end(), InodeOf(file));
    }
    return tagged;
  }

  // The inodes K keeps in a group, sorted: those of the matching and the
  // protected files. A further name of a kept inode is no copy of its own:
  // tagging it would free nothing.
  std::vector<Inode> KeptInodes(uint32_t first, uint32_t end) const {
    std::vector<Inode> inodes;
    for (uint32_t line = first; line < end; ++line) {
      const scan::Offset file = catalog_.Tables.ListedFile(line);
      if (matching_[line] || scan::FileProtected(catalog_.protectedDirs, file))
        inodes.push_back(InodeOf(file));
    }
    // Wanted searches this by halves, so it must be sorted; an inode entered twice does no harm.
    std::sort(inodes.begin(), inodes.end());
    return inodes;
  }

  Action action_;
  std::vector<bool> matching_;  // one per list line
  Tally tally_;
};

// Looks at the whole list, not just the groups this command changed, so groups fully tagged by
// earlier commands are counted too.
uint32_t GroupsWholeTagged(scan::Catalog& catalog) {
  uint32_t whole = 0;
  scan::ForEachGroupRun(catalog.Tables, [&](uint32_t first, uint32_t end) {
    bool all = true;
    for (uint32_t line = first; line < end && all; ++line)
      all = scan::FileTagged(catalog.Tables.ListedFile(line));
    whole += all ? 1 : 0;
  });
  return whole;
}

// Reads for instance "3 files in 1 group changed, 0 groups now have every copy tagged".
std::string Summary(scan::Catalog& catalog, const Tally& tally) {
  const uint32_t whole = GroupsWholeTagged(catalog);
  std::string text = Counted(tally.files, "file") + " in " + Counted(tally.groups, "group") +
                     " changed, " + Counted(whole, "group") +
                     (whole == 1 ? " now has" : " now have") + " every copy tagged";
  return text;
}

}  // namespace

// No tag is touched until both questions are answered and K has been checked against the kind of
// list; each earlier return leaves the tags as they were.
int SelectByPath(scan::Catalog& catalog, ui::ListViewState& list) {
  if (catalog.Tables.DuplicateCount == 0) {
    ui::ShowError(ui::kEmptyListText);
    return 0;
  }
  const std::optional<std::string> glob = ui::PromptLine("Select the files whose path matches: ");
  if (!glob || glob->empty()) {
    ui::ShowMessage("");
    return 0;
  }
  scan::HostPathGlob matcher(*glob);
  // Flags are indexed by list line, so the list must keep its order and length until every group
  // has been handled.
  std::vector<bool> matching(catalog.Tables.DuplicateCount);
  uint32_t matches = 0;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    matching[line] = matcher.Matches(catalog.Tables.ListedFile(line));
    matches += matching[line] ? 1 : 0;
  }
  if (matches == 0) {
    ui::ShowMessage("No listed file matches " + *glob);
    return 0;
  }
  const std::optional<Action> action = AskAction(matches);
  if (!action) {
    ui::ShowMessage("");
    return 0;
  }
  // A NAME group holds equal names, not proven copies: keeping one could delete the only version.
  if (*action == Action::Keep && !catalog.Tables.ListedByContents) {
    ui::ShowMessage(kKeepNeedsContents);
    return 0;
  }
  // The flags move into the selection and must not be read from `matching` afterwards.
  Selection selection(catalog, *action, std::move(matching));
  scan::ForEachGroupRun(catalog.Tables,
                        [&](uint32_t first, uint32_t end) { selection.Group(first, end); });
  ui::RedrawList(catalog, list);
  ui::ShowMessage(Summary(catalog, selection.tally()));
  // Also the result when no tag differed, as the list was drawn again all the same.
  return 1;
}

}  // namespace fileops
