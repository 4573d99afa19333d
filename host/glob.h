#pragma once
#include <string>

namespace host {

// Whether `text` matches `glob` as fnmatch(3) reads it without flags ("*" and
// "?" also match "/" and a leading "."), case-sensitive. Characters are UTF-8
// whatever the process locale, so a run with a terminal and one without match
// alike; bytes that are not valid UTF-8 match one by one. Safe on any thread.
bool GlobMatches(const std::string& glob, const std::string& text);

}  // namespace host
