#pragma once
// The platform libraries' files: whole files read with a bound and written
// atomically (a temporary beside the file, then renamed over it), so a
// reader never sees half a file and a failed write leaves the old one.
#include <cstddef>
#include <string>
#include <string_view>

namespace qor::platformlibs {

// False when `path` cannot be opened, is not a regular file or is longer
// than `maxBytes`; `bytes` is then unchanged.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes);
// Writes `bytes` to a temporary beside `path` with permissions `mode` and
// renames it over `path`. False, the old file kept, when any step fails.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);
[[nodiscard]] bool FileExists(const std::string& path);
// Makes `folder` and the folders above it; true when it exists afterwards.
bool MakeFolders(const std::string& folder);
// The save folder followed by `relative` (the save folder ends in '/').
[[nodiscard]] std::string SavePath(std::string_view relative);

} // namespace qor::platformlibs
