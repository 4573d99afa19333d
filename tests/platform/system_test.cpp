/*
 * Checks the platform's small services: sound, disk-error flag, tick count, adapter choice, output
 * capture and program exit. Nearly all of them keep state for the whole process, so the tests set
 * what they need and then undo forced values and capturing, or later tests would inherit them.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/keyboard.h"
#include "platform/state.h"
#include "platform/system_testing.h"

namespace {

TEST(Beep, EveryAudibleFrequencyIsLoggedAndLowOnesAreSilent) {
  platform::CaptureOutput(true);
  platform::ClearBeepLog();
  platform::Beep(3000);
  // The limit lies between 49 and 50: the lower frequency is not logged, the higher one is.
  platform::Beep(49);
  platform::Beep(50);
  platform::Beep(2000);
  EXPECT_EQ(platform::BeepLog(), (std::vector<int>{3000, 50, 2000}));
  platform::ClearBeepLog();
  EXPECT_TRUE(platform::BeepLog().empty());
  platform::CaptureOutput(false);
}

TEST(DiskErrors, OnlyDeviceErrorsSetTheFlag) {
  for (int err : {EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE, ENOTCONN, EHOSTDOWN, ETIMEDOUT}) {
    // The flag is cleared for each error, so one that fails to set it cannot pass on the strength
    // of the one before.
    platform::Run.DiskErrorFlag = 0;
    platform::NoteHostError(err);
    EXPECT_EQ(platform::Run.DiskErrorFlag, 1) << err;
  }
  for (int err : {ENOENT, EACCES, ELOOP, ENAMETOOLONG, 0}) {
    platform::Run.DiskErrorFlag = 0;
    platform::NoteHostError(err);
    EXPECT_EQ(platform::Run.DiskErrorFlag, 0) << err;
  }
}

TEST(Ticks, CountFromTheResetAndCanBeFixed) {
  // A negative value gives the count back to the real clock.
  platform::SetFakeTicks(-1);
  platform::ResetTickCount();
  // One tick may pass between the reset and the reading, so 1 is allowed as well as 0.
  EXPECT_LE(platform::TickCount(), 1u);
  platform::SetFakeTicks(182);
  EXPECT_EQ(platform::TickCount(), 182u);
  platform::SetFakeTicks(-1);
}

TEST(Adapter, MonochromeWithoutATerminalUnlessForced) {
  platform::ConsoleStart(false);
  EXPECT_EQ(platform::DetectVideoAdapter(), 1);
  platform::SetForcedAdapter(4);
  EXPECT_EQ(platform::DetectVideoAdapter(), 4);
  // The forced value outlives the console, so it is taken back to 0 here.
  platform::SetForcedAdapter(0);
  platform::ConsoleStop();
}

TEST(StdOut, CapturedTextAndTheColumnOfTheNextCharacter) {
  platform::CaptureOutput(true);
  EXPECT_EQ(platform::StdOutColumn(), 1);
  platform::StdOut("Timing system...", 0x07);
  // The text has 16 characters, so the next one goes to column 17, counted from 1.
  EXPECT_EQ(platform::StdOutColumn(), 17);
  // The line end goes back to column 1, the wide character moves on to 3, and the tab goes to the
  // next stop of eight, column 9.
  platform::StdOut("\r\n\xE4\xB8\xAD\t");
  EXPECT_EQ(platform::StdOutColumn(), 9);
  platform::StdErr("oops\n");
  EXPECT_EQ(platform::TakeCapturedStdOut(), "Timing system...\r\n\xE4\xB8\xAD\t");
  EXPECT_EQ(platform::TakeCapturedStdErr(), "oops\n");
  // Taking the text also empties the store.
  EXPECT_EQ(platform::TakeCapturedStdOut(), "");
  platform::CaptureOutput(false);
}

TEST(EndProgram, UnwindsWithTheExitCode) {
  try {
    platform::EndProgram(2);
    FAIL() << "EndProgram returned";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 2);
  }
}

}  // namespace
