/*
 * Exercises the process-level services around the console: the beep log, the disk error flag, the
 * tick counter, adapter detection, captured output and program exit. These keep global state, so
 * the tests set what they depend on first and mostly switch overrides and capture off again at the
 * end.
 */
#include "console/process.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "console/keyboard.h"
#include "console/process_testing.h"
#include "host/system.h"
#include "host/testing.h"
#include "scan/run_flags.h"

namespace {

TEST(Beep, EveryAudibleFrequencyIsLoggedAndLowOnesAreSilent) {
  console::CaptureOutput(true);
  console::ClearBeepLog();
  console::Beep(3000);
  // One below the lowest logged frequency: 49 leaves no entry, while 50 does.
  console::Beep(49);
  console::Beep(50);
  console::Beep(2000);
  EXPECT_EQ(console::BeepLog(), (std::vector<int>{3000, 50, 2000}));
  console::ClearBeepLog();
  EXPECT_TRUE(console::BeepLog().empty());
  console::CaptureOutput(false);
}

TEST(DiskErrors, OnlyDeviceErrorsSetTheFlag) {
  for (int err : {EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE, ENOTCONN, EHOSTDOWN, ETIMEDOUT}) {
    // Cleared for each code, since a flag left set by the previous one would hide a code that
    // fails to set it.
    host::DiskErrorFlag = 0;
    host::NoteHostError(err);
    EXPECT_EQ(host::DiskErrorFlag, 1) << err;
  }
  // The zero stands for no error and must leave the flag clear, just like errors about a path.
  for (int err : {ENOENT, EACCES, ELOOP, ENAMETOOLONG, 0}) {
    host::DiskErrorFlag = 0;
    host::NoteHostError(err);
    EXPECT_EQ(host::DiskErrorFlag, 0) << err;
  }
}

TEST(Ticks, CountFromTheResetAndCanBeFixed) {
  // A negative value turns the fixed count off, so the real counter is measured here. The bound of
  // 1 allows for a tick falling between the two calls.
  host::SetFakeTicks(-1);
  host::ResetTickCount();
  EXPECT_LE(host::TickCount(), 1u);
  host::SetFakeTicks(182);
  EXPECT_EQ(host::TickCount(), 182u);
  host::SetFakeTicks(-1);
}

TEST(Adapter, MonochromeWithoutATerminalUnlessForced) {
  console::ConsoleStart(false);
  EXPECT_EQ(console::DetectVideoAdapter(), 1);
  console::SetForcedAdapter(4);
  EXPECT_EQ(console::DetectVideoAdapter(), 4);
  console::SetForcedAdapter(0);
  console::ConsoleStop();
}

TEST(StdOut, CapturedTextAndTheColumnOfTheNextCharacter) {
  console::CaptureOutput(true);
  EXPECT_EQ(console::StdOutColumn(), 1);
  console::StdOut("Timing system...", 0x07);
  // The column counts from 1: sixteen characters were written, so the next lands in 17.
  EXPECT_EQ(console::StdOutColumn(), 17);
  console::StdOut("\r\n\xE4\xB8\xAD\t");
  // CR LF returns to column 1, the wide character takes two cells and moves to 3, and the tab goes
  // on to the next stop at 9.
  EXPECT_EQ(console::StdOutColumn(), 9);
  console::StdErr("oops\n");
  EXPECT_EQ(console::TakeCapturedStdOut(), "Timing system...\r\n\xE4\xB8\xAD\t");
  EXPECT_EQ(console::TakeCapturedStdErr(), "oops\n");
  // Taking the text also empties the buffer, so a second call returns nothing.
  EXPECT_EQ(console::TakeCapturedStdOut(), "");
  console::CaptureOutput(false);
}

TEST(EndProgram, UnwindsWithTheExitCode) {
  try {
    console::EndProgram(2);
    // Reached only if EndProgram comes back instead of throwing.
    FAIL() << "EndProgram returned";
  } catch (const console::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 2);
  }
}

}  // namespace
