/*
 * Turns help text stored as plain source strings into the rows a help window can show. Five
 * tables, one here and four from the included headers, are joined by a list of spans whose order
 * is the reading order. HelpText walks that list and passes each source string through BuildLine,
 * which handles heading marks and single-byte glyph codes; HelpLineCount walks the same list but
 * only adds up sizes, so the two agree on the number of rows. HelpKeyLine stands apart from the
 * tables and builds its one line directly. The data is constant and nothing is cached, so the
 * functions can be called in any order.
 */
#include "ui/help_text.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "ui/help_folder_text.h"
#include "ui/help_options_text.h"
#include "ui/help_reclaim_text.h"
#include "ui/help_select_text.h"

namespace ui {

namespace {

// Cells across which a section heading is centred. It governs nothing else here: body lines are
// neither wrapped nor cut to it, so the strings in the tables have to be broken by hand to a
// length that suits the window. Changing the value moves the headings and leaves the body text
// where it is.
constexpr int kHelpWidth = 76;

// The help as written: a line starting with "#" is a section heading, shown
// centred; bytes below 0x20 and from 0x80 up are code page 437 glyphs.
constexpr std::string_view kHelpSource[] = {
    "#INTRODUCTION",
    "",
    "ZUK finds all the duplicate files on your hard disk or disks.  It walks",
    "every directory of the drives you select, remembers every file whose name",
    "fits the scan mask, and then looks for duplicates by one of two methods:",
    "",
    "  1. Name mode.",
    "     The names of all files are compared.  Files with matching names are",
    "     grouped, and each group is added to the duplicate window at the right",
    "     of the main screen.  Names must be equal exactly, capital and small",
    "     letters included.",
    "",
    "  2. Alias mode.",
    "     The contents of all files are compared; the file names are",
    "     essentially ignored.  Files of different sizes are never compared.",
    "     Files whose contents are identical, byte for byte, are grouped.",
    "     Since every file that shares its size with another must be read,",
    "     such a scan can take a long time on a large disk.",
    "",
    "A file-name mask can be given exactly as for the DOS dir command, for",
    "example *.* for every file or READ*.* for the files whose names begin",
    "with READ.  Several drives can be scanned in one pass.  When the scan is",
    "done, the list of duplicates can be scrolled, and any of its files can",
    "be compared with another, viewed, tagged, deleted or written to a list",
    "file together with the rest of the list.",
    "",
    "Drives.  ZUK names the places it scans with the drive letters C: to Z:.",
    "Unless told otherwise, C: is the root file system \"/\" and D: onwards are",
    "the other mounted file systems, in the order of the mount table; pseudo",
    "file systems such as proc or sysfs are never drives.  With the option",
    "--subst X: DIR (see the options below) a letter stands for a directory",
    "of your choice instead, and then only the substituted drives exist.",
    "Paths are shown in DOS form: C:\\home\\ann\\IMG_0001.JPG.  A scan never",
    "follows a symbolic link and stays on the drive's own file system (a",
    "substituted drive: everything below its directory).  A directory reached",
    "twice, through two drives or a bind mount, is scanned only once, so no",
    "file is ever listed twice under two paths.",
    "",
    "Names and sizes.  File names may be of any length and are shown exactly",
    "as they are on disk.  Where a name, a path or a number is too wide for",
    "its field on the screen, it is cut and the mark ~ shows where, and large",
    "sizes are shown in K, M, G or T units.  The list file written with F9",
    "always holds the full paths and the exact sizes in bytes.",
    "",
    "",
    "#ZUK COMMAND-LINE OPTIONS",
    "",
    "The options set the operating parameters of ZUK.  Every one of them can",
    "also be set with the command keys once ZUK is running.  Options may be",
    "written in capital or small letters; when an option is given twice, the",
    "first one counts.",
    "",
    "Usage: ZUK [options]",
    "",
    "Options are:",
    "",
    "  /d=  - Drive letter list.  Defaults to the current drive (the drive",
    "         holding the directory ZUK was started in).",
    "         Example : zuk /d=cd",
    "",
    "  /m=  - Scan mode, name or alias.  Defaults to name.",
    "         Example : zuk /d=cd /m=alias",
    "",
    "  /f=  - File-name mask.  Defaults to *.*",
    "         Example : zuk /d=cd /m=alias /f=read*.*",
    "",
    "  /l=  - Output (list) file name.  Without it ZUK stays in the program",
    "         after the scan.  With it ZUK scans the disk or disks, writes",
    "         the list to that file and returns to the shell by itself.",
    "         Example : zuk /d=cd /m=alias /f=read*.* /l=dupes.dup",
    "",
    "  --subst X: DIR",
    "       - Makes drive X: (C: to Z:) stand for the directory DIR, as the",
    "         DOS SUBST command does.  It may be given several times; once it",
    "         is given, only the substituted drives exist, and the current",
    "         drive is the one holding the directory ZUK was started in (or",
    "         the lowest letter).",
    "         Example : zuk --subst C: /home/ann --subst D: /srv/backup /d=cd",
    "",
    "  --overwrite, --append",
    "       - With /l=, the answer W or A for a list file that exists",
    "         already, given in advance (for cron).",
    "",
    "  -h, --help - Shows the usage screen, the host options and the exit",
    "         codes, then exits.",
    "",
    "Unattended runs.  With /l= ZUK does the whole job without a key being",
    "pressed: it scans, writes the list and ends.  If the list file exists",
    "already, ZUK asks once, before it starts, whether to append to it (A)",
    "or write over it (W).  Such a run needs no terminal at all, so it can be",
    "started from cron or a script; the answer to that question is then read",
    "from standard input (echo W | zuk /d=c /l=dupes.txt), or given in",
    "advance with --overwrite or --append.  A run that goes well prints",
    "nothing; each problem is one line on standard error, and ends the run.",
    "When no duplicates are found, no list file is written (an old one",
    "stays), except with --overwrite or --append: then the list is written",
    "with no files in it, and nothing is printed.  Esc pressed during an",
    "unattended scan stops it and leaves you in the program.",
    "",
    "File names are shown in capital letters, but on disk each part of a",
    "name is the existing name spelled that way, else the one existing name",
    "that differs only in case; a new file gets the case you typed.  A name",
    "without a drive or directory goes into the directory ZUK was started",
    "in; \"X:\\...\" counts from the root of drive X:, \"\\...\" from the root",
    "of the current drive, and \"/...\" is a path of the host, which may be",
    "as long as the host allows (the name field then shows its end).  A",
    "list is never written through a symbolic link.",
    "",
    "Exit codes:  0  normal end; an unattended run wrote its list, or found",
    "                nothing to list",
    "             1  an error on the command line (the argument is named)",
    "             2  ZUK could not start on the current drive",
    "             3  a key was needed but the input had ended (a question in",
    "                a run without a terminal and without an answer)",
    "             4  the list file was refused, or could not be written",
    "             5  unattended: no drive selected, or one not available",
    "             6  unattended: too little memory to finish the scan",
    "",
    "",
    "#ZUK COMMAND KEYS",
    "",
    "F1 - This help window.",
    "     Shows this text.  PgUp and PgDn turn a page, Home and End go to the",
    "     first and last page, and the \x18 and \x19 arrow keys move one line.",
    "     Esc returns to the list.  The help always opens at its first line.",
    "",
    "F2 - Selection of the drive(s) to process.",
    "     Opens a box with the drives C: to Z: that are there, with their",
    "     sizes.  Move the bar with the \x18 and \x19 keys and press the Space",
    "     bar to switch the drive under it between Yes (it is scanned) and",
    "     No.  Enter closes the box; Esc closes it too, but drives switched",
    "     meanwhile stay switched.  Enter, or switching any drive, makes ZUK",
    "     forget the current list: the next F5 scans the drives again.",
    "",
    "F3 - Select scan mask",
    "     Opens a box with the file-name mask (up to 12 characters).  Enter",
    "     keeps the mask shown; typing replaces it from the first character,",
    "     and Backspace takes back characters typed.  Letters are taken as",
    "     capitals.  A mask holds letters, digits, the wildcards * and ?, one",
    "     dot, and the characters ! # $ % & ' ( ) - @ ^ _ ` { } ~ ; other keys",
    "     beep.  A mask that is not valid beeps and the old one is shown",
    "     again.  F1 in the box explains the mask, Esc leaves it unchanged.",
    "     Whatever the outcome, ZUK forgets the current list and the next F5",
    "     scans again.  On this system the mask matches names of any length",
    "     in capital or small letters; a part of the mask that ends in * also",
    "     matches a longer rest of the name (A*.* finds Abstract_notes.txt,",
    "     *.JP* finds photo.jpeg), and a name with several dots is split at",
    "     its last dot.",
    "",
    "F4 - Toggle scan mode ( Alias/Name ).",
    "     Switches between NAME and ALIAS mode; the Mode field shows which.",
    "     The files found by the last scan are kept, so the next F5 groups",
    "     the same files again by the other method without reading the disks.",
    "",
    "F5 - Begin processing.",
    "     Scans the selected drives, then finds the duplicates.  The disks",
    "     are read again only when needed: at the first F5, after F2 or F3,",
    "     or after an aborted pass.  While the list from the previous scan",
    "     still exists, F5 does not rescan but only groups the files again.",
    "     A progress window shows a bar and the time remaining.  The time",
    "     remaining is an estimate and is less exact than the progress bar.",
    "     Esc aborts the processing; the duplicates are then found among the",
    "     files scanned up to the abort (Esc while the files are being sorted",
    "     leaves an empty list), and the next F5 scans again.",
    "",
    "F6 & F7 - Comparing the contents of two files.",
    "     F6 marks the file under the cursor bar (F6 on the marked file",
    "     removes the mark).  Move the bar to another file and press F7: the",
    "     file under the cursor bar is compared with the marked one, byte for",
    "     byte, and the answer appears on the message line.  The mark stays,",
    "     so the marked file can be compared with several others in turn.",
    "",
    "F8 - Deleting a file.",
    "     When files are tagged, F8 first offers to delete all tagged files;",
    "     answer Y or y to delete them.  Otherwise it offers to delete the",
    "     file under the cursor bar, again only on Y or y.  Write-protected",
    "     files (files you may not write) are not deleted.  Before it deletes",
    "     a file, ZUK checks that it is still the very file the scan found,",
    "     unchanged in size and time; if not, it is left alone and \"File has",
    "     changed since the scan\" is shown.  A file that loses its last",
    "     duplicate leaves the list, but it stays on the disk.",
    "",
    "F9 - Printing the list of duplicates.",
    "     Writes the whole list to a file: ZUK asks for a drive, path and",
    "     file name, or Enter uses the default file ZUKLIST.LOG in the",
    "     directory ZUK was started in.  An existing file can be appended to",
    "     (A), written over (W) or the name re-entered (R).  Esc cancels",
    "     before writing starts; once started, the writing runs to its end.",
    "     The file holds every listed file's full path, date, time, size",
    "     and group number.",
    "",
    "F10 - Viewing a file.",
    "     Shows the file under the cursor bar in a read-only viewer that",
    "     takes over the screen.  F1 inside the viewer lists the viewer's",
    "     keys; Esc returns to the list.",
    "",
    "T/t - Toggle file tag.",
    "     Tags the file under the cursor bar, or untags it: the mark \xAE",
    "     appears or disappears at the right side of the list.  Tagged",
    "     files are deleted together with F8.",
    "",
    "U/u - Untag all files.",
    "     Removes all tags.",
    "",
    "^C-Z - Examine disk statistics.",
    "     Ctrl-C to Ctrl-Z switch the statistics fields of the status display",
    "     to that drive (Ctrl-C for C:, Ctrl-D for D:, and so on).",
    "",
    "Esc - Exit and return to DOS.",
    "     Esc at the command prompt ends ZUK and returns to the shell; all",
    "     tables and the list are lost.  Nothing is kept between runs.",
    "",
    "",
    "#THE STATUS DISPLAY",
    "",
    "  Path        - Where the scan currently is. Where the file is.",
    "  Directories - Total directories scanned.",
    "  Files       - Total files scanned.",
    "  Duplicates  - Total duplicate files found.",
    "",
    "  Disk        - Current drive being displayed.",
    "  Mode        - Current scan mode ( Alias/Name ).",
    "  Mask        - Current scan mask.",
    "",
    "  Disk total  - Total bytes on current drive.",
    "  Disk free   - Total free bytes on current drive.",
    "  Disk dups   - Total bytes in duplicate files on current drive.",
    "         of   - Total duplicate bytes found on scanned drive(s).",
    "",
    "Every listed file counts in the duplicate bytes, including the copy you",
    "would keep.  Figures too wide for their field are shown in K, M, G or T",
    "units.",
    "",
    "",
    "#WHATS NEXT ?",
    "",
    "These enhancements are under consideration:",
    "",
    "  1. Processing archive files of several formats.",
    "  2. Expanded memory.",
    "  3. Virtual memory.",
    "  4. Direct disk scanning.",
    "  5. An on-line file comparison.",
    "  6. System history maintenance.",
    "",
    "",
    "#DISCLAIMER",
    "",
    "This software is provided \"as is\", without warranty of any kind, express",
    "or implied, including but not limited to the warranties of",
    "merchantability and fitness for a particular purpose.  In no event shall",
    "the authors be liable for any damages whatsoever, including the loss of",
    "data, arising out of the use of or the inability to use this software,",
    "even if they have been advised of the possibility of such damages.",
    "Deleted files cannot be brought back: look before you press Y.",
};

// Converts one source string into one display row. A heading first gets its left margin, then
// heading and body text share the same byte loop, so glyph codes work in both. The margin is
// worked out while one byte still stands for one cell; after conversion a glyph can take several
// bytes, and the length of the result no longer tells its width on the screen.
std::string BuildLine(std::string_view source) {
  std::string line;
  // The empty test has to come first, because front() on an empty view is undefined and the tables
  // hold many empty strings as blank rows. Such a string skips both the heading branch and the
  // loop and comes out as an empty row. Only a "#" in the very first byte marks a heading: the one
  // in the F3 list of mask characters stands further in and is shown as text. A body line
  // therefore cannot begin with a visible "#" unless a blank precedes it.
  if (!source.empty() && source.front() == '#') {
    // Drops the mark before the length is taken and before the loop runs. Done later,
    // "#INTRODUCTION" would count as 13 bytes and get a margin of 31 instead of 32, and the mark
    // itself would be shown. The view is a by-value copy, so the constant table keeps its "#".
    source.remove_prefix(1);
    // Half of the free cells go to the left and nothing is added on the right. "INTRODUCTION" has
    // 12 bytes, so (76 - 12) / 2 gives 32 blanks; with an odd remainder the division rounds down
    // and the heading stands half a cell to the left. A heading must fit in kHelpWidth: the
    // subtraction is done in int, and a negative result would become a huge count when passed to
    // assign, which then throws.
    line.assign((kHelpWidth - static_cast<int>(source.size())) / 2, ' ');
  }
  // Appends after whatever the heading branch left in the row, either the margin or nothing.
  // Leading blanks in body lines are copied like other characters, which is what keeps the
  // indentation of the option and key descriptions.
  for (char c : source) {
    // Plain char may be signed, and then the tag mark's byte 0xAE would read as -82 and not as
    // 174. The conversion gives the range 0 to 255 that the comparisons below and the glyph lookup
    // count on.
    const auto code = static_cast<unsigned char>(c);
    // Splits bytes into glyph codes and plain ASCII. The arrow 0x18 is 24, below 32, and the tag
    // mark 0xAE is 174, at least 128, so both are looked up; "A" is 65 and is copied unchanged.
    // Control codes count as glyphs too, so a tab or newline in a table would be looked up as a
    // picture and would not act as spacing or a line break. Each table entry therefore stays a
    // single row.
    if (code < 0x20 || code >= 0x80)
      line += console::Cp437(code);
    else
      line += c;
  }
  return line;
}

// The help's parts in the order the window shows them.
constexpr std::array<std::span<const std::string_view>, 5> kHelpParts = {
    kHelpSource, kReclaimHelpSource, kFolderHelpSource, kSelectHelpSource, kOptionsHelpSource};

}  // namespace

// Builds a fresh vector on each call and hands it to the caller, who can keep or change it without
// affecting a later call. Row n of the result comes from the nth source string counted across all
// parts, blank rows and headings included.
std::vector<std::string> HelpText() {
  std::vector<std::string> lines;
  // Takes the room for all rows at once, so the vector does not have to grow and move its strings
  // while it is filled. The count comes from the same spans as the loop below; if the two ever
  // differed, the rows would still be right and only the saving would be lost.
  lines.reserve(static_cast<size_t>(HelpLineCount()));
  // Parts follow each other with no separator added, so a blank row between two of them has to be
  // an entry in one of the tables. To add a part, put its table into kHelpParts and raise the
  // array's size of 5: a sixth entry without that does not compile, while a size set too high
  // leaves an empty span that adds no rows.
  for (const std::span<const std::string_view> part : kHelpParts)
    for (std::string_view source : part) lines.push_back(BuildLine(source));
  return lines;
}

// Gives the number of rows without building a single string, so it is cheap enough to call just
// for sizing. This works because BuildLine makes exactly one row from each source string, never
// splitting, joining or dropping any; a change to that rule has to be made here as well.
int HelpLineCount() {
  size_t count = 0;
  for (const std::span<const std::string_view> part : kHelpParts) count += part.size();
  // The sum is kept in size_t to match the spans and narrowed once at the end, which holds as long
  // as the total fits in an int.
  return static_cast<int>(count);
}

// The arrows are looked up at run time from codes 0x18 and 0x19, the same ones the F1 section
// uses, so the title and the text show the same glyphs. The string is returned without centring or
// padding. With each arrow taking one cell it covers 22 + 1 + 5 + 1 + 25 = 54 cells, but its
// size() can be larger, so its width should be measured in cells and not in bytes.
std::string HelpKeyLine() {
  return "[ PGUP-PGDN-HOME-END  " + console::Cp437(0x18) + " and " + console::Cp437(0x19) +
         "       ESC to exit help ]";
}

}  // namespace ui
