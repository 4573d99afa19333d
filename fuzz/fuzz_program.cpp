// The whole program driven by random keys on a small real tree. After each run:
// no crash, every screen cell shown was printable, the tables agree with
// themselves, and only files that were listed as duplicates can be gone.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "fuzz/private_dir.h"
#include "scan/run_flags.h"
#include "scan/tables.h"

namespace fs = std::filesystem;

namespace {

// Each input byte picks an entry by its remainder, so keys entered twice, such as 'T' and 0x5000,
// come up more often.
const uint16_t kKeys[] = {
    0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x4700, 0x4800,
    0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x7300, 0x7400, 0x7600, 0x7700, 0x8400, 13,
    27,     8,      32,     'T',    't',    'U',    'Y',    'N',    'A',    'W',    'R',    '*',
    '.',    'x',    3,      4,      'T',    'y',    0x3F00, 0x4200, 0x5000, 'n',    9,      26};

// A.TXT occurs three times, B.DOC and EMPTY.DAT twice, and UNIQUE.BIN once, so there are groups of
// different sizes, a group of empty files and a file without a duplicate.
const char* const kFiles[] = {"A.TXT",         "SUB/A.TXT", "SUB/B.DOC",      "B.DOC",
                              "DEEP/ER/A.TXT", "EMPTY.DAT", "DEEP/EMPTY.DAT", "UNIQUE.BIN"};

std::string Tree() {
  static const std::string root = fuzzing::PrivateDirectory("zuk-fuzz-program");
  return root;
}

// Empties and refills the tree before each run, because the run before may have deleted files.
void MakeTree() {
  for (const auto& entry : fs::directory_iterator(Tree())) fs::remove_all(entry.path());
  for (const char* rel : kFiles) {
    fs::path path = fs::path(Tree()) / rel;
    fs::create_directories(path.parent_path());
    std::string name = path.filename().string();
    // The contents follow from the name alone, so files of equal name are also equal in contents:
    // each A.TXT holds "same A.TXT".
    std::ofstream(path, std::ios::binary) << (name == "EMPTY.DAT"    ? ""
                                              : name == "UNIQUE.BIN" ? "only"
                                                                     : "same " + name);
  }
}

// A cell of 0 is accepted; the control ranges below 0x20 and from 0x7F to 0x9F are not.
bool ScreenCellsPrintable() {
  for (int r = 0; r < console::kScreenRows; ++r)
    for (int c = 0; c < console::kScreenCols; ++c) {
      char32_t ch = console::GetScreenCell(r, c).ch;
      if (ch != 0 && (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))) return false;
    }
  return true;
}

bool TablesConsistent(const scan::Catalog& catalog) {
  if (catalog.Tables.DuplicateCount > catalog.Tables.FileCount) return false;
  if (catalog.Tables.FileIndexExists && catalog.Tables.FileIndex.size() < catalog.Tables.FileCount)
    return false;
  // The tags are counted afresh from the list, so a TaggedCount that drifted during removals or
  // tagging shows up.
  int32_t tagged = 0;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    if (catalog.Tables.DuplicateList[line] >= catalog.Tables.FileCount) return false;
    if (scan::FileTagged(catalog.Tables.ListedFile(line))) ++tagged;
  }
  return tagged == catalog.Tables.TaggedCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 400) return 0;
  fuzzing::WorkInPrivateDirectory("zuk-fuzz-program-cwd");
  MakeTree();
  std::vector<uint16_t> keys;
  for (size_t i = 0; i < size; ++i) keys.push_back(kKeys[data[i] % std::size(kKeys)]);
  // Six Esc follow the chosen keys, to back out of whatever prompt or view those keys left open.
  keys.insert(keys.end(), 6, 27);

  std::set<std::string> listed;
  // Once false, these stay false, so a fault seen at one key wait still counts at the end.
  bool screenOk = true, tablesOk = true;
  app::StartAsANewProcess();
  console::CaptureOutput(true);
  console::SetScriptedKeys(keys);
  app::RunState run;
  run.catalog.Run.AllowTerminal = false;
  // Runs whenever the program waits for a key. The paths have to be gathered at every wait,
  // because a deleted file leaves the list and could not be found there after the run. The hook
  // refers to locals of this function, so it is taken off again below.
  console::SetKeyWaitHook([&](size_t) {
    const scan::Catalog& catalog = run.catalog;
    screenOk = screenOk && ScreenCellsPrintable();
    tablesOk = tablesOk && TablesConsistent(catalog);
    for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
      listed.insert(scan::FileFullPath(catalog.Tables.ListedFile(line)));
  });
  std::string args[] = {"zuk", "--subst", "C:", Tree()};
  // Points into `args`, which must outlive the run; the null pointer closes the array as for main.
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
  int code = app::RunZuk(run, 4, argv);
  console::SetKeyWaitHook({});
  console::TakeCapturedStdOut();
  console::TakeCapturedStdErr();
  if (code < 0 || code > 3 || !screenOk || !tablesOk) __builtin_trap();
  for (const char* rel : kFiles) {
    if (fs::exists(fs::path(Tree()) / rel)) continue;
    // The list shows paths on the substituted drive, so "SUB/A.TXT" has to become "C:\SUB\A.TXT"
    // before it is looked up.
    std::string dos = "C:\\" + std::string(rel);
    for (char& c : dos)
      if (c == '/') c = '\\';
    if (!listed.count(dos)) __builtin_trap();  // gone without ever being listed
  }
  return 0;
}
