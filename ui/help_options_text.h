/*
 * Holds one page of help as constant data, with one string for each row and empty strings as blank
 * rows. Being inline constexpr, the array can be included from several sources and still be a
 * single object.
 */
#pragma once
// The help page of the host options that choose what is scanned and how the
// report is written, shown after the page on reclaiming space.
#include <string_view>

namespace ui {

// The rows are broken by hand and nothing here wraps them; the longest has 75 characters, a useful
// limit for new text. Option names, the range of 1 to 256 threads and the size units are plain
// words here, so a change to the options themselves has to be repeated in this text. As an example
// of the units, a SIZE of 4K means 4 x 1024 = 4096 bytes.
inline constexpr std::string_view kOptionsHelpSource[] = {
    "",
    "",
    "#MORE OPTIONS",
    "",
    "These options, too, go beyond the original ZUK and are given on the command",
    "line; without them ZUK works exactly as described on the pages before.",
    "",
    "--exclude=GLOB",
    "     Leaves out every entry that matches GLOB (as fnmatch reads it, with",
    "     upper and lower case told apart).  Without a / it is matched against",
    "     each name: a matching directory is not entered.  With one it is",
    "     matched against the path below the drive's root, names joined by /.",
    "     May be given several times.  Example : --exclude=.git",
    "",
    "--min-size=SIZE, --max-size=SIZE",
    "     Leave out files smaller or larger than SIZE: bytes, or a number with",
    "     K, M, G or T (powers of 1024).  --min-size=1 leaves out empty files.",
    "",
    "--report-format=text|csv|json",
    "     The form of the report written by /l= and F9.  text is the report",
    "     described before; csv has one row per file under a header row; json",
    "     writes one line per run for other programs to read.",
    "",
    "--overwrite, --append",
    "     With /l=, the answer W or A to \"already exists\", given in advance,",
    "     so a night's run from cron needs nobody to answer it.",
    "",
    "--jobs=N",
    "     At most N threads (1 to 256) read directories and file contents.",
    "     Use --jobs=1 for a spinning disk or a slow network share.",
    "",
    "--cache[=FILE]",
    "     Keeps the content hashes of ALIAS runs in FILE to tell files apart",
    "     faster on later runs; files that may be equal are still compared",
    "     byte for byte, so the groups are the same as without it.",
    "",
    "--drives",
    "     Lists the drive letters with the directory each stands for, its file",
    "     system, size and free space, and ends.",
    "",
    "NO_COLOR",
    "     When this environment variable is set and not empty, ZUK shows no",
    "     colour at all and looks as on a monochrome display.",
};

}  // namespace ui
