#pragma once
// Builds a described character into the runtime's stored records: the
// bundle (rig, rig-to-animation maps, event tracks, network and the
// animation-file table, in that order) and one ZNA file per clip. Ids and
// GUIDs derive from names, so a description always gives the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "BundleDesc.h"

namespace qor::tools {

struct TBuiltFile {
    std::string mName;
    std::vector<std::uint8_t> mBytes;
};

// The bundle first ("<name>.bundle"), then the clips.
struct TBuiltCharacter {
    std::vector<TBuiltFile> mFiles;
};

// The object id of a named record of a kind ("rig", "map", "track",
// "network", "anim", "files"): a hash of both, never 0 and below 2^31.
[[nodiscard]] std::uint32_t RecordId(const char* kind, const std::string& name);
// The GUID text of a named record: 8-4-4-4-12 hexadecimal digits.
[[nodiscard]] std::string RecordGuid(const char* kind, const std::string& name);

// Builds and checks the character: the bundle is read back with the
// runtime's reader and every record located in a copy. False with the
// reason (and where known the line) when the description cannot make a
// bundle the runtime takes. Starts and ends the runtime itself.
[[nodiscard]] bool BuildCharacter(const TBundleDesc& desc, TBuiltCharacter& out, TDescError& error);

// One line per record of a bundle: type, object id, GUID, size and whether
// the runtime locates it. False with a reason for bytes that are no bundle.
[[nodiscard]] bool DumpBundle(const std::vector<std::uint8_t>& bundle, std::string& out, std::string& error);

} // namespace qor::tools
