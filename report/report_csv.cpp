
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

struct RowFields {
  std::string& out;
  void Name(std::string_view, std::string_view bytes) { Text({}, bytes); }
  void Text(std::string_view, std::string_view text) {
    out += ',';
    AppendField(out, text);
  }
  void Number(std::string_view, uint64_t value) {
    out += ',';
    AppendDecimal(out, value);
  }
};

void AppendRow(std::string& out, const FileFacts& facts) {
  AppendDecimal(out, facts.group);
  RowFields fields{out};
  VisitFileFields(facts, fields);
  out += "\r\n";
}

}  // namespace

bool WriteCsv(const scan::Catalog& catalog, ChunkedSink& out, bool withHeader) {
  if (withHeader) out.Buffer() += kHeader;
  ListedFacts listed;
  FileFacts facts;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    listed.Read(catalog, line, facts);
    AppendRow(out.Buffer(), facts);
    if (!out.Maybe()) return false;
  }
  return true;
}

}  // namespace report::detail
