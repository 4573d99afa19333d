/*
 * Compares the marked line's file with the one at the cursor and shows the verdict as a message.
 * CompareWithMarked settles what it can from the list alone, such as a missing mark, the same line
 * or unequal sizes, before it opens either file. CompareOpenFiles then gets both files open and
 * picks the text.
 */
#include "fileops/compare.h"

#include "dups/alias_mode.h"
#include "host/files.h"
#include "scan/tables.h"
#include "ui/list_window.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace fileops {
namespace {

// Negative lines are rejected first, so the cast to unsigned keeps the value.
bool IsListedLine(scan::Catalog& catalog, int line) {
  return line >= 0 && static_cast<uint32_t>(line) < catalog.Tables.DuplicateCount;
}

const char* CompareOpenFiles(host::File& marked, host::File& current) {
  switch (dups::CompareContents(marked, current)) {
    case dups::Comparison::Same:
      return "File contents are identical";
    case dups::Comparison::NoMemory:
      return "Need about 16k more memory";
    case dups::Comparison::Different:
    case dups::Comparison::NotOpen:
      break;
  }
  return "Files are different";
}

}  // namespace

void CompareWithMarked(scan::Catalog& catalog, ui::ListViewState& list) {
  // A mark left beyond a shortened list counts as no mark at all.
  if (!IsListedLine(catalog, list.MarkedLine)) {
    ui::ShowMessage("No file has been marked for comparison");
    return;
  }
  if (list.MarkedLine == list.CurrentLine) {
    ui::ShowMessage("Why compare a file to itself?");
    return;
  }
  // The cursor can be out of range even with a valid mark; the command then ends without a
  // message.
  if (!IsListedLine(catalog, list.CurrentLine)) return;
  const scan::Offset marked = catalog.Tables.ListedFile(list.MarkedLine);
  const scan::Offset current = catalog.Tables.ListedFile(list.CurrentLine);
  // Sizes first: files that cannot match are never opened.
  if (scan::FileSize(marked) != scan::FileSize(current)) {
    ui::ShowMessage("Files of different sizes cannot be the same");
    return;
  }
  host::File markedFile;
  if (!host::OpenForReading(scan::FileHostPath(marked), markedFile)) {
    ui::ShowMessage("Cannot open marked file.  Compare aborted");
    return;
  }
  // The path field shows the cursor file's directory from here on, even if that file cannot be
  // opened.
  ui::ShowPathField(scan::DirectoryPath(scan::FileDirectory(current)));
  host::File currentFile;
  if (!host::OpenForReading(scan::FileHostPath(current), currentFile)) {
    ui::ShowMessage("Cannot open file at cursor.  Compare aborted");
    // The marked file is already open at this exit, so it is closed here too.
    markedFile.Close();
    return;
  }
  ui::ShowMessage(CompareOpenFiles(markedFile, currentFile));
  markedFile.Close();
  currentFile.Close();
}

}  // namespace fileops
