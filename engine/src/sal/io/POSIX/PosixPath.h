#pragma once
// Turning engine ids into POSIX path texts.

#include "vyn/io/FileId.h"

namespace qor::vyn::io::posix {

// Bytes of a path text buffer: the longest full text plus its terminator.
constexpr unsigned int kPathBuffer = 2048;

// Rewrites `path` in place so that every component missing under its exact
// name takes the letter case of an entry of its folder that matches it
// ignoring ASCII case. Stops at the first component that matches nothing
// (the rest stays as given). True when the whole path names something.
bool ResolveNoCase(char* path);

// The full text of `id` (or of `folder`) in `out` (kPathBuffer bytes), its
// letter case resolved. False when it does not fit; `out` is then empty.
bool FullText(const CFileId& id, char* out);
bool FullText(const CPath& folder, char* out);

} // namespace qor::vyn::io::posix
