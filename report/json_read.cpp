/*
 * Turns one line of a JSON Lines file into a ReadReport. ReadJsonReport picks the line and parses
 * it, then Walk checks the document from the top down and fills the result group by group. The
 * helpers throw Bad with a reason, which ReadJsonReport catches and returns as error text with the
 * line number. After a failure the result may be partly filled, so use it only when true came
 * back.
 */
#include "report/json_read.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>

namespace report {
namespace {

using Json = nlohmann::json;

// The line asked for: its text, or false when the file has no such line.
bool PickLine(std::istream& in, uint32_t wanted, std::string& text, uint32_t& number,
              uint32_t& lines) {
  std::string line;
  bool found = false;
  lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    if (wanted == 0 ? line.find_first_not_of(" \t\r") != std::string::npos : lines == wanted) {
      text = line;
      number = lines;
      found = true;
      if (wanted != 0) break;
    }
  }
  return found;
}

// Collects six bits per digit and emits a byte as soon as eight are there. "TWE=" holds 19, 22 and
// 4: after the second digit 12 bits give 'M' and leave 4, after the third 10 bits give 'a' and
// leave 2, which are dropped.
bool DecodeBase64(std::string_view text, std::string& out) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.clear();
  uint32_t bits = 0;
  int count = 0;
  size_t at = 0;
  for (; at < text.size() && text[at] != '='; ++at) {
    const size_t value = kDigits.find(text[at]);
    if (value == std::string_view::npos) return false;
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  // After the first '=' nothing but more of them may follow.
  for (; at < text.size(); ++at)
    if (text[at] != '=') return false;
  return true;
}

// A reason naming what is wrong, thrown while a document is walked.
struct Bad {
  std::string what;
};

// The test comes before the look-up because operator[] on a const object must not be given a
// missing key. The reference points into the parsed document and lives as long as it does.
const Json& Member(const Json& object, const char* key, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) throw Bad{where + " has no \"" + key + "\""};
  return object[key];
}

uint64_t Unsigned(const Json& object, const char* key, const std::string& where) {
  const Json& value = Member(object, key, where);
  // The parser stores whole numbers without a sign as unsigned: 12 passes, while -1, 1.0 and "12"
  // are refused.
  if (!value.is_number_unsigned()) throw Bad{where + ": \"" + key + "\" is not a whole number"};
  return value.get<uint64_t>();
}

ReadFile FileOf(const Json& file, const std::string& where) {
  ReadFile out;
  // path_bytes wins over path when both are there, as base64 can carry name bytes that are not
  // valid UTF-8. An entry that is not an object contains neither and is refused by Member.
  if (file.contains("path_bytes")) {
    const Json& bytes = file["path_bytes"];
    if (!bytes.is_string() || !DecodeBase64(bytes.get<std::string>(), out.path))
      throw Bad{where + ": \"path_bytes\" is not base64"};
  } else {
    const Json& path = Member(file, "path", where);
    if (!path.is_string()) throw Bad{where + ": \"path\" is not a string"};
    out.path = path.get<std::string>();
  }
  if (out.path.empty() || out.path.front() != '/')
    throw Bad{where + ": \"path\" is not an absolute path"};
  out.size = Unsigned(file, "size", where);
  out.device = Unsigned(file, "device", where);
  out.inode = Unsigned(file, "inode", where);
  const uint64_t links = Unsigned(file, "links", where);
  // The range is checked in 64 bits, before the cast could cut the value down.
  if (links == 0 || links > UINT32_MAX) throw Bad{where + ": \"links\" is out of range"};
  out.links = static_cast<uint32_t>(links);
  if (!file.contains("ctime") || !file.contains("mtime_ns"))
    throw Bad{where +
              " has no \"ctime\": the report was written by an older ZUK, and a "
              "review needs the exact times (write it again)"};
  out.ctimeNs = static_cast<int64_t>(Unsigned(file, "ctime", where));
  out.mtimeNs = static_cast<int64_t>(Unsigned(file, "mtime_ns", where));
  return out;
}

void Walk(const Json& doc, ReadReport& out) {
  if (!doc.is_object() || !doc.contains("zuk") || !doc["zuk"].is_string())
    throw Bad{"it is not a report of ZUK's (no \"zuk\" member)"};
  const Json& mode = Member(doc, "mode", "the report");
  // A mode that is not a string equals neither word, so it is refused here too.
  if (mode != "alias" && mode != "name")
    throw Bad{"the report's \"mode\" is neither alias nor name"};
  out.alias = mode == "alias";
  const Json& created = Member(doc, "created", "the report");
  if (!created.is_string()) throw Bad{"the report's \"created\" is not a string"};
  out.created = created.get<std::string>();
  const Json& groups = Member(doc, "groups", "the report");
  if (!groups.is_array()) throw Bad{"the report's \"groups\" is not a list"};
  uint32_t previous = 0;
  for (const Json& group : groups) {
    ReadGroup read;
    const uint64_t number = Unsigned(group, "group", "a group");
    // Numbers must rise but may leave gaps: 1, 2, 5 passes, 1, 3, 3 does not.
    if (number == 0 || number > UINT32_MAX || number <= previous)
      throw Bad{"group " + std::to_string(number) + " is out of order"};
    read.group = previous = static_cast<uint32_t>(number);
    const std::string where = "group " + std::to_string(number);
    const Json& files = Member(group, "files", where);
    if (!files.is_array() || files.size() < 2) throw Bad{where + " does not list two files"};
    for (const Json& file : files) read.files.push_back(FileOf(file, "a file of " + where));
    // Only alias reports require equal sizes; files grouped by name may differ.
    if (out.alias)
      for (const ReadFile& file : read.files)
        if (file.size != read.files.front().size) throw Bad{where + " holds files of two sizes"};
    out.groups.push_back(std::move(read));
  }
}

}  // namespace

bool ReadJsonReport(const std::string& fileName, uint32_t line, ReadReport& out,
                    std::string& error) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  std::string text;
  uint32_t number = 0, lines = 0;
  if (!PickLine(in, line, text, number, lines)) {
    error = line == 0
                ? "holds no report"
                : "has no line " + std::to_string(line) + " (it has " + std::to_string(lines) + ")";
    return false;
  }
  // With false as the third argument a syntax error gives a discarded value instead of an
  // exception.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    error = "line " + std::to_string(number) + " is not valid JSON";
    return false;
  }
  // Clears what an earlier read left, since Walk appends to the groups.
  out = {};
  try {
    Walk(doc, out);
  } catch (const Bad& bad) {
    error = "line " + std::to_string(number) + ": " + bad.what;
    return false;
  } catch (const Json::exception&) {
    error = "line " + std::to_string(number) + " is not a report of ZUK's";
    return false;
  }
  return true;
}

}  // namespace report
