#include "dups/content_pass.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "dups/content_classes.h"
#include "dups/hash_cache.h"
#include "dups/inode_names.h"
#include "dups/leader_replay.h"
#include "dups/tally.h"
#include "scan/drives.h"
#include "scan/observer.h"
#include "scan/run_flags.h"
#include "scan/tables.h"

namespace dups {

namespace {

using Clock = std::chrono::steady_clock;

// Runs whose files the workers may be reading ahead of the leader loop.
constexpr size_t kLookaheadFiles = 4096;
// A run of empty files, which nothing compares, is handed over in pieces of
// this many files: only the pieces in flight are described at once.
constexpr uint32_t kPieceFiles = 512;
// How long the loop waits for a run before it reads the keyboard again.
constexpr auto kWaitSlice = std::chrono::milliseconds(40);
constexpr auto kPathInterval = std::chrono::milliseconds(50);
constexpr uint32_t kPollEveryFiles = 8192;

struct Run {
  uint32_t start, end;  // FileIndex positions [start, end), two or more of one size
};

// Files of a run handed to the workers together: FileIndex positions.
struct Piece {
  uint32_t start, end;
};

// The leader loop over a run whose files that open all belong to one class
// (empty files): LeaderReplay's outcome, from a bit a file. Until the first
// file that opens leads, no file has moved; it gathers every other file that
// opened, which leaves none to lead after it.
struct OneClassRun {
  std::vector<bool> opened;  // by position in the run
  bool led = false;
};

// Memory or file handles ran short even after the workers retried with less:
// the message, and the pass ends as an Esc ends it (the groups found so far
// stay, complete, and the next F5 scans again). An unattended run ends after it.
void RanShort(scan::Shortage what) {
  if (!scan::Run.MemoryFailed) scan::ReportMemoryFailure(what);
  scan::Run.AbortRequested = 1;
}

class ContentPass {
 public:
  explicit ContentPass(HashCache* cache) : cache_(cache) {}
  void Run();

 private:
  std::vector<scan::Offset>& index_ = scan::Tables.FileIndex;
  HashCache* cache_;
  uint32_t n_ = 0;
  uint64_t clusterBytes_ = 1;
  uint64_t unitScale_ = 1;
  std::vector<struct Run> runs_;
  std::vector<Piece> pieces_;
  std::vector<size_t> firstPiece_;  // by run, and one past the last
  std::vector<size_t> tickets_;     // by piece
  size_t submitted_ = 0;            // pieces
  // The directories of the files handed to the workers, by record; kept
  // until the engine (declared after them) has stopped its workers.
  std::deque<DirRef> directoryRefs_;
  std::unordered_map<scan::Offset, const DirRef*> directories_;
  std::unique_ptr<ContentEngine> engine_;
  size_t replayRun_ = SIZE_MAX;
  std::optional<LeaderReplay> replay_;
  std::optional<OneClassRun> oneClass_;
  DuplicatesRow duplicates_;
  scan::Offset lastShown_ = 0;
  bool anyShown_ = false;
  scan::Offset onScreen_ = 0;
  Clock::time_point pathShownAt_{};

  uint64_t Size(uint32_t position) const { return scan::FileSize(index_[position]); }
  uint64_t Units(uint32_t position) const {
    return (Size(position) + clusterBytes_ - 1) / clusterBytes_;
  }
  void Prepare();
  void FindRuns();
  bool Refill(size_t from);
  bool Describe(const Piece& piece, RunInput& input);
  const DirRef* Directory(scan::Offset dir);
  bool LoadRun(size_t run, scan::Offset leader);
  bool LoadPiece(size_t piece, scan::Offset leader, std::vector<uint32_t>& classes);
  void ShowPath(scan::Offset file, bool now);
  uint32_t Lead(size_t run, uint32_t leader);
  uint32_t LeadOneClass(const struct Run& run, uint32_t leader);
  void MakeGroup(uint32_t leader, uint32_t first, uint32_t end);
};

void ContentPass::Prepare() {
  n_ = static_cast<uint32_t>(index_.size());
  clusterBytes_ = scan::Disk.ClusterBytes > 0 ? scan::Disk.ClusterBytes : 1;
  uint64_t total = 0;
  for (uint32_t k = 0; k < n_; ++k) {
    scan::SetFileGroup(index_[k], 0);
    scan::SetFileTagged(index_[k], false);
    total += Units(k);
  }
  // Clusters beyond the 32-bit total are counted in larger units: only the
  // ratio of done to total is shown.
  const uint64_t limit = std::numeric_limits<int32_t>::max();
  unitScale_ = total > limit ? (total + limit - 1) / limit : 1;
  scan::Observe().WorkTotal(static_cast<int32_t>(total / unitScale_));
  scan::Tables.TaggedCount = 0;
  scan::Tables.GroupCount = 0;
  FindRuns();
}

void ContentPass::FindRuns() {
  for (uint32_t k = 0; k + 1 < n_;) {
    uint32_t end = k + 1;
    while (end < n_ && Size(end) == Size(k)) ++end;
    if (end - k >= 2) {
      firstPiece_.push_back(pieces_.size());
      const uint32_t step = Size(k) == 0 ? kPieceFiles : end - k;
      for (uint32_t from = k; from < end; from += std::min(step, end - from))
        pieces_.push_back({from, std::min(end, from + step)});
      runs_.push_back({k, end});
    }
    k = end;
  }
  firstPiece_.push_back(pieces_.size());
  tickets_.assign(pieces_.size(), 0);
  if (!runs_.empty()) engine_ = std::make_unique<ContentEngine>(ContentWorkers(), cache_);
}

const DirRef* ContentPass::Directory(scan::Offset dir) {
  auto it = directories_.find(dir);
  if (it != directories_.end()) return it->second;
  DirRef ref;
  const scan::Offset parent = scan::DirParent(dir);
  if (parent != 0) {
    ref.parent = Directory(parent);
    ref.name = std::string(scan::DirName(dir));
  } else {
    ref.drive = scan::DirHostPath(dir).drive;
  }
  const DirRef* stored = &directoryRefs_.emplace_back(std::move(ref));
  directories_.emplace(dir, stored);
  return stored;
}

// The piece's files as the workers need them. A run of a million files takes
// a while to describe, so the keyboard is read now and then; false when Esc
// stopped it.
bool ContentPass::Describe(const Piece& piece, RunInput& input) {
  input.size = Size(piece.start);
  input.files.resize(piece.end - piece.start);
  size_t nameBytes = 0;
  for (uint32_t k = piece.start; k < piece.end; ++k)
    nameBytes += scan::FileName(index_[k]).size() + 1;
  input.names.resize(nameBytes);
  char* name = input.names.data();
  for (uint32_t k = piece.start; k < piece.end; ++k) {
    if ((k - piece.start) % kPollEveryFiles == kPollEveryFiles - 1) {
      scan::Observe().StillWorking();
      if (scan::Observe().ShouldStop()) return false;
    }
    const scan::Offset file = index_[k];
    const std::string_view text = scan::FileName(file);
    FileRef& ref = input.files[k - piece.start];
    ref.directory = Directory(scan::FileDirectory(file));
    ref.name = name;
    ref.expected = scan::FileIdentityOf(file);
    name = std::copy(text.begin(), text.end(), name);
    *name++ = '\0';
  }
  return true;
}

// Keeps the workers a few thousand files ahead of the leader loop, the runs
// handed over together; false when Esc stopped it.
bool ContentPass::Refill(size_t from) {
  if (submitted_ < from) submitted_ = from;
  const size_t inFlight = engine_->FilesInFlight();
  if (submitted_ > from && inFlight >= kLookaheadFiles) return true;
  std::vector<RunInput> inputs;
  size_t files = inFlight;
  for (size_t next = submitted_; next < pieces_.size() && (next == from || files < kLookaheadFiles);
       ++next) {
    const Piece& piece = pieces_[next];
    if (!Describe(piece, inputs.emplace_back())) return false;
    files += piece.end - piece.start;
  }
  if (inputs.empty()) return true;
  const size_t count = inputs.size();
  const size_t ticket = engine_->Submit(std::move(inputs));
  for (size_t k = 0; k < count; ++k) tickets_[submitted_++] = ticket + k;
  return true;
}

// The classes of a piece, read while the keyboard stays live; false on Esc
// or when the engine ran short. While the loop waits, the Path row shows the
// leader's directory.
bool ContentPass::LoadPiece(size_t piece, scan::Offset leader, std::vector<uint32_t>& classes) {
  if (!Refill(piece)) return false;
  if (!engine_->WaitFor(tickets_[piece], std::chrono::milliseconds(0))) ShowPath(leader, true);
  while (!engine_->WaitFor(tickets_[piece], kWaitSlice)) {
    scan::Observe().StillWorking();
    if (scan::Observe().ShouldStop()) return false;
  }
  if (engine_->ShortOf() != ContentEngine::Shortage::None) {
    RanShort(engine_->ShortOf() == ContentEngine::Shortage::Memory ? scan::Shortage::Memory
                                                                   : scan::Shortage::FileHandles);
    return false;
  }
  classes = engine_->Take(tickets_[piece]);
  const uint32_t files = pieces_[piece].end - pieces_[piece].start;
  if (classes.size() != files) classes.assign(files, LeaderReplay::kNoClass);
  return true;
}

// The classes of a run, piece after piece; false on Esc. Empty files are
// kept as a bit each: a run of them may hold most of the files.
bool ContentPass::LoadRun(size_t run, scan::Offset leader) {
  if (replayRun_ == run) return true;
  replay_.reset();
  oneClass_.reset();
  std::vector<uint32_t> classes;
  if (Size(runs_[run].start) != 0) {
    if (!LoadPiece(firstPiece_[run], leader, classes)) return false;
    replay_.emplace(std::move(classes));
  } else {
    OneClassRun& loaded = oneClass_.emplace();
    loaded.opened.reserve(runs_[run].end - runs_[run].start);
    for (size_t piece = firstPiece_[run]; piece < firstPiece_[run + 1]; ++piece) {
      if (!LoadPiece(piece, leader, classes)) return false;
      for (uint32_t cls : classes) loaded.opened.push_back(cls != LeaderReplay::kNoClass);
    }
  }
  replayRun_ = run;
  return Refill(firstPiece_[run + 1]);
}

// The Path row follows the leaders at a readable rate; the directory of the last
// file the loop reached is put there at the end.
void ContentPass::ShowPath(scan::Offset file, bool now) {
  const Clock::time_point time = Clock::now();
  if (!now && time - pathShownAt_ < kPathInterval) return;
  if (onScreen_ == file && anyShown_) return;
  pathShownAt_ = time;
  onScreen_ = file;
  scan::Observe().DirectoryEntered(
      scan::DirectoryPathTail(scan::FileDirectory(file), scan::kEnteredPathBytes));
}

// The leader and the files gathered to it, at FileIndex positions [first,
// end), are a group when they are two inodes at least: names of one inode are
// one copy.
void ContentPass::MakeGroup(uint32_t leader, uint32_t first, uint32_t end) {
  bool twoInodes = false;
  for (uint32_t k = first; k < end && !twoInodes; ++k)
    twoInodes = !SameInode(index_[leader], index_[k]);
  if (!twoInodes) return;
  ++scan::Tables.GroupCount;
  scan::SetFileGroup(index_[leader], scan::Tables.GroupCount);
  AppendDuplicate(leader);
  for (uint32_t k = first; k < end; ++k) {
    scan::SetFileGroup(index_[k], scan::Tables.GroupCount);
    AppendDuplicate(k);
    duplicates_.Show();
  }
}

uint32_t ContentPass::Lead(size_t runNumber, uint32_t leader) {
  const struct Run& run = runs_[runNumber];
  if (oneClass_) return LeadOneClass(run, leader);
  const LeaderReplay::Outcome step = replay_->Lead(leader - run.start);
  ShowPath(index_[leader], false);
  // The loop shows each file's directory before it opens it: last the leader,
  // or, when the leader opened, the candidate at the end of the run.
  lastShown_ = step.opened ? index_[run.end - 1] : index_[leader];
  anyShown_ = true;
  for (auto [p, j] : step.exchanges) std::swap(index_[run.start + p], index_[run.start + j]);
  // The positions gathered follow the leader, one after another.
  if (!step.gathered.empty()) {
    const uint32_t first = run.start + step.gathered.front();
    MakeGroup(leader, first, first + uint32_t(step.gathered.size()));
  }
  return run.start + step.next;
}

// As Lead does with a LeaderReplay of one class for the files that opened:
// the first of them gathers the others, each exchanged into the place after
// those gathered before it.
uint32_t ContentPass::LeadOneClass(const struct Run& run, uint32_t leader) {
  OneClassRun& one = *oneClass_;
  const bool opened = !one.led && one.opened[leader - run.start];
  ShowPath(index_[leader], false);
  lastShown_ = opened ? index_[run.end - 1] : index_[leader];
  anyShown_ = true;
  if (!opened) return leader + 1;
  one.led = true;
  uint32_t p = leader + 1;
  for (uint32_t j = leader + 1; j < run.end; ++j) {
    if (!one.opened[j - run.start]) continue;
    if (j > p) std::swap(index_[p], index_[j]);
    ++p;
  }
  MakeGroup(leader, leader + 1, p);
  return p;
}

void ContentPass::Run() {
  Prepare();
  uint64_t doneUnits = n_ > 0 ? Units(0) : 0;
  size_t runNumber = 0;
  uint32_t i = 0, j = 1;
  while (j < n_) {
    scan::Observe().WorkDone(static_cast<int32_t>(doneUnits / unitScale_));
    if (scan::Observe().ShouldStop()) break;
    uint32_t next = i + 1;
    if (Size(i) == Size(j)) {
      while (runs_[runNumber].end <= i) ++runNumber;
      if (!LoadRun(runNumber, index_[i])) break;
      next = Lead(runNumber, i);
    }
    for (uint32_t k = i + 1; k <= next && k < n_; ++k) doneUnits += Units(k);
    i = next;
    j = i + 1;
  }
  engine_.reset();
  duplicates_.Flush();
  if (anyShown_) ShowPath(lastShown_, true);
}

}  // namespace

void RunContentPass(HashCacheSource* caches) {
  // With --cache, the hashes of earlier runs; what this run learns is written
  // when the pass ends.
  std::unique_ptr<HashCache> cache;
  try {
    if (caches != nullptr) cache = caches->Take();
  } catch (const std::bad_alloc&) {
  }
  try {
    ContentPass pass(cache.get());
    pass.Run();
  } catch (const std::bad_alloc&) {
    RanShort(scan::Shortage::Memory);
  }
}

}  // namespace dups
