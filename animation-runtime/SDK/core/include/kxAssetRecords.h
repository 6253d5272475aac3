// Locating and dislocating bundle records by their asset type, for the
// host's bundle reader. Each record is checked against the bytes it may use
// before anything can register it.
#pragma once

#include <cstdint>

namespace KX {

// False for a record that does not hold, and for asset types that carry no
// record this runtime knows (6, 9 and above). A network definition
// needs every node function and attribute type it names registered first.
[[nodiscard]] bool locateAssetRecord(uint32_t assetType, void* record, uint32_t size);
[[nodiscard]] bool dislocateAssetRecord(uint32_t assetType, void* record);

} // namespace KX
