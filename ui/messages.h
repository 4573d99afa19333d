#pragma once
#include <cstdint>
#include <string_view>

#include "scan/catalog.h"
#include "scan/run_flags.h"

namespace ui {

// What every command that needs list lines says to an empty list.
inline constexpr const char* kEmptyListText = "No duplicate files in list.  Function cancelled.";

void ShowMessage(std::string_view text);
void ShowError(std::string_view text);
// The same, but in an unattended run whose keys are still queued the error ends
// the run with `unattendedCode` instead of taking the next queued key as its
// answer.
void ShowError(const scan::RunFlags& run, std::string_view text, int unattendedCode);
// Next key: queued keys first, then the keyboard. Character code, or scan x 256.
uint16_t GetKey();
// A keystroke waiting on the terminal (type-ahead); queued keys do not count.
int KeyWaiting();
// Takes a waiting keystroke straight from the keyboard, bypassing the queue.
uint16_t ReadKeyboardDirect();
// Viewer and dialog key reader: character code, or 0xFF00 | scan code.
int ReadKey();

}  // namespace ui
