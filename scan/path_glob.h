#pragma once
// Listed files matched by their host path against a glob typed on the screen.
#include <string>
#include <unordered_map>
#include <utility>

#include "scan/tables.h"

namespace scan {

// Matches the whole host path of a file ("/srv/photos/a.jpg", as the machine
// reports write it) against a glob as --exclude reads it: fnmatch(3) without
// flags, so "*" and "?" also match "/". Each directory's path is built once.
class HostPathGlob {
 public:
  explicit HostPathGlob(std::string glob) : glob_(std::move(glob)) {}
  bool Matches(Offset file);

 private:
  std::string glob_;
  std::unordered_map<Offset, std::string> directories_;  // host path ending in "/"
};

}  // namespace scan
