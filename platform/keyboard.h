#pragma once
// Keystrokes in the PC's BIOS form: scan code in the high byte, character code in
// the low byte. Keys with a character carry only the character (scan 0); keys
// without one carry scan x 256 (F1 = 0x3B00, Up = 0x4800, Ctrl-Left = 0x7300).
// A non-ASCII character typed on the terminal has no PC code: it arrives as the
// character code 0xFF, which every prompt refuses (0 would read as Ctrl-Break).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts the screen: on a terminal when standard input and output both are one and
// allowTerminal is set, otherwise in memory only. Safe to call again after stop.
void ConsoleStart(bool allowTerminal = true);
// Gives the terminal back (leaves the alternate screen, restores the modes).
void ConsoleStop();
bool HaveTerminal();
// Why the screen cannot be shown although input and output are a terminal
// (TERM unset or unknown, no cursor addressing); empty otherwise.
std::string TerminalProblem();
// Shows what changed on the terminal now (the presenter also does this itself
// before every key wait and at most 60 times a second otherwise).
void PresentScreen(bool force = false);
// Called often by long phases; cheap. Redraws at most 60 times a second.
void PresentMaybe();

// A keystroke already waiting (type-ahead). Always false without a terminal.
bool KeyWaiting();
// Waits for one keystroke. When no key can come any more (standard input ended,
// or the test script ran out), the program ends with exit code 3 and one line on
// standard error naming `waitingFor`.
uint16_t ReadBiosKey(const char* waitingFor);
// One keystroke before the screen is started (the /l= question): a terminal key
// in raw mode, else decoded from standard input; same end rule as ReadBiosKey.
uint16_t ReadPlainKey(const char* waitingFor);

// Tests: keys handed out before standard input is read; when the script is used
// up, input has ended (unless scripted bytes are set after it). Starts afresh:
// scripted bytes and half-read input of before are dropped.
void SetScriptedKeys(std::vector<uint16_t> keys);
size_t ScriptedKeysLeft();
// Tests: called before each scripted key is handed out, with the number of
// scripted keys still left, the one about to be handed out included (the screen
// is then as the user would see it).
void SetKeyWaitHook(std::function<void(size_t keysLeft)> hook);
// Tests: raw bytes decoded as terminal input instead of standard input. Once
// they are used up, input has ended.
void SetScriptedInputBytes(std::string bytes);
// Tests: drops the scripted keys and bytes, the hook and any half-read input, so
// keys come from standard input again.
void ResetInput();

// Turns terminal input bytes into keystrokes. A lone Esc is told from the start
// of an escape sequence by the caller, who calls Flush() after a short timeout.
class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  // Next complete keystroke, if one is decoded.
  std::optional<uint16_t> Next();
  // True while the bytes held could still be the start of a longer sequence.
  bool Pending() const;
  // True when Next() has a keystroke to give.
  bool Ready() const { return readyPos_ < ready_.size(); }
  // Treat the bytes held as complete (the timeout expired, or input ended).
  void Flush();

 private:
  std::string buffer_;
  std::vector<uint16_t> ready_;
  size_t readyPos_ = 0;
  bool afterCr_ = false;   // the last byte was CR: a LF right after it is dropped
  bool skipping_ = false;  // inside an overlong escape sequence, dropped to its end
  void Decode(bool final);
};

}  // namespace platform
