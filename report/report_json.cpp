#include <algorithm>
#include <nlohmann/json.hpp>

#include "console/screen.h"
#include "host/iso_time.h"
#include "report/listed_facts.h"
#include "report/machine_forms.h"
#include "report/report_folders.h"
#include "scan/group_runs.h"
#include "scan/run_flags.h"

namespace report::detail {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kVersion = "1.50";

// The files are written member by member rather than built as values first:
// the library still writes every string, the numbers go straight in.
// Text that needs no escape (valid UTF-8 already checked by the caller, no quote,
// backslash or control character) is what the library would write between its
// quotes, so it goes in without a value being built; anything else is the
// library's to write.
void AppendString(std::string& out, std::string_view text) {
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == '"' || byte == '\\';
  });
  if (!plain) {
    out += Json(std::string(text)).dump();
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// The members of one object, written straight into the text. A host name is
// UTF-8 as it is; otherwise it is given with U+FFFD for the bytes that are not,
// and its exact bytes in base64 follow under the key with "_bytes" added.
struct Members {
  std::string& out;
  std::string& repaired;
  bool first = true;

  void Key(std::string_view key) {
    out += first ? "{\"" : ",\"";
    first = false;
    out += key;
    out += "\":";
  }
  void Name(std::string_view key, std::string_view bytes) {
    Key(key);
    if (ValidUtf8(bytes, repaired)) {
      AppendString(out, bytes);
      return;
    }
    AppendString(out, repaired);
    Key(std::string(key) + "_bytes");
    AppendString(out, Base64(bytes));
  }
  void Text(std::string_view key, std::string_view text) {
    Key(key);
    AppendString(out, text);
  }
  void Number(std::string_view key, uint64_t value) {
    Key(key);
    AppendDecimal(out, value);
  }
};

void AppendFile(std::string& out, const FileFacts& facts, std::string& scratch) {
  Members members{out, scratch};
  VisitFileFields(facts, members);
  // Added after the fields both forms share: the exact times, for a review.
  members.Number("ctime", static_cast<uint64_t>(facts.ctimeNs));
  members.Number("mtime_ns", static_cast<uint64_t>(facts.mtimeNs));
  out += '}';
}

void AppendDrives(const scan::Catalog& catalog, std::string& out) {
  out += "\"drives\":[";
  std::string repaired;
  bool first = true;
  for (int drive : ReportedDrives(catalog)) {
    if (!first) out += ',';
    first = false;
    Members members{out, repaired};
    members.Text("drive", std::string{static_cast<char>('A' + drive), ':'});
    std::string path = DriveRootPath(drive);
    if (path.size() > 1) path.pop_back();  // the directory itself, as --subst named it
    members.Name("path", path);
    out += '}';
  }
  out += ']';
}

void AppendMember(std::string& out, const char* key, const Json& value) {
  out += Json(key).dump();
  out += ':';
  out += value.dump();
}

}  // namespace

// One document on one line. The groups are written one at a time between the
// members before and after them, so the whole list is never one JSON value.
bool WriteJson(const scan::Catalog& catalog, ChunkedSink& out) {
  const bool alias = catalog.Run.ScanMode == scan::ALIAS;
  std::string& text = out.Buffer();
  text += '{';
  AppendMember(text, "zuk", kVersion);
  text += ',';
  AppendMember(text, "mode", alias ? "alias" : "name");
  text += ',';
  AppendMember(text, "created", host::IsoLocalNow());
  text += ',';
  AppendDrives(catalog, text);
  text += ",\"groups\":[";
  ListedFacts listed;
  FileFacts facts;
  std::string scratch;
  for (uint32_t first = 0; first < catalog.Tables.DuplicateCount;) {
    const uint32_t end = scan::GroupRunEnd(catalog.Tables, first);
    if (first > 0) text += ',';
    text += "{\"group\":";
    AppendDecimal(text, scan::FileGroup(catalog.Tables.ListedFile(first)));
    if (alias) {
      text += ",\"size\":";
      AppendDecimal(text, scan::FileSize(catalog.Tables.ListedFile(first)));
    }
    text += ",\"files\":[";
    for (uint32_t line = first; line < end; ++line) {
      listed.Read(catalog, line, facts);
      if (line > first) text += ',';
      AppendFile(text, facts, scratch);
    }
    text += "]}";
    if (!out.Maybe()) return false;
    first = end;
  }
  const Summary summary = Summarise(catalog);
  text += "],";
  if (alias) {
    AppendFolders(catalog.Tables, text);
    text += ',';
  }
  AppendMember(text, "summary",
               Json{{"groups", summary.groups},
                    {"files", summary.files},
                    {"wasted_bytes", summary.wastedBytes}});
  text += "}\n";
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                       uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 0x3F];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v =
        uint32_t(uint8_t(bytes[i])) << 16 | (two ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
    out += kDigits[(v >> 18) & 0x3F];
    out += kDigits[(v >> 12) & 0x3F];
    out += two ? kDigits[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

bool ValidUtf8(std::string_view bytes, std::string& repaired) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) return true;
  bool valid = true;
  repaired.clear();
  for (size_t at = 0; at < bytes.size();) {
    char32_t ch = 0;
    const size_t length = console::DecodeUtf8(bytes, at, ch);
    if (length == 0) {
      if (valid) repaired.assign(bytes.substr(0, at));
      valid = false;
      console::AppendUtf8(repaired, U'\uFFFD');
      ++at;
      continue;
    }
    if (!valid) repaired.append(bytes.substr(at, length));
    at += length;
  }
  return valid;
}

}  // namespace report::detail
