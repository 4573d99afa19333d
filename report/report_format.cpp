#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/state.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "report/report.h"
#include "scan/tables.h"
#include "ui/screen.h"

namespace report {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kPathColumns = 67;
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
  return app::ScanMode == app::ALIAS
             ? "Duplicates found by comparison of contents using ALIAS mode."
             : "Duplicates found by comparison of file NAMES.";
}

std::string HeaderText(const std::string& reportName) {
  std::string out;
  const int bannerCells = platform::TextCells(ui::BannerText);
  out.append(static_cast<size_t>(std::max(1, (113 - bannerCells) / 2)), ' ');
  out += ui::BannerText;
  out += kLineEnd;
  out += kLineEnd;
  const platform::LocalTime now = platform::LocalNow();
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

// One row; a path wider than its column is written whole and shifts the rest.
void AppendRow(std::string& out, scan::Offset file) {
  const size_t start = out.size();
  out += scan::FileFullPath(file);
  if (out.size() - start < kPathColumns) out.append(kPathColumns - (out.size() - start), ' ');
  const uint16_t date = scan::FileDosDate(file);
  const uint16_t time = scan::FileDosTime(file);
  char dateText[32];
  std::snprintf(dateText, sizeof dateText, "%2d-%02d-%4d", (date >> 5) & 0x0F, date & 0x1F,
                (date >> 9) + 1980);
  AppendFormat(out, "%-13s%02d:%02d:%02d   % 10lld   % 5lld\r\n", dateText, time >> 11,
               (time >> 5) & 0x3F, (time & 0x1F) * 2, static_cast<long long>(scan::FileSize(file)),
               static_cast<long long>(scan::FileGroup(file)));
}

}  // namespace

bool WriteReportHeader(const ReportSink& sink, const std::string& reportName) {
  return sink(HeaderText(reportName));
}

bool WriteReportRows(const ReportSink& sink) {
  std::string chunk;
  chunk.reserve(kChunkBytes + 512);
  for (uint32_t line = 0; line < scan::DuplicateCount; ++line) {
    AppendRow(chunk, scan::ListedFile(line));
    if (chunk.size() >= kChunkBytes) {
      if (!sink(chunk)) return false;
      chunk.clear();
    }
  }
  return chunk.empty() || sink(chunk);
}

void WriteReportHeader(std::string& out, const std::string& reportName) {
  out += HeaderText(reportName);
}

void WriteReportRows(std::string& out) {
  WriteReportRows([&out](std::string_view piece) {
    out += piece;
    return true;
  });
}

}  // namespace report
