#pragma once
// The open-file limit and the share of it the program's handle pools may hold.
#include <cstddef>
#include <vector>

namespace host {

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
// The report of an unattended run is opened after the scan, whose pools may
// take every handle the host gives: one descriptor is kept for it from the
// start. False when even that one is refused.
bool ReserveReportHandle();
// Gives that descriptor back for the report's own file (nothing when none is
// kept).
void ReleaseReportHandle();
// Grows the process's table of descriptors to hold `handles` at once (at most
// the limit), now: grown later, while other threads run, the kernel waits for
// all of them at each doubling, and every thread that opens a file meanwhile
// waits too. Called before a pool's threads start.
void MakeRoomForHandles(size_t handles);
// True when one more descriptor can be had now (it is closed again).
bool HandleAvailable();
// An unattended run keeps from its start to its end the directories of the
// drives it uses and the descriptor for its report, and needs one more to do
// anything at all: false when the host refuses any of them for want of
// handles (the run could not finish).
bool HoldHandlesForUnattendedRun(const std::vector<int>& drives);

}  // namespace host
