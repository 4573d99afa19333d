#pragma once
// The CSV and JSON writers behind WriteMachineReport.
#include <string>
#include <string_view>

#include "report/report.h"
#include "scan/catalog.h"

namespace report::detail {

// Gathers the output into pieces of bounded size for the sink, so a list of any
// length never needs the whole report in memory.
class ChunkedSink {
 public:
  explicit ChunkedSink(const ReportSink& sink) : sink_(sink) {
    buffer_.reserve(kChunkBytes + 4096);
  }
  std::string& Buffer() { return buffer_; }
  // Hands the buffer on once it is full; false when the sink refused it.
  bool Maybe() { return buffer_.size() < kChunkBytes || Flush(); }
  bool Flush() {
    if (buffer_.empty()) return ok_;
    ok_ = ok_ && sink_(buffer_);
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr size_t kChunkBytes = 64 * 1024;
  const ReportSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

bool WriteCsv(const scan::Catalog& catalog, ChunkedSink& out, bool withHeader);
bool WriteJson(const scan::Catalog& catalog, ChunkedSink& out);

// Decimal digits of a number, as JSON and CSV both write them.
void AppendDecimal(std::string& out, uint64_t value);
// RFC 4648 base64 with padding.
std::string Base64(std::string_view bytes);
// Whether the bytes are valid UTF-8; when not, `repaired` holds them with every
// byte outside a valid sequence replaced by U+FFFD.
bool ValidUtf8(std::string_view bytes, std::string& repaired);

}  // namespace report::detail
