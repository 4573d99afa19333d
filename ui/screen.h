#pragma once
// The main screen's windows, colours and fixed texts.
#include <string>

#include "scan/catalog.h"
#include "ui/layout.h"
#include "ui/status_panel.h"  // the panel's fields, written only there

namespace ui {

// The main screen's windows and texts.
struct ScreenState {
  // Window handles, created once by BuildMainScreen.
  int MessageLine = 0;
  int HelpWindow = 0;
  int MainWindow = 0;
  int ListWindow = 0;
  int ErrorBox = 0;
  int ProgressWindow = 0;
  int ReportFileWindow = 0;

  std::string BannerText;       // the banner format until BuildMainScreen formats it
  bool BannerFiltered = false;  // the banner row shows the filter's glob
  int HelpLineCount = 0;

  bool Wide = false;        // --wide: the main screen takes the whole terminal
  Layout layout;            // where the parts stand now
  std::string MessageText;  // the message line's text, to centre it again
};
extern ScreenState Screen;

void BuildMainScreen(const scan::Catalog& catalog);
// Wide layout: lays the main screen out for the terminal's size when that
// differs from the layout's (true then); the list window's cells are left to
// the caller, who redraws the list.
bool LayOutScreen();
// Rows the command menu adds in the wide layout for the keys beyond the original.
int ExtraMenuRowCount();
void ResetScreenState();

}  // namespace ui
