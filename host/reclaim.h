#pragma once
// Reclaiming the space of a duplicate without losing its name: the file replaced
// by a link to the copy that is kept, or moved to the desktop trash. Both reach
// the file through its chain and check it is still the one scanned.
#include <span>
#include <string>

#include "host/files.h"

namespace host {

// True when the open file is still the one the scan saw (checked now, by fstat).
bool OpenFileIsScanned(const File& file, const FileIdentity& expected);

enum class LinkKind { Hard, Clone };
enum class LinkOutcome {
  Linked,
  Changed,          // the target is no longer the file scanned
  KeptChanged,      // the kept copy is no longer the file scanned
  OtherFileSystem,  // the kept copy lies on another file system
  Protected,        // the user cannot write the target
  Unsupported,      // the file system cannot clone
  PutBack,          // a change landed during the swap: the target is back under its name
  Different,        // the kernel found other bytes in a range it was asked to share
  Failed,
};
// Replaces `target` by a hard link to (or a clone of) the open file `kept`: the
// link is made under a temporary name in the target's directory and renamed over
// it, so the name never disappears and a failure leaves the target as it was.
// The caller has compared the bytes; the kept copy is checked against
// `keptExpected` right before the link is made and both files again right
// before the rename. The target's own inode keeps a second temporary name
// until, after the rename, both inodes still show the size and modification
// time compared; else it goes back under its name (PutBack), with whatever was
// written to it.
LinkOutcome ReplaceByLink(const File& kept, const FileIdentity& keptExpected,
                          const HostPath& target, const FileIdentity& expected, LinkKind kind);

// Makes `target` share the blocks of the open file `kept` (FIDEDUPERANGE): the
// kernel locks both files, compares each range itself and shares it only where
// the bytes are equal, so neither file's contents change, and the target keeps
// its inode, name, mode and times. Both files are checked against what the scan
// saw right before the first range and for size and modification time before
// each further one and at the end. Linked when every byte was shared;
// Unsupported where the file system cannot share blocks. A refusal after some
// ranges were shared leaves both files' contents as they were.
LinkOutcome ShareBlocks(const File& kept, const FileIdentity& keptExpected, const HostPath& target,
                        const FileIdentity& expected);

enum class TrashOutcome {
  Trashed,
  Changed,    // no longer the file scanned
  Protected,  // the user cannot write the file
  NoTrash,    // no trash directory can be used on the file's file system
  Failed,
};
// Moves the file into the freedesktop.org trash by rename only: the home trash
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) when it lies on the file's
// file system, else $topdir/.Trash-$uid at the top of the file's file system.
TrashOutcome MoveToTrash(const HostPath& path, const FileIdentity& expected);
// Moves a whole directory into the same trash as one entry (one .trashinfo), when
// it holds nothing but directories and the files `expected`, each still the one
// scanned and writable by the user; Changed when it holds anything else.
TrashOutcome MoveDirectoryToTrash(const HostPath& path, std::span<const FileIdentity> expected);

// The real host path of a listed file: its drive's root and the chain below it.
std::string HostPathText(const HostPath& path);

// Percent-encoding of a path for the Path= line of a .trashinfo file.
std::string TrashInfoPath(const std::string& hostPath);

}  // namespace host
