#include "ui/exit_screen.h"

#include <string>

#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"

namespace ui {

void PrintBanner() {
  // The banner's format text " ZUK v%d.%d " is 12 characters: centred from column 35.
  const std::string format = " ZUK v%d.%d ";
  int column = (80 - static_cast<int>(format.size())) / 2 + 1;
  int at = console::StdOutColumn();
  if (at != 1) {
    console::StdOut("\n");
    at = 1;
  }
  console::StdOut(std::string(column - at, ' '));
  console::StdOut(" ZUK v1.50 ", 0x1F);
}

void GiveBackScreen() {
  console::WinRestoreScreen();
  PrintBanner();
  console::StdOut("\n\n");
}

}  // namespace ui
