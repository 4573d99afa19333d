#include "platform/host.h"

namespace platform {

OutputFile::~OutputFile() {}
bool OutputFile::Open(const std::string&, bool, std::string&) { return false; }
bool OutputFile::Write(std::string_view) { return false; }
bool OutputFile::Commit(std::string&) { return false; }
bool OutputFile::Flush() { return false; }

}  // namespace platform
