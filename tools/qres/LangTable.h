#pragma once
// Language tables from plain text: one entry a line, the key, a tab, and the
// text. Blank lines and lines that start with '#' are skipped. In texts,
// "\n", "\t" and "\\" stand for a line feed, a tab and a backslash; every
// other byte (UTF-8 included) is taken as it is. Keys are ids: not empty,
// no white space, each once (keys are case-insensitive, so "Title" and
// "title" are the same key).
//
// The table document the game reads: { .keys [ <ids> ] .offsets [ <unsigned>
// ... ] .data <binary array of zero-terminated texts> }, texts in the order
// of their first use, a text used twice stored once.
#include <string>
#include <vector>

#include "res/EditRes.h"

namespace qor::tools {

// Reads the table text of `path` into `out` (a fresh editable resource).
// False with one message per fault (file and line) when the text is not a
// table.
bool BuildLanguageTable(const std::string& path, const std::vector<unsigned char>& text, res::EditRes& out);

} // namespace qor::tools
