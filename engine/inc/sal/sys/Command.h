#pragma once
// Starting other programs.
//
// Nothing here goes through a shell: a program is started directly with an
// argument vector, so no text is ever interpreted (no quoting, expansion,
// redirection or command chaining). A program is named by path; no search
// path is consulted.

#include <cstdint>

#include "dtl/string.h"
#include "vyn/io/FileId.h"
#include "vyn/io/Path.h"

namespace qor::sal {

// Start nothing and return 0 (failure). The debug console's auto-launch calls
// the first form and ignores the result.
int QorCreateProcess(const char* commandLine);
int QorCreateProcess(const char* program, const char* arguments);

// Runs `program` (its full file name, backslashes read as slashes) with
// `count` arguments, each handed over verbatim, with `folder` as its working
// folder (empty path: the caller's), and waits for it to end. Returns its
// exit status, or -1 when it cannot be started (no such program, no such
// folder, a null argument) or did not exit normally. The caller's own working
// folder is never changed.
int ExecuteCommand(const vyn::io::CPath& folder, const vyn::io::CFileId& program, const char* const* arguments,
                   std::uint32_t count);
// The same with `arguments` split at blanks (spaces and tabs) into separate
// arguments; nothing else in the text has a meaning.
int ExecuteCommand(const vyn::io::CPath& folder, const vyn::io::CFileId& program,
                   const dtl::basic_string<char>& arguments);

} // namespace qor::sal
