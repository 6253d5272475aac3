#pragma once
// What the package's header, file system and data-file manager share: the
// stack's standard file system, and the cap on reservations made from counts
// read out of a header.

#include "vyn/io/FileSystem.h"

namespace qor::vyn::io::pak {

// Counts read from a header only steer reservations up to this many
// elements: a damaged count must not allocate more than the bytes that
// actually follow it; beyond it storage grows with the records read.
inline constexpr unsigned int kReserveCap = 4096;

inline IStdFilesystem* StdFs(const CFileSystem* stack) { return stack ? stack->mStdFileSystem : nullptr; }

} // namespace qor::vyn::io::pak
