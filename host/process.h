#pragma once
// What the host keeps of its own process, for the host's files; not for use
// outside host/.
#include <locale.h>
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "host/internal.h"

namespace host {

struct Credentials {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // sorted, for a binary search per file
};

// The process the host runs in, as the host's files need to know it. Made on
// first use by whichever thread asks first and fixed from then on: the
// processors it may use and the locale names are matched in. Changed later:
// the user's credentials, read by the first UserCanWrite and again in a forked
// child (which may take another user's identity before it looks at a file);
// the --jobs limit, set by SetJobLimit; the count of link temporaries, one
// more for each name made (the pid beside it in the name keeps two processes
// apart).
struct Process {
  std::once_flag credentialsRead;
  Credentials credentials;
  std::atomic<bool> credentialsStale{false};  // set in a forked child
  Once<unsigned> usableCpus;                  // UsableCpus
  std::atomic<unsigned> jobLimit{0};          // JobLimit: 0 when none was given
  Once<locale_t> utf8;  // C.UTF-8 for GlobMatches; null when the system has none
  std::atomic<unsigned> temporaries{0};
};

extern Process thisProcess;

}  // namespace host
