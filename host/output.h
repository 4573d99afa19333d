#pragma once
// The report file, written so that a failure leaves the old one as it was.
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// A report written safely: to a temporary file beside the target that replaces
// it on Commit (keeping the old file's owner, group and mode), or appended with
// the old length kept for a rollback. An existing file with other hard links, in a
// directory that takes no new file, or whose owner cannot be kept is rewritten in
// place instead, with a copy of its old bytes kept aside (in TMPDIR or in memory)
// that is written back when the rewrite fails. A symbolic link is never written
// through.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // not committed: the temporary goes, an append is rolled back
  // A link is refused. Error: a text such as "cannot create a file in /dir:
  // Permission denied".
  bool Open(const std::string& hostPath, bool append, std::string& error);
  bool Write(std::string_view bytes);  // false after any write error
  bool Commit(std::string& error);     // flush, sync, rename or keep the append
  // An append to a file that already held bytes.
  bool AppendsToData() const { return append_ && oldLength_ > 0; }

 private:
  int fd_ = -1;
  bool append_ = false;
  bool failed_ = false;
  bool created_ = false;  // an append that made the file: removed on rollback
  bool inPlace_ = false;  // the target itself is being rewritten
  bool touched_ = false;  // a write reached the target rewritten in place
  int saved_ = -1;        // the old bytes of a target rewritten in place
  uint64_t oldLength_ = 0;
  // The target's directory while a temporary is made there; temp_ is a name in it.
  int dirFd_ = -1;
  std::string target_, temp_, error_;
  std::string pending_;
  size_t unsynced_ = 0;  // bytes written since the disk was last asked to take them
  bool Flush();
  bool OpenTemporary(std::string& error);
  bool OpenAppend(std::string& error);
  bool OpenInPlace(std::string& error);
  // Takes an opened target (fd < 0: the open failed): a regular file, or refused.
  bool TakeTarget(int fd, int writeFlags, const std::string& what, std::string& error);
  bool SaveOldBytes(std::string& error);
  // Puts the old bytes back through `fd`; on failure keeps them in a file of
  // their own and says where in error_.
  void RestoreOldBytes(int fd);
  bool Fail(const std::string& what, int err);
  void Rollback();
};

}  // namespace host
