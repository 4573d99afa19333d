/*
 * Wraps one dlopen handle that is closed with its object, so addresses from Symbol must not be
 * used after that.
 */
#include "host/library.h"

#include <dlfcn.h>

namespace host {

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool SharedLibrary::Open(const char* file, std::string& why) {
  if (handle_ != nullptr) return true;
  handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror clears its message when read, so it is called once.
    const char* error = dlerror();
    why = error != nullptr ? error : "cannot be loaded";
    return false;
  }
  return true;
}

void* SharedLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace host
