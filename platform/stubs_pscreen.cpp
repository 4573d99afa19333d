/*
 * Do-nothing versions of the screen, window, console, keyboard and system functions, for a program
 * that links without a terminal. Writes vanish and queries return fixed values, so nothing written
 * can be read back; the beep log is the exception and does keep its entries. Waiting for a key
 * ends the program through EndProgram, which throws ProgramExit. These share their signatures with
 * the real definitions, so the two sets cannot be linked together.
 */
#include <cstdarg>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/winkit.h"

namespace platform {

// The default cell, a blank in attribute 0x07, wherever it is asked for.
Cell GetScreenCell(int, int) { return {}; }
void PutScreenCell(int, int, char32_t, uint8_t) {}
std::vector<Cell> SaveRect(Rect) { return {}; }
void RestoreRect(Rect, const std::vector<Cell>&) {}
ScreenImage SaveScreen() { return {}; }
void RestoreScreen(const ScreenImage&) {}
std::string ScreenRowText(int) { return {}; }
std::string ScreenText() { return {}; }
void SetCursorPos(int, int) {}
// Both outputs are set, so callers never read uninitialised values.
void GetCursorPos(int& r, int& c) { r = c = 0; }
void SetCursorShape(int, int) {}
void GetCursorShape(int& s, int& e) { s = 6; e = 7; }
void SetCursorVisible(bool) {}
bool CursorVisible() { return false; }
void ClearScreen(uint8_t) {}
char32_t Cp437ToUnicode(uint8_t c) { return c; }
// One raw byte, not UTF-8: codes from 0x80 up do not form a valid sequence by themselves.
std::string Cp437(uint8_t c) { return std::string(1, char(c)); }
std::string Cp437Repeat(uint8_t c, int n) { return std::string(n, char(c)); }
std::vector<Glyph> DecodeText(std::string_view) { return {}; }
// Counts bytes, not cells, so a two-byte UTF-8 letter counts as 2.
int TextCells(std::string_view s) { return int(s.size()); }
// The text comes back at its own length, neither padded nor cut; callers cannot rely on the cell
// count here.
std::string FitText(std::string_view s, int) { return std::string(s); }
std::string FitTextTail(std::string_view s, int) { return std::string(s); }

int WinUnitInit(int, int, int, int) { return 0; }
void WinSetColor(int, uint8_t) {}
uint8_t WinColorAttr(int) { return 0; }
// Each window gets the same number 1, so windows cannot be told apart by it.
int WinCreate(int, int, int, int) { return 1; }
void WinSetPosition(int, int, int) {}
void WinSetViewport(int, int, int, int, int) {}
void WinScrollTo(int, int, int) {}
void WinSetBorder(int, int, std::string_view) {}
void WinSetTitle(int, int, int, int, const std::string&) {}
void WinShow(int, int, int) {}
bool WinVisible(int) { return false; }
void WinPutText(int, int, int, int, std::string_view) {}
void WinPrintf(int, int, int, int, const char*, ...) {}
void WinPutCell(int, int, int, int, char32_t) {}
void WinSetAttrRun(int, int, int, int, std::string_view) {}
void WinClear(int) {}
void WinScrollUp(int, int) {}
void WinScrollDown(int, int) {}
void CursorShow() {}
void CursorHide() {}
void WinRestoreScreen() {}
WinCell WinGetCell(int, int, int) { return {U' ', 0}; }
void WinUnitReset() {}

void ConsoleSetAttr(uint8_t) {}
uint8_t ConsoleAttr() { return 7; }
void ConsoleGotoXY(int, int) {}
void ConsolePuts(std::string_view) {}
void ConsolePutCell(int, int, char32_t, uint8_t) {}

void ConsoleStart(bool) {}
void ConsoleStop() {}
bool HaveTerminal() { return false; }
void PresentScreen(bool) {}
void PresentMaybe() {}
bool KeyWaiting() { return false; }
// No return value is needed, since EndProgram leaves by an exception; the exit code is 3.
uint16_t ReadBiosKey(const char*) { EndProgram(3); }
uint16_t ReadPlainKey(const char*) { EndProgram(3); }
void SetScriptedKeys(std::vector<uint16_t>) {}
size_t ScriptedKeysLeft() { return 0; }
void SetKeyWaitHook(std::function<void(size_t)>) {}
void SetScriptedInputBytes(std::string) {}
void KeyDecoder::Feed(std::string_view) {}
// Bytes fed in are dropped, so a loop that reads until there is no key ends at once.
std::optional<uint16_t> KeyDecoder::Next() { return std::nullopt; }
bool KeyDecoder::Pending() const { return false; }
void KeyDecoder::Flush() {}
void KeyDecoder::Decode(bool) {}

int DiskErrorFlag = 0;
void NoteHostError(int) {}
void InstallBreakHandlers() {}
uint32_t TickCount() { return 0; }
void ResetTickCount() {}
void SetFakeTicks(int64_t) {}
static std::vector<int> beeps;
// Frequencies below 50 are ignored, as in the real Beep, so a test of the log sees the same
// entries: 49 leaves none, 50 leaves one.
void Beep(int f) { if (f >= 50) beeps.push_back(f); }
const std::vector<int>& BeepLog() { return beeps; }
void ClearBeepLog() { beeps.clear(); }
int DetectVideoAdapter() { return 4; }
void SetForcedAdapter(int) {}
void StdOut(std::string_view, int) {}
void StdErr(std::string_view) {}
int StdOutColumn() { return 1; }
void CaptureOutput(bool) {}
std::string TakeCapturedStdOut() { return {}; }
std::string TakeCapturedStdErr() { return {}; }
// Throws without stopping the console first, as there is none to give back; the caller that runs
// the program has to catch ProgramExit.
void EndProgram(int code) { throw ProgramExit{code}; }

}  // namespace platform
