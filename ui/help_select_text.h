/*
 * Holds the help text for selecting and filtering by a path pattern, one string for each line of
 * the page.
 */
#pragma once
// The help page of selecting and filtering by path, shown after the page of the
// folder view, written as they are (see kHelpSource).
#include <string_view>

namespace ui {

// What the / entry promises is carried out by FilterList and its banner, so a change to the empty
// pattern, Esc or the word FILTER must be made in both places. By the rules given, the sample
// pattern matches /data/old-backup/a/b.txt, as * also takes the slashes, but not /data/old-backup,
// which lacks the second slash. Blank strings are the page's empty lines and separate the two
// keys.
inline constexpr std::string_view kSelectHelpSource[] = {
    "",
    "",
    "#SELECTING BY PATH",
    "",
    "These keys extend ZUK.  Without them ZUK works exactly as",
    "described on the pages before.  Both ask on the message line for a",
    "pattern, matched as --exclude matches it against the whole path of each",
    "file on this system:  * matches any characters, / included, ? any one",
    "character, [abc] one of a set.  Example : */old-backup/*",
    "",
    "S/s - Select by path.",
    "     After the pattern and Enter, asks what to do with the files that",
    "     match:  T tags them, U untags them, and K keeps them: every other",
    "     file of each group that has a matching file is tagged, the",
    "     matching ones never.  Protected files are never tagged, and K",
    "     tags no other name of a file it keeps; like the K key it needs",
    "     a list by contents (ALIAS mode) and leaves groups of empty files",
    "     untagged.  The message line tells how many files in how many",
    "     groups changed, and how many groups now have every copy tagged.",
    "     Esc at either question changes nothing.",
    "",
    "/   - Filter the list.",
    "     Shows only the groups with a file that matches the pattern; the",
    "     banner on the top row says FILTER and the pattern.  Every command",
    "     acts on the groups shown only:  T, U, K, S, L, F8, F9 and D leave",
    "     the others as they are, tags and all.  The counters of the status",
    "     panel stay those of the whole list.  An empty pattern or Esc",
    "     shows every group again; F5, F2 and F3 end the filter too.",
};

}  // namespace ui
