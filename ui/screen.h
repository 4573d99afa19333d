#pragma once
// The main screen's windows, colours and fixed texts.
#include <string>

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
// Writes the mode field ("ALIAS" or "NAME ") and the mask field of the panel.
void ShowModeField();
void ShowMaskField();
// Writes a path into the panel's path field (row 0, column 13, 64 cells).
void ShowPathField(std::string_view path);
// The bytes at the end of a path that the field can show: a longer path's end
// of this length shows the same.
extern const size_t kPathFieldBytes;
void ResetScreenState();

}  // namespace ui
