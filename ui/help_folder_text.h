/*
 * Holds the help text for the folder view as a constant array, one string for each line of the
 * page.
 */
#pragma once
// The help page of the folder view, shown after the page of the reclaiming
// keys, written as they are (see kHelpSource).
#include <string_view>

namespace ui {

// Line breaks and indents are part of the text, so a reworded paragraph has to be wrapped again by
// hand; text under a key's line starts five spaces in. The strings are literals, so the views stay
// valid for the whole run. The opening words about "the pages before" hold only while this page
// follows others. The columns it names, path, files, size and group, are in the order
// FormatFolderLine writes them, and a change there belongs here too.
inline constexpr std::string_view kFolderHelpSource[] = {
    "",
    "",
    "#DUPLICATE FOLDERS",
    "",
    "This key extends ZUK.  Without it ZUK works exactly as",
    "described on the pages before.",
    "",
    "D/d - Duplicate folders.",
    "     After an ALIAS scan, switches the list between the file groups and",
    "     the duplicate folders, and back.  Two folders are duplicates when",
    "     they hold the same files' contents, counting every file below them",
    "     and ignoring names and layout; a folder with a file that has no",
    "     copy is a duplicate of nothing.  Hard links count as one file;",
    "     empty files and empty folders neither stop nor make a match.  Only",
    "     the outermost folders are shown: when A equals B, A's subfolders",
    "     are not listed again.  Each line shows the folder's path, its",
    "     files, their size and the group; the largest groups come first.",
    "",
    "     In this view T tags every file below the folder under the cursor",
    "     bar (T again untags them), U untags all, and K keeps one folder",
    "     per group:  N the one with the newest file, O the one with the",
    "     oldest, F the first listed, and tags the files of the others.",
    "     F8 and L then act on the tagged files as in the file list, with",
    "     the same checks of every file; when every copy of a content is",
    "     tagged, F8 keeps the first listed one.  After F8 the folders it",
    "     emptied are removed (only empty ones).  With --trash a tagged",
    "     folder that holds nothing but its tagged files goes to the trash",
    "     as one entry, to be restored whole.  D again shows the file list",
    "     with the tags.",
};

}  // namespace ui
