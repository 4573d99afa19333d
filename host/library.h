#pragma once
// A shared library loaded at run time, for a dependency only an option needs:
// linked at start-up it would be mapped into every run, also those under a
// tight address-space limit that never use it.
#include <string>

namespace host {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library by its file name (searched as the dynamic loader does);
  // false with the loader's reason when it cannot be had.
  bool Open(const char* file, std::string& why);
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of an exported function or object; nullptr when absent.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace host
