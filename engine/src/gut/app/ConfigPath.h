#pragma once
// Where names taken from the configuration or the command line may point.
#include "vyn/io/FileId.h"
#include "vyn/io/Path.h"

namespace qor::app_detail {

// True when `folder` (normal form) stays below the folder it is taken
// relative to: relative, no drive, and no ".." step left over at its front.
bool StaysBelow(const vyn::io::CPath& folder);

// True when `file` can be resolved below its base folder: its folder stays
// below, and its name is not a "." or ".." step.
bool StaysBelow(const vyn::io::CFileId& file);

} // namespace qor::app_detail
