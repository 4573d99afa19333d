#pragma once
// The main screen's windows, colours and fixed texts.
#include <string>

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

  std::string BannerText;  // the banner format until BuildMainScreen formats it
  int HelpLineCount = 0;
};
extern ScreenState Screen;

void BuildMainScreen();
void ResetScreenState();

}  // namespace ui
