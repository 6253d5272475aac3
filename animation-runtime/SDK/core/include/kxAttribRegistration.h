// Registers the attribute types this runtime implements under their type ids,
// with the functions the attribute table gives them. Types of later parts of
// the runtime (definition data, clips, state machines, physics) are
// registered by those parts; until then a lookup of them answers null.
#pragma once

namespace KX {

// False when the attribute registry is full.
bool registerAttribDatas();

} // namespace KX
