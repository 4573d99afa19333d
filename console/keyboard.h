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

namespace console {

// Every key the program names, in the form GetKey gives: a key with a character
// is its character code, one without is its scan code x 256.
namespace key {
constexpr uint16_t kCtrlC = 3, kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32;
constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00,
                   kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300, kF10 = 0x4400;
constexpr uint16_t kHome = 0x4700, kUp = 0x4800, kPgUp = 0x4900, kLeft = 0x4B00, kRight = 0x4D00,
                   kEnd = 0x4F00, kDown = 0x5000, kPgDn = 0x5100;
constexpr uint16_t kCtrlLeft = 0x7300, kCtrlRight = 0x7400, kCtrlPgDn = 0x7600, kCtrlHome = 0x7700,
                   kCtrlPgUp = 0x8400;
}  // namespace key

// A keystroke as GetKey gives it: the character alone, or scan x 256 (the BIOS
// form with the character byte dropped when there is one).
constexpr uint16_t CommandKey(uint16_t bios) {
  return (bios & 0x00FF) != 0 ? static_cast<uint16_t>(bios & 0x00FF) : bios;
}
// The form ReadKey gives (the dialogs and the viewer): the character, or
// 0xFF00 | scan code for a key without one.
constexpr int DialogKey(uint16_t bios) {
  const uint16_t key = CommandKey(bios);
  return (key & 0x00FF) != 0 ? key : 0xFF00 | (key >> 8);
}

// The same table in the ReadKey form.
namespace dialog_key {
constexpr int kBackspace = key::kBackspace, kEnter = key::kEnter, kEsc = key::kEsc,
              kSpace = key::kSpace;
constexpr int kF1 = DialogKey(key::kF1), kHome = DialogKey(key::kHome), kUp = DialogKey(key::kUp),
              kPgUp = DialogKey(key::kPgUp), kLeft = DialogKey(key::kLeft),
              kRight = DialogKey(key::kRight), kEnd = DialogKey(key::kEnd),
              kDown = DialogKey(key::kDown), kPgDn = DialogKey(key::kPgDn),
              kCtrlLeft = DialogKey(key::kCtrlLeft), kCtrlRight = DialogKey(key::kCtrlRight),
              kCtrlPgDn = DialogKey(key::kCtrlPgDn), kCtrlHome = DialogKey(key::kCtrlHome),
              kCtrlPgUp = DialogKey(key::kCtrlPgUp);
}  // namespace dialog_key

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

}  // namespace console
