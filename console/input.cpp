// Where keys come from: the test script, scripted bytes, or standard input (the
// terminal in raw mode, or a pipe or file decoded the same way).
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/terminal_detail.h"

namespace console {

namespace {

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int kEscTimeoutMs = 50;

// Where the next key comes from and what is decoded of it: the test script of
// keys or of bytes, else standard input, whose half-read sequences the decoder
// holds.
struct Input {
  KeyDecoder decoder;
  std::vector<uint16_t> scriptedKeys;
  size_t scriptPos = 0;
  bool scriptActive = false;
  std::string scriptedBytes;
  bool bytesActive = false;
  bool bytesFed = false;  // the scripted bytes went into the decoder
  bool ended = false;     // standard input has ended
  std::function<void(size_t)> keyWaitHook;
};

// Standard input is the process's one keyboard; every key reader takes from it.
Input input;

[[noreturn]] void InputEnded(const char* waitingFor) {
  ConsoleStop();
  StdErr(std::string("zuk: input ended while waiting for ") +
         (waitingFor != nullptr ? waitingFor : "a key") + "\n");
  EndProgram(3);
}

std::optional<uint16_t> FromScriptedBytes() {
  if (!input.bytesFed) {
    input.decoder.Feed(input.scriptedBytes);
    input.bytesFed = true;
  }
  if (!input.decoder.Ready()) input.decoder.Flush();
  return input.decoder.Next();
}

// Reads what standard input has; false when it has ended.
bool ReadSome() {
  char buffer[256];
  for (;;) {
    const ssize_t n = read(detail::InputFd(), buffer, sizeof buffer);
    if (n > 0) {
      input.decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      return true;
    }
    if (n < 0 && errno == EINTR) {
      detail::CheckTermination();
      continue;
    }
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

// Waits on standard input (and the signal pipe) until a key is decoded.
std::optional<uint16_t> FromInput() {
  while (!input.decoder.Ready()) {
    if (input.ended) {
      input.decoder.Flush();
      break;
    }
    struct pollfd fds[2] = {{detail::InputFd(), POLLIN, 0}, {detail::WakeFd(), POLLIN, 0}};
    const nfds_t count = detail::WakeFd() >= 0 ? 2 : 1;
    const int ready = poll(fds, count, input.decoder.Pending() ? kEscTimeoutMs : -1);
    if (ready < 0 && errno != EINTR) {
      input.ended = true;
      continue;
    }
    if (count == 2 && ready > 0 && (fds[1].revents & POLLIN)) detail::DrainWake();
    detail::CheckTermination();
    detail::CheckResize();
    if (ready == 0) {
      input.decoder.Flush();
    } else if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (!ReadSome()) input.ended = true;
    }
  }
  return input.decoder.Next();
}

// Reads what standard input has within `timeoutMs`, without blocking beyond it.
void ReadWaiting(int timeoutMs) {
  struct pollfd fd = {detail::InputFd(), POLLIN, 0};
  if (!input.ended && poll(&fd, 1, timeoutMs) > 0 && (fd.revents & (POLLIN | POLLHUP))) {
    if (!ReadSome()) input.ended = true;
  }
}

uint16_t ReadKeyFrom(const char* waitingFor) {
  detail::CheckTermination();
  if (input.scriptActive) {
    if (input.scriptPos < input.scriptedKeys.size()) {
      if (input.keyWaitHook) input.keyWaitHook(input.scriptedKeys.size() - input.scriptPos);
      return input.scriptedKeys[input.scriptPos++];
    }
    if (!input.bytesActive) InputEnded(waitingFor);
  }
  std::optional<uint16_t> key;
  if (input.bytesActive) {
    key = FromScriptedBytes();
  } else {
    detail::BeginRawRead();
    key = FromInput();
    detail::EndRawRead();
  }
  if (!key) InputEnded(waitingFor);
  return *key;
}

}  // namespace

// While the terminal is too small to show the screen, nobody sees what a key
// would act on: each key only rings the bell.
uint16_t ReadBiosKey(const char* waitingFor) {
  PresentScreen();
  for (;;) {
    const uint16_t key = ReadKeyFrom(waitingFor);
    if (!detail::SizeNoticeShown()) return key;
    detail::TerminalBell();
  }
}

uint16_t ReadPlainKey(const char* waitingFor) { return ReadKeyFrom(waitingFor); }

bool KeyWaiting() {
  detail::CheckTermination();
  if (!detail::TerminalInput() || input.scriptActive || input.bytesActive) return false;
  PresentMaybe();
  if (input.decoder.Ready()) return true;
  detail::BeginRawRead();
  ReadWaiting(0);
  // Bytes that may still grow into a key get the rest of the Esc timeout; what is
  // left of them then is decoded as it stands, so a broken-off sequence is never
  // taken for a key waiting (the caller would block on it and take the next key).
  if (!input.decoder.Ready() && input.decoder.Pending()) {
    ReadWaiting(kEscTimeoutMs);
    if (!input.decoder.Ready()) input.decoder.Flush();
  }
  detail::EndRawRead();
  while (detail::SizeNoticeShown() && input.decoder.Ready()) {
    input.decoder.Next();
    detail::TerminalBell();
  }
  return input.decoder.Ready();
}

// A new script starts afresh: scripted bytes of an earlier one are dropped.
void SetScriptedKeys(std::vector<uint16_t> keys) {
  input.decoder = KeyDecoder();
  input.scriptedKeys = std::move(keys);
  input.scriptPos = 0;
  input.scriptActive = true;
  input.scriptedBytes.clear();
  input.bytesActive = input.bytesFed = false;
  input.ended = false;
}

size_t ScriptedKeysLeft() {
  return input.scriptActive ? input.scriptedKeys.size() - input.scriptPos : 0;
}

void SetKeyWaitHook(std::function<void(size_t keysLeft)> hook) {
  input.keyWaitHook = std::move(hook);
}

void SetScriptedInputBytes(std::string bytes) {
  input.decoder = KeyDecoder();
  input.scriptedBytes = std::move(bytes);
  input.bytesActive = true;
  input.bytesFed = false;
}

void ResetInput() {
  input.decoder = KeyDecoder();
  input.scriptedKeys.clear();
  input.scriptPos = 0;
  input.scriptActive = false;
  input.scriptedBytes.clear();
  input.bytesActive = input.bytesFed = false;
  input.ended = false;
  input.keyWaitHook = nullptr;
}

}  // namespace console
