// Text folding for the full-text rule: UTF-8 in, UTF-8 out, case and the
// accents of Latin-1 and Latin Extended-A letters removed. Records and
// search words go through the same fold, so a byte comparison of the
// results is the case- and accent-blind comparison users expect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fts {

// The folded form of `text`; always valid UTF-8. A byte that does not start
// a valid UTF-8 sequence is taken as the Latin-1 character of that value
// (0x80-0x9F as their Windows-1252 letters), so single-byte texts fold too.
// Blanks, tabs, line ends and no-break spaces become one blank per run.
std::string foldText(std::string_view text);
// The same into `out` (cleared first), reusing its storage.
void foldInto(std::string_view text, std::string& out);

// Characters in `text`, counted as foldText decodes them.
std::size_t countCharacters(std::string_view text);

// The words of a folded text: runs between blanks, tabs and line ends.
std::vector<std::string> splitWords(std::string_view folded);

// Characters of a folded (valid UTF-8) word.
std::size_t utf8Length(std::string_view folded);

}  // namespace fts
