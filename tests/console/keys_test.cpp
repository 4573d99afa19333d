/*
 * Checks how raw terminal bytes become 16-bit key codes, first in the decoder alone and then
 * through the console's reading calls. The decoder tests feed bytes straight in and need no
 * console. The two fixtures drive input state shared by the whole process, so each resets it
 * before and after a test: one supplies keys from memory or a pipe, the other types on a
 * pseudo-terminal put in place of descriptors 0 and 1. Where input runs out, the reading call is
 * expected to throw the program's exit with code 3 and a message naming what was awaited.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process.h"
#include "console/process_testing.h"

namespace {

// Feeds the bytes in one piece, then flushes, because a trailing lone Esc is held back until the
// decoder is told nothing follows. The loop stops when Next has no key to give, not when a key's
// value is zero.
std::vector<uint16_t> Decode(std::string_view bytes) {
  console::KeyDecoder decoder;
  decoder.Feed(bytes);
  decoder.Flush();
  std::vector<uint16_t> keys;
  while (auto key = decoder.Next()) keys.push_back(*key);
  return keys;
}

using Keys = std::vector<uint16_t>;

TEST(KeyDecoder, RealTerminalSequences) {
  struct Case {
    std::string bytes;
    Keys keys;
  };
  // Keys without a character carry their code in the high byte and zero in the low one, so "ESC [
  // 1 5 ~" gives 0x3F00, while plain keys are just their character value. Two spellings matter
  // here: "\xC3\xA9" and "a" are separate literals because a hex escape would swallow the a as
  // another digit, and the zero byte is built with a length because a plain literal would end at
  // it and give an empty string.
  const std::vector<Case> cases = {
      // xterm
      {"\x1bOP", {0x3B00}},
      {"\x1bOS", {0x3E00}},
      {"\x1b[15~", {0x3F00}},
      {"\x1b[17~", {0x4000}},
      {"\x1b[21~", {0x4400}},
      {"\x1b[A", {0x4800}},
      {"\x1bOB", {0x5000}},
      {"\x1b[D", {0x4B00}},
      {"\x1bOC", {0x4D00}},
      {"\x1b[H", {0x4700}},
      {"\x1b[F", {0x4F00}},
      {"\x1bOH", {0x4700}},
      {"\x1bOF", {0x4F00}},
      {"\x1b[5~", {0x4900}},
      {"\x1b[6~", {0x5100}},
      {"\x1b[2~", {0x5200}},
      {"\x1b[3~", {0x5300}},
      {"\x1b[1;5D", {0x7300}},
      {"\x1b[1;5C", {0x7400}},
      {"\x1b[1;5H", {0x7700}},
      {"\x1b[1;5F", {0x7500}},
      {"\x1b[5;5~", {0x8400}},
      {"\x1b[6;5~", {0x7600}},
      {"\x1b[1;2A", {0x4800}},  // Shift-Up is Up
      // tmux and screen (TERM=screen, tmux-256color), rxvt
      {"\x1b[1~", {0x4700}},
      {"\x1b[4~", {0x4F00}},
      {"\x1b[7~", {0x4700}},
      {"\x1b[8~", {0x4F00}},
      {"\x1b[11~", {0x3B00}},
      {"\x1b[14~", {0x3E00}},
      {"\x1bOd", {0x7300}},
      {"\x1bOc", {0x7400}},
      {"\x1b[5^", {0x8400}},
      {"\x1b[6^", {0x7600}},
      {"\x1b[7^", {0x7700}},
      // Linux console
      {"\x1b[[A", {0x3B00}},
      {"\x1b[[E", {0x3F00}},
      // plain keys
      {"\r", {13}},
      {"\n", {13}},
      {"\r\n", {13}},
      {"\r\r", {13, 13}},
      {"\x7f", {8}},
      {"\x08", {8}},
      {"\t", {9}},
      {"\x01", {1}},
      {"\x03", {3}},
      {"\x13\x11\x1a\x1c", {19, 17, 26, 28}},
      {"\x1b", {27}},
      {"\x1b\x1b[A", {27, 0x4800}},
      {"aZ ~", {'a', 'Z', ' ', '~'}},
      {std::string(1, '\0'), {0x0300}},  // Ctrl-@ never reads as 0 (Ctrl-Break)
      {"\xC3\xA9"
       "a",
       {0xFF, 'a'}},
      {"\xE4\xB8\xAD", {0xFF}},
      {"\xFF", {0xFF}},
      {"\x1bx", {0x2D00}},  // Alt-X
      // unknown sequences vanish whole
      {"\x1b[" + std::string(5000, '1') + "~z", {'z'}},  // overlong: dropped to its end
      // broken off: nothing, and the key after it arrives whole
      {"\x1b[", {}},
      {"\x1bO", {}},
      {"\x1b[\x1b[20~", {0x4300}},
      {"\x1b[1;\x1bOP", {0x3B00}},
      {"\x1b[99~a", {'a'}},
      {"\x1b[200~b", {'b'}},
      {"\x1b[I\x1b[O", {}},
      {"\x1b[<0;3;4Mc", {'c'}},
  };
  for (const Case& c : cases) {
    // PrintToString escapes control bytes, so a failing case does not send raw sequences to the
    // terminal running the tests.
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, SequenceSplitAcrossFeedsAndLoneEscOnlyAfterFlush) {
  console::KeyDecoder decoder;
  decoder.Feed("\x1b[");
  EXPECT_TRUE(decoder.Pending());
  EXPECT_FALSE(decoder.Next());
  decoder.Feed("1;5");
  EXPECT_FALSE(decoder.Next());
  // The D completes "ESC [ 1 ; 5 D" from three feeds and gives 0x7300. The q follows at once, but
  // the final Esc stays pending until Flush.
  decoder.Feed("Dq\x1b");
  EXPECT_EQ(decoder.Next(), 0x7300);
  EXPECT_EQ(decoder.Next(), 'q');
  EXPECT_FALSE(decoder.Next()) << "an Esc may still begin a sequence";
  EXPECT_TRUE(decoder.Pending());
  decoder.Flush();
  EXPECT_EQ(decoder.Next(), 27);
  EXPECT_FALSE(decoder.Pending());
  // Two bytes of a three-byte character yield nothing yet. The third completes it, and the whole
  // character counts as one 0xFF, not one for each byte.
  decoder.Feed("\xE4\xB8");
  EXPECT_FALSE(decoder.Next());
  decoder.Feed("\xAD");
  EXPECT_EQ(decoder.Next(), 0xFF);
}

class MemoryInput : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ConsoleStart(false);
    console::ResetInput();
    // Needed for EndOfInput, which reads the exit message back from the captured error text.
    console::CaptureOutput(true);
  }
  void TearDown() override {
    console::ResetInput();
    console::CaptureOutput(false);
  }
  // The exit code and message when the keys run out.
  static std::pair<int, std::string> EndOfInput(const char* waitingFor) {
    try {
      console::ReadBiosKey(waitingFor);
    } catch (const console::ProgramExit& exit) {
      return {exit.code, console::TakeCapturedStdErr()};
    }
    // Reached only if a key was still delivered. No test expects -1, so the comparison then fails.
    return {-1, ""};
  }
};

TEST_F(MemoryInput, ScriptThenBytesThenExitThree) {
  std::vector<size_t> seen;
  console::SetKeyWaitHook([&](size_t left) { seen.push_back(left); });
  console::SetScriptedKeys({0x3F00, 'x'});
  console::SetScriptedInputBytes(
      "\x1b[B"
      "W\n"
      "\x1b");
  // False although two scripted keys are queued: a script does not count as type-ahead.
  EXPECT_FALSE(console::KeyWaiting());
  EXPECT_EQ(console::ReadBiosKey("a key"), 0x3F00);
  EXPECT_EQ(console::ScriptedKeysLeft(), 1u);
  EXPECT_EQ(console::ReadBiosKey("a key"), 'x');
  // The hook gets the number of scripted keys left before the read takes one, hence 2 and then 1.
  EXPECT_EQ(seen, (std::vector<size_t>{2, 1}));
  // With the script used up, reading moves on to the bytes, where "ESC [ B" decodes to 0x5000.
  EXPECT_EQ(console::ReadBiosKey("a key"), 0x5000);
  EXPECT_EQ(console::ReadPlainKey("the answer"), 'W');
  EXPECT_EQ(console::ReadBiosKey("a key"), 13);
  EXPECT_EQ(console::ReadBiosKey("a key"), 27) << "a lone Esc at the end of input is Esc";
  EXPECT_EQ(EndOfInput("the answer to the question"),
            (std::pair<int, std::string>{3,
                                         "zuk: input ended while waiting for the answer to "
                                         "the question\n"}));
}

TEST_F(MemoryInput, UsedUpScriptMeansInputEnded) {
  // An empty script is still a script, one that has already ended, so the first read exits.
  console::SetScriptedKeys({});
  EXPECT_EQ(EndOfInput("a key").first, 3);
}

TEST_F(MemoryInput, StandardInputIsDecodedAndItsEndIsExitThree) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes =
      "\x1bOP"
      "y\r\n"
      "\x1b";
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // With the write end closed the reader sees end of file after the last byte. Left open, the
  // fifth read would block forever.
  close(fds[1]);
  const int savedStdin = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  std::vector<uint16_t> keys;
  // Four keys come out of seven bytes: "ESC O P" is one, y is one, CR LF counts as a single 13,
  // and the last Esc is settled by the end of the input.
  for (int i = 0; i < 4; ++i) keys.push_back(console::ReadBiosKey("a key"));
  const auto end = EndOfInput("the command");
  // Standard input goes back before the checks, so a failed expectation cannot leave later tests
  // reading from the pipe.
  dup2(savedStdin, 0);
  close(savedStdin);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x3B00, 'y', 13, 27}));
  EXPECT_EQ(end.first, 3);
  EXPECT_EQ(end.second, "zuk: input ended while waiting for the command\n");
}

// The program's own standard input and output on a pseudo-terminal, as in a real
// session; the keys are typed on the master side.
class TerminalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    // The slave side can be opened only after grantpt and unlockpt.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // The real descriptors must be duplicated before dup2 replaces them, or TearDown would have
    // nothing to put back.
    savedIn_ = dup(0);
    savedOut_ = dup(1);
    dup2(slave, 0);
    dup2(slave, 1);
    close(slave);
    console::ResetInput();
    console::ConsoleStart(true);
  }
  void TearDown() override {
    // Stops the console while descriptors 0 and 1 are still the pseudo-terminal it was started on.
    // The real ones return afterwards.
    console::ConsoleStop();
    console::ResetInput();
    dup2(savedIn_, 0);
    dup2(savedOut_, 1);
    close(savedIn_);
    close(savedOut_);
    close(master_);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    usleep(100000);  // the bytes reach the program's side
  }
  int master_ = -1, savedIn_ = -1, savedOut_ = -1;
};

// A broken-off "ESC [" is no key waiting: the loop that drops type-ahead would
// otherwise block on it and take the user's next key with it.
TEST_F(TerminalInput, BrokenOffSequenceIsNoKeyAndTheNextKeyArrivesWhole) {
  Type("\x1b[");
  EXPECT_FALSE(console::KeyWaiting());
  // The new Esc abandons the unfinished "ESC [" and starts afresh, so the whole sequence reads as
  // 0x4300.
  Type("\x1b[20~");
  ASSERT_TRUE(console::KeyWaiting());
  EXPECT_EQ(console::ReadBiosKey("a key"), 0x4300);
  Type("\x1bO");
  EXPECT_FALSE(console::KeyWaiting());
  // Were the earlier "ESC O" still held, this x would be taken as its last byte and lost. Arriving
  // as a plain x shows that the prefix is gone.
  Type("x");
  ASSERT_TRUE(console::KeyWaiting());
  EXPECT_EQ(console::ReadBiosKey("a key"), 'x');
}

}  // namespace
