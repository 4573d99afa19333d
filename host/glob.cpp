#include "host/glob.h"

#include <fnmatch.h>
#include <locale.h>

#include "host/process.h"

namespace host {

namespace {

locale_t Utf8Characters() {
  return thisProcess.utf8.Get([] { return newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr); });
}

}  // namespace

bool GlobMatches(const std::string& glob, const std::string& text) {
  const locale_t loc = Utf8Characters();
  if (loc == nullptr) return fnmatch(glob.c_str(), text.c_str(), 0) == 0;
  // uselocale changes this thread only: the walk's readers may match at once.
  const locale_t old = uselocale(loc);
  const bool matches = fnmatch(glob.c_str(), text.c_str(), 0) == 0;
  uselocale(old);
  return matches;
}

}  // namespace host
