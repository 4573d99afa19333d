#pragma once
// The main screen's windows, colours and fixed texts.
#include <string>

#include "ui/status_panel.h"  // the panel's fields, written only there

namespace ui {

// Window handles, created once by BuildMainScreen.
extern int MessageLine;
extern int HelpWindow;
extern int MainWindow;
extern int ListWindow;
extern int ErrorBox;
extern int ProgressWindow;
extern int ReportFileWindow;

extern std::string BannerText;  // " MERIDOX - V1.50" once formatted
extern int HelpLineCount;

void BuildMainScreen();
void ResetScreenState();

}  // namespace ui
