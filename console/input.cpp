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

KeyDecoder decoder;
std::vector<uint16_t> scriptedKeys;
size_t scriptPos = 0;
bool scriptActive = false;
std::string scriptedBytes;
bool bytesActive = false;
bool bytesFed = false;
bool inputEnded = false;
std::function<void(size_t)> keyWaitHook;

[[noreturn]] void InputEnded(const char* waitingFor) {
  ConsoleStop();
  StdErr(std::string("zuk: input ended while waiting for ") +
         (waitingFor != nullptr ? waitingFor : "a key") + "\n");
  EndProgram(3);
}

std::optional<uint16_t> FromScriptedBytes() {
  if (!bytesFed) {
    decoder.Feed(scriptedBytes);
    bytesFed = true;
  }
  if (!decoder.Ready()) decoder.Flush();
  return decoder.Next();
}

// Reads what standard input has; false when it has ended.
bool ReadSome() {
  char buffer[256];
  for (;;) {
    const ssize_t n = read(detail::InputFd(), buffer, sizeof buffer);
    if (n > 0) {
      decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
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
  while (!decoder.Ready()) {
    if (inputEnded) {
      decoder.Flush();
      break;
    }
    struct pollfd fds[2] = {{detail::InputFd(), POLLIN, 0}, {detail::WakeFd(), POLLIN, 0}};
    const nfds_t count = detail::WakeFd() >= 0 ? 2 : 1;
    const int ready = poll(fds, count, decoder.Pending() ? kEscTimeoutMs : -1);
    if (ready < 0 && errno != EINTR) {
      inputEnded = true;
      continue;
    }
    if (count == 2 && ready > 0 && (fds[1].revents & POLLIN)) detail::DrainWake();
    detail::CheckTermination();
    detail::CheckResize();
    if (ready == 0) {
      decoder.Flush();
    } else if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (!ReadSome()) inputEnded = true;
    }
  }
  return decoder.Next();
}

// Reads what standard input has within `timeoutMs`, without blocking beyond it.
void ReadWaiting(int timeoutMs) {
  struct pollfd fd = {detail::InputFd(), POLLIN, 0};
  if (!inputEnded && poll(&fd, 1, timeoutMs) > 0 && (fd.revents & (POLLIN | POLLHUP))) {
    if (!ReadSome()) inputEnded = true;
  }
}

uint16_t ReadKeyFrom(const char* waitingFor) {
  detail::CheckTermination();
  if (scriptActive) {
    if (scriptPos < scriptedKeys.size()) {
      if (keyWaitHook) keyWaitHook(scriptedKeys.size() - scriptPos);
      return scriptedKeys[scriptPos++];
    }
    if (!bytesActive) InputEnded(waitingFor);
  }
  std::optional<uint16_t> key;
  if (bytesActive) {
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
  if (!detail::TerminalInput() || scriptActive || bytesActive) return false;
  PresentMaybe();
  if (decoder.Ready()) return true;
  detail::BeginRawRead();
  ReadWaiting(0);
  // Bytes that may still grow into a key get the rest of the Esc timeout; what is
  // left of them then is decoded as it stands, so a broken-off sequence is never
  // taken for a key waiting (the caller would block on it and take the next key).
  if (!decoder.Ready() && decoder.Pending()) {
    ReadWaiting(kEscTimeoutMs);
    if (!decoder.Ready()) decoder.Flush();
  }
  detail::EndRawRead();
  while (detail::SizeNoticeShown() && decoder.Ready()) {
    decoder.Next();
    detail::TerminalBell();
  }
  return decoder.Ready();
}

// A new script starts afresh: scripted bytes of an earlier one are dropped.
void SetScriptedKeys(std::vector<uint16_t> keys) {
  decoder = KeyDecoder();
  scriptedKeys = std::move(keys);
  scriptPos = 0;
  scriptActive = true;
  scriptedBytes.clear();
  bytesActive = bytesFed = false;
  inputEnded = false;
}

size_t ScriptedKeysLeft() { return scriptActive ? scriptedKeys.size() - scriptPos : 0; }

void SetKeyWaitHook(std::function<void(size_t keysLeft)> hook) { keyWaitHook = std::move(hook); }

void SetScriptedInputBytes(std::string bytes) {
  decoder = KeyDecoder();
  scriptedBytes = std::move(bytes);
  bytesActive = true;
  bytesFed = false;
}

void ResetInput() {
  decoder = KeyDecoder();
  scriptedKeys.clear();
  scriptPos = 0;
  scriptActive = false;
  scriptedBytes.clear();
  bytesActive = bytesFed = false;
  inputEnded = false;
  keyWaitHook = nullptr;
}

}  // namespace console
