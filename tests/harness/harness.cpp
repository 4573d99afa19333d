/*
 * Runs the program for tests and gives them directory trees, drive maps and screen reads to check
 * it with. RunInProcess resets the program's state, scripts the keys and calls app::RunZuk with
 * output captured, while RunBinary goes through the shell with the streams tied to scratch files;
 * both end in a RunResult. SetRunSetup and SetRunTerminalSize store values that later in-process
 * runs read, so they come before the run and hold until set again. MapDrives and StartMainScreen
 * prepare the drive map or the screen without a run. Much of this state, the working directory
 * included, belongs to the whole process, so these helpers are not for concurrent use.
 */
#include "tests/harness/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "app/options.h"
#include "app/options_testing.h"
#include "app/run.h"
#include "app/run_testing.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/winkit.h"
#include "host/drives.h"
#include "host/testing.h"
#include "scan/observer.h"
#include "scan/run_flags.h"
#include "ui/engine_view.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace harness {

std::vector<uint16_t> Text(const std::string& text) {
  std::vector<uint16_t> keys;
  // The unsigned type keeps bytes above 7F from being sign-extended: C3 becomes key 0x00C3, not
  // 0xFFC3.
  for (unsigned char c : text) keys.push_back(c);
  return keys;
}

std::vector<uint16_t> Keys(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

namespace {

// The working directory the test program started in.
const std::string kStartDir = fs::current_path().string();

// The directory of the lowest drive letter given with --subst, or "".
std::string LowestDriveDir(const std::vector<std::string>& args) {
  std::string lowest, dir;
  // The bound leaves room for the letter and directory after the option. Written as a sum, it
  // cannot wrap below zero for a short list.
  for (size_t i = 0; i + 2 < args.size(); ++i) {
    if (args[i] != "--subst") continue;
    std::string letter = args[i + 1];
    for (char& c : letter) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Letters are compared in upper case, so "c:" equals "C:". The strict comparison keeps the
    // first directory when a letter is given twice.
    if (lowest.empty() || letter < lowest) {
      lowest = letter;
      dir = args[i + 2];
    }
  }
  std::error_code ec;
  // A missing directory gives "" and no exception, so the caller stays where it is and the program
  // itself gets to judge the bad argument.
  return fs::is_directory(dir, ec) ? dir : "";
}

// A run whose test chose no working directory starts in the directory of its
// lowest drive letter, as a user starts in the tree they look at: a relative
// report name then lands in that drive, not beside the test program.
class InLowestDrive {
 public:
  explicit InLowestDrive(const std::vector<std::string>& args) {
    std::error_code ec;
    // Any other working directory means that the test chose one, and it is left alone.
    if (fs::current_path(ec).string() != kStartDir) return;
    const std::string dir = LowestDriveDir(args);
    if (dir.empty()) return;
    fs::current_path(dir, ec);
    // Set only when the change succeeded, so the destructor goes back only from a move made here.
    moved_ = !ec;
  }
  ~InLowestDrive() {
    std::error_code ec;
    if (moved_) fs::current_path(kStartDir, ec);
  }
  InLowestDrive(const InLowestDrive&) = delete;
  InLowestDrive& operator=(const InLowestDrive&) = delete;

 private:
  bool moved_ = false;
};

}  // namespace

namespace {
int runTerminalRows = console::kScreenRows, runTerminalCols = console::kScreenCols;
std::function<void(scan::Catalog&)> runSetup;
}  // namespace

void SetRunSetup(std::function<void(scan::Catalog&)> setup) { runSetup = std::move(setup); }

void SetRunTerminalSize(int rows, int cols) {
  runTerminalRows = rows;
  runTerminalCols = cols;
}

namespace {
app::RunState* runningState = nullptr;
}  // namespace

// Valid only while RunInProcess is inside app::RunZuk. Before and after that the pointer is null.
app::RunState& Running() { return *runningState; }

RunResult RunInProcess(const std::vector<std::string>& args, const std::vector<uint16_t>& keys,
                       std::function<void(size_t)> atKey, int adapter) {
  // The reset comes first, so that the size, adapter, keys and hook set next belong to this run.
  app::StartAsANewProcess();
  console::SimulateTerminalResize(runTerminalRows, runTerminalCols);
  console::SetForcedAdapter(adapter);
  console::CaptureOutput(true);
  console::SetScriptedKeys(keys);
  console::SetKeyWaitHook(std::move(atKey));
  std::vector<std::string> argvText{"zuk"};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argvText is complete, since a growing vector moves its strings.
  // The closing null is not part of the count passed to RunZuk.
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  RunResult result;
  {
    // Declared before the run, so it is destroyed after it: the run's state is torn down while
    // still in the drive's directory, and only then does the process move back.
    InLowestDrive inDrive(args);
    app::RunState run;
    run.catalog.Run.AllowTerminal = false;
    if (runSetup) runSetup(run.catalog);
    runningState = &run;
    result.exitCode = app::RunZuk(run, static_cast<int>(argvText.size()), argv.data());
    runningState = nullptr;
  }
  result.out = console::TakeCapturedStdOut();
  result.err = console::TakeCapturedStdErr();
  result.beeps = console::BeepLog();
  // The hook may refer to locals of the calling test, so it must not outlive this call.
  console::SetKeyWaitHook({});
  console::CaptureOutput(false);
  return result;
}

namespace {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string UniqueName() {
  // The generator is seeded once per process from the system, so test programs running side by
  // side get different names. create_directories accepts an existing directory, so the name alone
  // keeps them apart.
  static std::mt19937_64 random(std::random_device{}());
  std::ostringstream name;
  name << "zuk-test-" << std::hex << random();
  return name.str();
}

}  // namespace

RunResult RunBinary(const std::vector<std::string>& args, const std::string& input,
                    const std::string& workingDir) {
  const char* binary = std::getenv("ZUK_BIN");
  if (!binary) binary = ZUK_BIN_PATH;
  RunResult result;
  fs::path scratch = fs::temp_directory_path() / UniqueName();
  fs::create_directories(scratch);
  std::ofstream(scratch / "in", std::ios::binary) << input;
  std::string command;
  const std::string dir = workingDir.empty() ? LowestDriveDir(args) : workingDir;
  // With && a failed cd keeps the program from running in the wrong place. A relative ZUK_BIN is
  // looked up after the cd, so it has to be absolute when a directory is used.
  if (!dir.empty()) command = "cd " + ShellQuote(dir) + " && ";
  command += ShellQuote(binary);
  for (const auto& arg : args) command += " " + ShellQuote(arg);
  command += " < " + ShellQuote((scratch / "in").string()) + " > " +
             ShellQuote((scratch / "out").string()) + " 2> " +
             ShellQuote((scratch / "err").string());
  int status = std::system(command.c_str());
  // A shell reports a child killed by a signal as 128 plus its number. The second branch gives the
  // same when the shell itself was killed, so signal 11 reads as 139 either way.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(scratch / "out");
  result.err = Slurp(scratch / "err");
  fs::remove_all(scratch);
  return result;
}

TempTree::TempTree() : TempTree(fs::temp_directory_path().string()) {}

TempTree::TempTree(const std::string& parent) {
  fs::path root = fs::path(parent) / UniqueName();
  fs::create_directories(root);
  root_ = root.string();
}

int BindUnixSocket(const std::string& path) {
  const fs::path where(path);
  const std::string name = where.filename().string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name needs room for a closing zero, so 107 bytes is the longest that fits a 108-byte
  // field. The zeroed address supplies that zero.
  if (name.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  name.copy(address.sun_path, name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // An open descriptor leads back to the old directory without looking its path up again.
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = 0;
  // The path needs a directory part: a bare name has an empty parent, on which chdir fails.
  if (fd < 0 || here < 0 || chdir(where.parent_path().c_str()) != 0) {
    error = errno;
  } else {
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) error = errno;
    // Runs even when bind failed, so the process does not stay in the socket's directory. The
    // earlier error is the one kept.
    if (fchdir(here) != 0 && error == 0) error = errno;
  }
  if (here >= 0) close(here);
  if (error != 0) {
    if (fd >= 0) close(fd);
    // Set last, because the close calls above may overwrite errno.
    errno = error;
    return -1;
  }
  return fd;
}

std::string ShortParent() {
  return access("/tmp", W_OK | X_OK) == 0 ? "/tmp" : fs::temp_directory_path().string();
}

TempTree::~TempTree() {
  // Every file operation here takes an error code, as an exception leaving a destructor would end
  // the test program.
  std::error_code ec;
  // Give back every permission first so that a test's read-only corners go too.
  for (auto it = fs::recursive_directory_iterator(
           root_, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows links and could reach outside the tree, so links are skipped. A
    // directory is entered only on the next increment, after its permissions are back.
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The iterator yields what lies below the root but not the root itself.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

// An absolute `rel` would replace the root when joined, here and in the other members, so it has
// to be relative.
std::string TempTree::Abs(const std::string& rel) const { return (fs::path(root_) / rel).string(); }

void TempTree::File(const std::string& rel, const std::string& contents, int64_t mtime) {
  fs::path path = fs::path(root_) / rel;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
  // The stream above is already closed here, so no later write can overwrite the time. The
  // conversion is needed because the file clock may count from another epoch.
  if (mtime != 0) {
    auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(mtime));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
  }
}

void TempTree::Dir(const std::string& rel) { fs::create_directories(fs::path(root_) / rel); }

std::string TempTree::Read(const std::string& rel) const { return Slurp(fs::path(root_) / rel); }

bool TempTree::Exists(const std::string& rel) const {
  std::error_code ec;
  // Looks at the link and not its target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(fs::path(root_) / rel, ec));
}

std::string MapDrives(std::vector<std::string> substArgs) {
  InLowestDrive inDrive(substArgs);
  substArgs.insert(substArgs.begin(), "zuk");
  std::vector<const char*> argv;
  for (const auto& arg : substArgs) argv.push_back(arg.c_str());
  const app::Options options = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (options.problem) return options.problem->message;
  std::string error;
  // A command line refused by the parser leaves the previous drive map alone, while a refused
  // substitution comes after this reset.
  host::ResetDriveMap();
  if (!app::ApplySubstitutions(options, error)) return error;
  host::BuildDriveMap();
  return "";
}

namespace {
std::unique_ptr<ui::EngineView> screenView;
}  // namespace

ui::EngineView& ScreenView() { return *screenView; }

bool StartMainScreen(scan::Catalog& catalog, int adapter) {
  // What the engine reports shows on this screen, as in a run, from a new view.
  screenView = std::make_unique<ui::EngineView>(catalog);
  // The catalog reports through this pointer, so the view lives at file scope. Each call replaces
  // it, which makes a reference taken from ScreenView() earlier stale.
  catalog.SetObserver(screenView.get());
  catalog.Run.VideoAdapter = adapter;
  console::ConsoleStart(false);
  if (console::WinUnitInit(-1, 3, 10, 1) != 0) return false;
  ui::BuildMainScreen(catalog);
  return true;
}

std::string Row(int row) { return console::ScreenRowText(row); }

console::Cell At(int row, int col) { return console::GetScreenCell(row, col); }

std::string Span(int row, int col, int len) {
  std::string text;
  // Stops at the right edge: 10 cells from column 75 of an 80-column screen give columns 75 to 79.
  // Cells with ch 0 add nothing, so the text can be shorter than `len`.
  for (int c = col; c < col + len && c < console::ScreenCols(); ++c) {
    console::Cell cell = console::GetScreenCell(row, c);
    if (cell.ch == 0) continue;
    console::AppendUtf8(text, cell.ch);
  }
  return text;
}

}  // namespace harness
