#include <array>
#include <string>

#include "console/keyboard.h"

namespace console {

namespace {

constexpr uint16_t ScanOf(uint16_t key) { return static_cast<uint16_t>(key >> 8); }

// BIOS scan codes of the keys the terminal can send: those the program names
// come from its key table, the others are known only to the decoder.
enum Scan : uint16_t {
  kF1 = ScanOf(key::kF1),
  kHome = ScanOf(key::kHome),
  kUp = ScanOf(key::kUp),
  kPgUp = ScanOf(key::kPgUp),
  kLeft = ScanOf(key::kLeft),
  kCenter = 0x4C,
  kRight = ScanOf(key::kRight),
  kEnd = ScanOf(key::kEnd),
  kDown = ScanOf(key::kDown),
  kPgDn = ScanOf(key::kPgDn),
  kIns = 0x52,
  kDel = 0x53,
  kShiftF1 = 0x54,
  kCtrlF1 = 0x5E,
  kAltF1 = 0x68,
  kCtrlLeft = ScanOf(key::kCtrlLeft),
  kCtrlRight = ScanOf(key::kCtrlRight),
  kCtrlEnd = 0x75,
  kCtrlPgDn = ScanOf(key::kCtrlPgDn),
  kCtrlHome = ScanOf(key::kCtrlHome),
  kCtrlPgUp = ScanOf(key::kCtrlPgUp),
  kF11 = 0x85,
  kF12 = 0x86,
  kCtrlUp = 0x8D,
  kCtrlDown = 0x91,
  kCtrlIns = 0x92,
  kCtrlDel = 0x93,
  kShiftTab = 0x0F,
  kCtrlAt = 0x03,
};

constexpr uint16_t Key(uint16_t scan) { return static_cast<uint16_t>(scan << 8); }

// A character the terminal gives that the PC keyboard has no code for (any
// non-ASCII character): a code above 127 that every prompt refuses, and that is
// not 0, which stands for Ctrl-Break.
constexpr uint16_t kForeignChar = 0x00FF;
// Decoded but not a key the program knows: dropped.
constexpr int kNone = -1;
// The start of a sequence too long to be a key: the rest of it is dropped too.
constexpr int kOverlong = -2;

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

Modifiers FromParam(int m) {
  if (m < 2) return {};
  const int bits = m - 1;
  return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

enum class Nav { Home, Up, PgUp, Left, Center, Right, End, Down, PgDn, Ins, Del };

int NavKey(Nav nav, Modifiers m) {
  struct Codes {
    uint16_t plain, ctrl, alt;
  };
  static constexpr std::array<Codes, 11> kCodes = {{
      {kHome, kCtrlHome, 0x97},
      {kUp, kCtrlUp, 0x98},
      {kPgUp, kCtrlPgUp, 0x99},
      {kLeft, kCtrlLeft, 0x9B},
      {kCenter, 0x8F, 0},
      {kRight, kCtrlRight, 0x9D},
      {kEnd, kCtrlEnd, 0x9F},
      {kDown, kCtrlDown, 0xA0},
      {kPgDn, kCtrlPgDn, 0xA1},
      {kIns, kCtrlIns, 0xA2},
      {kDel, kCtrlDel, 0xA3},
  }};
  const Codes& c = kCodes[static_cast<int>(nav)];
  const uint16_t scan = m.ctrl ? c.ctrl : m.alt ? c.alt : c.plain;
  return scan == 0 ? kNone : Key(scan);
}

// Function key n (1..12) with modifiers.
int FunctionKey(int n, Modifiers m) {
  if (n < 1 || n > 12) return kNone;
  if (n > 10) {
    if (m.shift || m.alt || m.ctrl) return kNone;
    return Key(n == 11 ? kF11 : kF12);
  }
  const int base = m.ctrl ? kCtrlF1 : m.alt ? kAltF1 : m.shift ? kShiftF1 : kF1;
  return Key(static_cast<uint16_t>(base + n - 1));
}

// Alt with a letter or digit, as the PC keyboard reports it (scan code only).
int AltKey(unsigned char c) {
  static constexpr char kRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int i = 0; i < static_cast<int>(sizeof kRows) - 1; ++i) {
    if (kRows[i] != '\0' && static_cast<unsigned char>(kRows[i]) == c)
      return Key(static_cast<uint16_t>(0x10 + i));
  }
  if (c >= '1' && c <= '9') return Key(static_cast<uint16_t>(0x78 + c - '1'));
  if (c == '0') return Key(0x81);
  return kNone;
}

// "ESC [ n ~" and the rxvt forms "n ^" (Ctrl), "n $" (Shift), "n @" (Ctrl-Shift).
int TildeKey(int n, Modifiers m) {
  switch (n) {
    case 1:
    case 7:
      return NavKey(Nav::Home, m);
    case 2:
      return NavKey(Nav::Ins, m);
    case 3:
      return NavKey(Nav::Del, m);
    case 4:
    case 8:
      return NavKey(Nav::End, m);
    case 5:
      return NavKey(Nav::PgUp, m);
    case 6:
      return NavKey(Nav::PgDn, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, m);
    case 23:
    case 24:
      return FunctionKey(n - 12, m);
    default:
      return kNone;
  }
}

// The final letter of CSI and SS3 sequences: arrows, Home, End, F1-F4, keypad.
int LetterKey(char final, Modifiers m) {
  switch (final) {
    case 'A':
      return NavKey(Nav::Up, m);
    case 'B':
      return NavKey(Nav::Down, m);
    case 'C':
      return NavKey(Nav::Right, m);
    case 'D':
      return NavKey(Nav::Left, m);
    case 'E':
    case 'G':
      return NavKey(Nav::Center, m);
    case 'H':
      return NavKey(Nav::Home, m);
    case 'F':
      return NavKey(Nav::End, m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1, m);
    case 'Z':
      return Key(kShiftTab);
    default:
      return kNone;
  }
}

int ControlKey(unsigned char c) {
  if (c == '\r' || c == '\n') return 13;
  if (c == 0) return Key(kCtrlAt);  // Ctrl-@; a key that reads as 0 is Ctrl-Break
  return c;
}

// Outcome of looking at the bytes at the front of the buffer.
struct Step {
  size_t length;  // bytes used; 0 = the bytes so far may still grow into a key
  int key;        // kNone: the bytes make no key and are dropped
};

Step Csi(std::string_view s, bool final) {
  // s starts with ESC '['. The Linux console sends F1-F5 as ESC [ [ A..E.
  if (s.size() >= 3 && s[2] == '[') {
    if (s.size() < 4) return {final ? s.size() : 0, kNone};
    const char c = s[3];
    return {4, c >= 'A' && c <= 'E' ? FunctionKey(c - 'A' + 1, {}) : kNone};
  }
  std::array<int, 4> params{};
  int count = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      if (count < 4) params[count] = std::min(params[count] * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      ++count;
    } else if (c >= 0x3C && c <= 0x3F) {
      // private parameter prefixes such as '<' of mouse reports
    } else if (c == '~' || c == '^' || c == '$' || c == '@') {
      Modifiers m = FromParam(count >= 1 ? params[1] : 0);
      if (c == '^' || c == '@') m.ctrl = true;
      if (c == '$' || c == '@') m.shift = true;
      return {i + 1, TildeKey(params[0], m)};
    } else if (c >= 0x40 && c <= 0x7E) {
      return {i + 1, LetterKey(static_cast<char>(c), FromParam(count >= 1 ? params[1] : 0))};
    } else if (c < 0x20 || c >= 0x7F) {
      return {i, kNone};  // broken off: drop what came so far
    }
  }
  return {final ? s.size() : 0, kNone};
}

Step Ss3(std::string_view s, bool final) {
  // s starts with ESC 'O'; some terminals put a modifier digit before the letter.
  int modifier = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      modifier = std::min(modifier * 10 + (c - '0'), 9999);  // a long digit run cannot overflow
      continue;
    }
    const Modifiers m = FromParam(modifier);
    if (c == 'c') return {i + 1, NavKey(Nav::Right, {false, false, true})};  // rxvt Ctrl-Right
    if (c == 'd') return {i + 1, NavKey(Nav::Left, {false, false, true})};
    if (c == 'M') return {i + 1, 13};  // keypad Enter
    if (c >= 'j' && c <= 'y') return {i + 1, "*+,-./0123456789"[c - 'j']};
    if (c >= 0x40 && c <= 0x7E) return {i + 1, LetterKey(static_cast<char>(c), m)};
    return {i, kNone};
  }
  return {final ? s.size() : 0, kNone};
}

// No key sequence is longer; a longer one is noise and is dropped as it stands.
constexpr size_t kLongestSequence = 32;

Step Escape(std::string_view s, bool final) {
  if (s.size() > kLongestSequence) {
    const Step step = Escape(s.substr(0, kLongestSequence), final);
    return step.length == 0 ? Step{kLongestSequence, kOverlong} : step;
  }
  if (s.size() == 1) return {final ? 1u : 0u, final ? 27 : kNone};
  const auto next = static_cast<unsigned char>(s[1]);
  if (next == '[') return Csi(s, final);
  if (next == 'O') return Ss3(s, final);
  if (next == 0x1B) return {1, 27};
  if (next >= 0x20 && next < 0x7F) return {2, AltKey(next)};
  if (next >= 0x80) return {1, kNone};  // ESC before a non-ASCII character: Alt of it
  return {2, kNone};                    // Alt with a control key
}

size_t Utf8Length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

Step NonAscii(std::string_view s, bool final) {
  const size_t want = Utf8Length(static_cast<unsigned char>(s[0]));
  size_t have = 1;
  while (have < want && have < s.size() && (static_cast<unsigned char>(s[have]) & 0xC0) == 0x80) {
    ++have;
  }
  if (have < want && have == s.size() && !final) return {0, kNone};
  return {have, kForeignChar};
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  Decode(false);
}

std::optional<uint16_t> KeyDecoder::Next() {
  if (readyPos_ >= ready_.size()) return std::nullopt;
  const uint16_t key = ready_[readyPos_++];
  if (readyPos_ == ready_.size()) {
    ready_.clear();
    readyPos_ = 0;
  }
  return key;
}

bool KeyDecoder::Pending() const { return !buffer_.empty(); }

void KeyDecoder::Flush() { Decode(true); }

void KeyDecoder::Decode(bool final) {
  size_t pos = 0;
  while (pos < buffer_.size()) {
    const std::string_view rest(buffer_.data() + pos, buffer_.size() - pos);
    const auto c = static_cast<unsigned char>(rest[0]);
    Step step{1, kNone};
    if (skipping_ && c >= 0x20 && c <= 0x7E) {
      skipping_ = c < 0x40;  // parameter bytes go on, a final byte ends the sequence
      pos += 1;
      continue;
    }
    skipping_ = false;
    if (c == 0x1B) {
      step = Escape(rest, final);
    } else if (c >= 0x80) {
      step = NonAscii(rest, final);
    } else if (c == 0x7F || c == 0x08) {
      step = {1, 8};
    } else if (c == '\n' && afterCr_) {
      step = {1, kNone};  // CR LF from a file or pipe is one Enter
    } else if (c < 0x20) {
      step = {1, ControlKey(c)};
    } else {
      step = {1, c};
    }
    if (step.length == 0) break;
    afterCr_ = c == '\r';
    if (step.key == kOverlong) skipping_ = true;
    if (step.key >= 0) ready_.push_back(static_cast<uint16_t>(step.key));
    pos += step.length;
  }
  buffer_.erase(0, pos);
}

}  // namespace console
