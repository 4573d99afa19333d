#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "host/cpus.h"
#include "host/system.h"
#include "report/report.h"
#include "scan/records.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/screen.h"

namespace report {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kPathColumns = 67;
constexpr uint32_t kRowsAhead = 16;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kColumnHeading =
    "        Path and file name                                         File date    File time"
    "   File size   Group";

__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& out, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length > 0)
    out.append(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

const char* ModeLine() {
  return scan::Run.ScanMode == scan::ALIAS
             ? "Duplicates found by comparison of contents using ALIAS mode."
             : "Duplicates found by comparison of file NAMES.";
}

std::string HeaderText(const std::string& reportName) {
  std::string out;
  const int bannerCells = console::TextCells(ui::Screen.BannerText);
  out.append(static_cast<size_t>(std::max(1, (113 - bannerCells) / 2)), ' ');
  out += ui::Screen.BannerText;
  out += kLineEnd;
  out += kLineEnd;
  const host::LocalTime now = host::LocalNow();
  out += "Duplicate file list ";
  out += reportName;  // may be longer than any fixed buffer
  AppendFormat(out, " created on %d/%d/%d at %02d:%02d:%02d", now.month, now.day, now.year,
               now.hour, now.minute, now.second);
  for (const char* line : {"", "", ModeLine(), "", "", kColumnHeading, ""}) {
    out += line;
    out += kLineEnd;
  }
  return out;
}

// A control byte in a name would split the row or act on a terminal that shows
// the report, a "\" would read as a separator: each is written as <HH>, its code
// in hex.
void AppendName(std::string& out, std::string_view name) {
  console::AppendEscapedControls(out, name, true);
}

// DirectoryPath with each name escaped on its own, so that only the separators
// are written as "\".
void AppendDirectoryPath(std::string& out, scan::Offset directory) {
  std::vector<std::string_view> names;
  for (scan::Offset at = directory; at != 0 && names.size() < scan::Tables.DirectoryCount;
       at = scan::DirParent(at))
    names.push_back(scan::DirName(at));
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    AppendName(out, *name);
    out += '\\';
  }
}

// Right-aligned decimal in `width` columns, as "% Nd" gives it for values >= 0.
void AppendNumber(std::string& out, uint64_t value, size_t width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const size_t length = static_cast<size_t>(end - digits) + 1;  // the sign's blank
  if (length < width) out.append(width - length, ' ');
  out += ' ';
  out.append(digits, end);
}

void AppendTwoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Rows come group by group, so the same directories recur: their paths are
// built once per report and kept end to end in one block, found through
// open-addressed slots (a probe or two per row, where a chain of nodes costs a
// cache miss at every link).
class PathCache {
 public:
  // A cache whose paths pass `mostBytes` is emptied and starts again, so that
  // each helper thread holds a bounded share of the list's directories.
  explicit PathCache(size_t mostBytes = SIZE_MAX) : mostBytes_(mostBytes) {}

  std::string_view DirectoryText(scan::Offset directory) {
    if (text_.size() > mostBytes_) Empty();
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t at = Home(directory);
    while (slots_[at].directory != kNoDirectory && slots_[at].directory != directory)
      at = (at + 1) & (slots_.size() - 1);
    Slot& slot = slots_[at];
    if (slot.directory == kNoDirectory) {
      slot = {directory, text_.size(), 0};
      AppendDirectoryPath(text_, directory);
      slot.length = text_.size() - slot.start;
      ++used_;
    }
    return std::string_view(text_).substr(slot.start, slot.length);
  }

 private:
  static constexpr scan::Offset kNoDirectory = UINT32_MAX;  // past any record
  struct Slot {
    scan::Offset directory;
    size_t start, length;
  };
  size_t Home(scan::Offset directory) const {
    return static_cast<size_t>((directory * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2), Slot{kNoDirectory, 0, 0});
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.directory == kNoDirectory) continue;
      size_t at = Home(slot.directory);
      while (slots_[at].directory != kNoDirectory) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }

  void Empty() {
    std::fill(slots_.begin(), slots_.end(), Slot{kNoDirectory, 0, 0});
    used_ = 0;
    text_.clear();
  }

  const size_t mostBytes_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
  std::string text_;
};

// Rows share modification times (files copied or unpacked together): the local
// date and time of a second are worked out once, and kept in a few slots.
class DosTimes {
 public:
  void Of(int64_t ns, uint16_t& time, uint16_t& date) {
    int64_t seconds = ns / 1'000'000'000;
    if (ns % 1'000'000'000 < 0) --seconds;
    Slot& slot = slots_[static_cast<uint64_t>(seconds) % slots_.size()];
    if (!slot.filled || slot.seconds != seconds) {
      slot.seconds = seconds;
      slot.filled = true;
      host::DosTimeDate(ns, slot.time, slot.date);
    }
    time = slot.time;
    date = slot.date;
  }

 private:
  struct Slot {
    int64_t seconds = 0;
    uint16_t time = 0, date = 0;
    bool filled = false;
  };
  std::array<Slot, 256> slots_{};
};

// "%-67s%-13s%02d:%02d:%02d   % 10ld   % 5d" with CR LF; a path wider than its
// column is written whole and shifts the rest.
void AppendRow(std::string& out, scan::Offset file, PathCache& paths, DosTimes& times) {
  const size_t start = out.size();
  out += paths.DirectoryText(scan::FileDirectory(file));
  AppendName(out, scan::FileName(file));
  // Padded by the cells the path takes on a screen (a wide character two), so the
  // columns line up for every name; an ASCII path has as many cells as bytes.
  const std::string_view path(out.data() + start, out.size() - start);
  const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return (c & 0x80) == 0; });
  const size_t cells = ascii ? path.size() : static_cast<size_t>(console::TextCells(path));
  if (cells < kPathColumns) out.append(kPathColumns - cells, ' ');
  uint16_t time = 0, date = 0;
  times.Of(scan::FileMtimeNs(file), time, date);
  // "%-13s" of "%2d-%02d-%4d": ten characters and three blanks.
  const unsigned month = (date >> 5) & 0x0F;
  out += month < 10 ? ' ' : static_cast<char>('0' + month / 10);
  out += static_cast<char>('0' + month % 10);
  out += '-';
  AppendTwoDigits(out, date & 0x1F);
  out += '-';
  const unsigned year = (date >> 9) + 1980u;
  AppendTwoDigits(out, year / 100);
  AppendTwoDigits(out, year % 100);
  out.append(3, ' ');
  AppendTwoDigits(out, time >> 11);
  out += ':';
  AppendTwoDigits(out, (time >> 5) & 0x3F);
  out += ':';
  AppendTwoDigits(out, (time & 0x1F) * 2);
  out.append(3, ' ');
  AppendNumber(out, scan::FileSize(file), 10);
  out.append(3, ' ');
  AppendNumber(out, scan::FileGroup(file), 5);
  out += kLineEnd;
}

}  // namespace

bool WriteReportHeader(const ReportSink& sink, const std::string& reportName) {
  return sink(HeaderText(reportName));
}

namespace {

// Rows [first, end) appended to `out`.
void AppendRows(std::string& out, uint32_t first, uint32_t end, PathCache& paths, DosTimes& times) {
  for (uint32_t line = first; line < end; ++line) {
    // The rows' records lie all over the pool: fetched a few rows ahead.
    if (line + kRowsAhead < end)
      __builtin_prefetch(scan::detail::PoolBase() + scan::ListedFile(line + kRowsAhead));
    AppendRow(out, scan::ListedFile(line), paths, times);
  }
}

bool WriteRowsHere(const ReportSink& sink, uint32_t rows) {
  std::string chunk;
  chunk.reserve(kChunkBytes + 512);
  PathCache paths;
  DosTimes times;
  constexpr uint32_t kRowsPerChunk = 256;
  for (uint32_t line = 0; line < rows; line += kRowsPerChunk) {
    AppendRows(chunk, line, std::min(rows, line + kRowsPerChunk), paths, times);
    if (chunk.size() >= kChunkBytes) {
      if (!sink(chunk)) return false;
      chunk.clear();
    }
  }
  return chunk.empty() || sink(chunk);
}

// A long list is formatted by helper threads in blocks of rows, a few blocks
// ahead of the one being written, and written block by block in order: the
// rows are the same bytes in the same order as on one thread. Each helper
// keeps its own directory paths and times. The tables are only read meanwhile.
// Helpers beyond this many only wait for the writes.
constexpr unsigned kMostHelpers = 7;

class BlockWriter {
 public:
  BlockWriter(uint32_t rows, unsigned helpers, const RowBlocks& plan)
      : rows_(rows),
        blockRows_(std::max<uint32_t>(1, plan.rows)),
        pathBytes_(plan.pathBytes),
        blocks_((rows + blockRows_ - 1) / blockRows_),
        slots_(helpers + 2) {
    try {
      for (unsigned k = 0; k < helpers; ++k) helpers_.emplace_back([this] { Format(); });
    } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
      Stop();
    }
  }
  ~BlockWriter() { Stop(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // False when no helper started (the caller writes the rows itself), else
  // whether the sink took every block.
  bool Started() const { return !helpers_.empty() && !failed_; }
  bool WriteTo(const ReportSink& sink) {
    for (uint32_t block = 0; block < blocks_; ++block) {
      Slot& slot = slots_[block % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return slot.ready || failed_; });
        if (failed_) break;
      }
      const bool taken = sink(slot.text);
      std::lock_guard lock(mutex_);
      slot.ready = false;
      written_ = block + 1;
      room_.notify_all();
      if (!taken) return false;
    }
    uint32_t from = 0;
    {
      std::lock_guard lock(mutex_);
      if (!failed_) return true;
      from = written_ * blockRows_;
    }
    // A helper was refused memory: the rest is written here.
    Stop();
    std::string rest;
    PathCache paths;
    DosTimes times;
    for (uint32_t line = from; line < rows_; line += blockRows_) {
      rest.clear();
      AppendRows(rest, line, std::min(rows_, line + blockRows_), paths, times);
      if (!sink(rest)) return false;
    }
    return true;
  }

 private:
  struct Slot {
    std::string text;
    bool ready = false;
  };

  // A helper: the next block not yet taken, once its slot is free (the block
  // that used it before was written).
  void Format() {
    try {
      PathCache paths(pathBytes_);
      DosTimes times;
      for (;;) {
        uint32_t block = 0;
        {
          std::unique_lock lock(mutex_);
          room_.wait(lock,
                     [&] { return stop_ || next_ >= blocks_ || next_ < written_ + slots_.size(); });
          if (stop_ || next_ >= blocks_) return;
          block = next_++;
        }
        Slot& slot = slots_[block % slots_.size()];
        slot.text.clear();
        const uint32_t first = block * blockRows_;
        AppendRows(slot.text, first, std::min(rows_, first + blockRows_), paths, times);
        std::lock_guard lock(mutex_);
        slot.ready = true;
        ready_.notify_all();
      }
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mutex_);
      failed_ = true;
      ready_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
  }

  const uint32_t rows_, blockRows_;
  const size_t pathBytes_;
  const uint32_t blocks_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  uint32_t next_ = 0, written_ = 0;
  bool stop_ = false, failed_ = false;
  std::vector<std::thread> helpers_;
};

unsigned HelpersFor(uint32_t rows, const RowBlocks& plan) {
  if (rows / 4 < std::max<uint32_t>(1, plan.rows)) return 0;
  if (plan.helpers != RowBlocks::kByProcessors) return plan.helpers;
  const unsigned jobs = host::JobLimit();
  const unsigned threads = jobs != 0 ? jobs : host::UsableCpus();
  return std::min(threads > 0 ? threads - 1 : 0, kMostHelpers);
}

}  // namespace

bool WriteReportRows(const ReportSink& sink, const RowBlocks& plan) {
  const uint32_t rows = scan::Tables.DuplicateCount;
  if (const unsigned helpers = HelpersFor(rows, plan); helpers > 0) {
    BlockWriter writer(rows, helpers, plan);
    if (writer.Started()) return writer.WriteTo(sink);
  }
  return WriteRowsHere(sink, rows);
}

void WriteReportHeader(std::string& out, const std::string& reportName) {
  out += HeaderText(reportName);
}

void WriteReportRows(std::string& out, const RowBlocks& plan) {
  WriteReportRows(
      [&out](std::string_view piece) {
        out += piece;
        return true;
      },
      plan);
}

}  // namespace report
