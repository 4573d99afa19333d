
#include "report/listed_facts.h"
#include "report/machine_forms.h"

namespace report::detail {

namespace {

constexpr std::string_view kHeader = "group,path,drive_path,size,mtime,device,inode,links\r\n";

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled; every other byte is written as it is.
void AppendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendRow(std::string& out, const FileFacts& facts) {
  AppendDecimal(out, facts.group);
  out += ',';
  AppendField(out, facts.path);
  out += ',';
  AppendField(out, facts.drivePath);
  out += ',';
  AppendDecimal(out, facts.size);
  out += ',';
  out += facts.mtime;
  out += ',';
  AppendDecimal(out, facts.device);
  out += ',';
  AppendDecimal(out, facts.inode);
  out += ',';
  AppendDecimal(out, facts.links);
  out += "\r\n";
}

}  // namespace

bool WriteCsv(ChunkedSink& out, bool withHeader) {
  if (withHeader) out.Buffer() += kHeader;
  ListedFacts listed;
  FileFacts facts;
  for (uint32_t line = 0; line < scan::DuplicateCount; ++line) {
    listed.Read(line, facts);
    AppendRow(out.Buffer(), facts);
    if (!out.Maybe()) return false;
  }
  return true;
}

}  // namespace report::detail
