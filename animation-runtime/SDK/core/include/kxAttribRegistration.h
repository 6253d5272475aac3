// Registers every attribute type, 0 to 61, under its type id with the
// functions the attribute table gives it.
#pragma once

namespace KX {

// False when the attribute registry is full.
[[nodiscard]] bool registerAttribDatas();

} // namespace KX
