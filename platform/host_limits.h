#pragma once
// The open-file limit and the share of it the program's handle pools may hold.
#include <cstddef>

namespace platform {

// Raises the limit of open files to what the system allows and returns it.
size_t RaiseOpenFileLimit();
// Handles the program's pools of open directories and files may hold together:
// the raised limit less the descriptors open when it is first asked (standard
// streams, inherited ones), the held drive directories, and a margin for the
// terminal, the report and the walk's own handles; at least 4.
size_t HandleBudget();
// The host ran out of file handles (EMFILE for the process, ENFILE for the
// system): nothing is wrong with the file asked for.
bool IsHandleShortage(int err);

}  // namespace platform
