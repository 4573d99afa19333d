/*
 * Turns a saved JSON report into the list a scan would leave, without walking the drives.
 * LoadReview reads and checks the report and notes in review.placed, in report order, the drive
 * and path parts of each file; the drive map must be built by then. ListReview walks the groups in
 * that same order to fill the catalog's tables, so report and placed must stay unchanged between
 * the two. It also retitles the main window, which EndReview undoes.
 */
#include "app/review.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "console/winkit.h"
#include "host/drives.h"
#include "report/json_read.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/screen.h"
#include "ui/status_panel.h"

namespace app {
namespace {

// "FILE:N" picks line N; a name that exists as given is taken whole.
void SplitLine(Review& review, const std::string& value) {
  review.fileName = value;
  review.line = 0;
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon + 1 >= value.size() || colon == 0) return;
  const std::string digits = value.substr(colon + 1);
  // Nine digits at most keep the number within 32 bits, so stoul cannot throw; a longer run stays
  // part of the name.
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return;
  std::error_code failed;
  if (std::filesystem::is_regular_file(value, failed)) return;
  review.fileName = value.substr(0, colon);
  review.line = static_cast<uint32_t>(std::stoul(digits));
}

// The drive whose root holds the path (the deepest such root), with the parts
// of the path below it; false when no drive holds it.
bool PlaceOnDrive(const std::string& path, ReviewPlaced& out) {
  size_t best = 0;
  int drive = -1;
  for (int d = 0; d < host::kDriveCount; ++d) {
    if (!host::DriveExists(d)) continue;
    std::string root = host::DriveHostRoot(d);
    // The closing slash makes the match end at a whole name: /mnt/d must not hold /mnt/data/x.
    if (root.empty() || root.back() != '/') root += '/';
    // The path must go on past the root, so there is at least one part. Of equal roots the lower
    // letter wins.
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        root.size() > best) {
      best = root.size();
      drive = d;
    }
  }
  if (drive < 0) return false;
  out.drive = drive;
  out.parts.clear();
  size_t at = best;
  // With root /mnt/d/ the path /mnt/d/a/b.txt gives a and b.txt. The bound includes path.size() so
  // that a closing slash yields an empty last part, which LoadReview refuses.
  while (at <= path.size()) {
    const size_t slash = std::min(path.find('/', at), path.size());
    out.parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return true;
}

bool PlainPart(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

}  // namespace

bool LoadReview(Review& review, const std::string& given, std::string& error) {
  review.given = true;
  SplitLine(review, given);
  const std::string name = "--open=" + review.fileName;
  if (!report::ReadJsonReport(review.fileName, review.line, review.report, error)) {
    error = name + ": " + error;
    return false;
  }
  // Every file once, and in a list by contents two inodes a group, as a scan
  // lists them: a report that says otherwise is not one ZUK wrote.
  std::set<std::string> paths;
  review.placed.clear();
  for (const report::ReadGroup& group : review.report.groups) {
    std::set<std::pair<uint64_t, uint64_t>> inodes;
    for (const report::ReadFile& file : group.files) {
      ReviewPlaced placed;
      if (!PlaceOnDrive(file.path, placed)) {
        error = name + ": " + file.path + " is on no drive (map its directory with --subst)";
        return false;
      }
      for (const std::string& part : placed.parts) {
        if (PlainPart(part)) continue;
        error = name + ": " + file.path + " is not a plain path";
        return false;
      }
      if (!paths.insert(file.path).second) {
        error = name + ": " + file.path + " is listed twice";
        return false;
      }
      // The set is new for each group: further means an earlier file of this group has the same
      // device and inode, a hard link, so the link count must be at least 2.
      const bool further = !inodes.insert({file.device, file.inode}).second;
      if (further && file.links < 2) {
        error = name + ": " + file.path + " shares its inode with a file of one link";
        return false;
      }
      review.placed.push_back(std::move(placed));
    }
    if (review.report.alias && inodes.size() < 2) {
      error = name + ": group " + std::to_string(group.group) + " holds one file";
      return false;
    }
  }
  return true;
}

// A failure empties the tables and returns before the order, the banner and review.titled are
// touched, so no partial list is titled.
void ListReview(scan::Catalog& catalog, Review& review, dups::ListOrder& order) {
  scan::ResetTables(catalog);
  catalog.Run.ScanMode = review.report.alias ? scan::ALIAS : scan::NAME;
  // The loop moves CurrentDrive to the drive of each file it adds; it is put back even after a
  // failure.
  const int current = catalog.Run.CurrentDrive;
  // Directories by drive, device and path below the root.
  std::map<std::tuple<int, uint64_t, std::string>, scan::Offset> dirs;
  size_t at = 0;
  for (const report::ReadGroup& group : review.report.groups) {
    for (const report::ReadFile& file : group.files) {
      const ReviewPlaced& placed = review.placed[at++];
      std::string key;
      // A new key starts at offset 0 and is filled in at once, so files of one directory share its
      // entry. The same path on two devices gives two entries.
      auto [root, added] = dirs.try_emplace({placed.drive, file.device, key}, 0);
      if (added)
        root->second = scan::AddDirectory(
            catalog, 0, std::string{static_cast<char>('A' + placed.drive), ':'}, file.device);
      scan::Offset dir = root->second;
      // The last part is the file's name and is left out: parts a, b, f.txt give the keys a/ and
      // a/b/, each added under the one before. Offset 0 stops the descent.
      for (size_t p = 0; p + 1 < placed.parts.size() && dir != 0; ++p) {
        key += placed.parts[p];
        key += '/';
        auto [entry, made] = dirs.try_emplace({placed.drive, file.device, key}, 0);
        if (made) entry->second = scan::AddDirectory(catalog, dir, placed.parts[p], file.device);
        dir = entry->second;
      }
      if (dir == 0 || catalog.Run.MemoryFailed) break;
      catalog.Run.CurrentDrive = placed.drive;
      scan::AddFile(catalog, dir,
                    scan::FindBlock{0x20, file.size, file.inode, file.mtimeNs, placed.parts.back(),
                                    file.links, file.ctimeNs});
      catalog.Drives.DriveTable[placed.drive] |= scan::kDriveSelected;
      if (catalog.Run.MemoryFailed) break;
    }
    if (catalog.Run.MemoryFailed) break;
  }
  catalog.Run.CurrentDrive = current;
  if (catalog.Run.MemoryFailed || at != review.placed.size()) {
    scan::ResetTables(catalog);
    return;
  }
  scan::BuildFileIndex(catalog);
  if (!catalog.Tables.FileIndexExists) {
    scan::ResetTables(catalog);
    return;
  }
  // The index holds the files newest first: the k-th added is at FileCount - 1 - k.
  uint32_t line = 0;
  for (const report::ReadGroup& group : review.report.groups) {
    for (size_t f = 0; f < group.files.size(); ++f, ++line) {
      catalog.Tables.DuplicateList[line] = catalog.Tables.FileCount - 1 - line;
      scan::SetFileGroup(catalog.Tables.ListedFile(line), group.group);
    }
  }
  catalog.Tables.DuplicateCount = line;
  catalog.Tables.GroupCount = static_cast<uint32_t>(review.report.groups.size());
  catalog.Tables.ListedByContents = review.report.alias;
  catalog.Tables.ListedFromReport = true;
  catalog.Run.RescanNeeded = 1;  // F5 scans the drives afresh
  order.ArrangeNewList(catalog.Tables);
  ui::ShowModeField(catalog);
  // Kept for EndReview, which must run before another list is titled: otherwise the titled text
  // would be saved as the plain banner.
  review.banner = ui::Screen.BannerText;
  review.titled = true;
  ui::Screen.BannerText = review.banner + " - REPORT OF " + review.report.created + " ";
  console::WinSetTitle(ui::Screen.MainWindow, 1, -3, 3, ui::Screen.BannerText);
}

// Does nothing unless ListReview got as far as the title, so a repeated call is harmless.
void EndReview(Review& review) {
  if (!review.titled) return;
  review.titled = false;
  ui::Screen.BannerText = review.banner;
  console::WinSetTitle(ui::Screen.MainWindow, 1, -3, 3, ui::Screen.BannerText);
}

std::string ReviewMessage(const Review& review) {
  return "List from the report of " + review.report.created + ".  F5 scans afresh";
}

}  // namespace app
