#pragma once
// Pixel modes (gal/base/PixelMode.h) in shader resources: resources hold
// named pixel modes as dictionaries ("pixel-mode blocks"); enumeration values
// are stored as ids whose texts are the graphics ids (gal/galGID.h).

#include "gal/base/PixelMode.h"

namespace qor::res {
class CResLock;
class EditResRef;
} // namespace qor::res

namespace qor::gal {

// Reads a pixel-mode block (a dictionary) into `mode`. Absent keys
// leave their fields as they are; absent stencil keys take the stencil
// defaults. Returns false when the lock is not a dictionary (nothing
// changed), when an enumeration or stencil key holds something that is
// not an id of its enumeration, or when a stencil dictionary fails; the
// fields read before the failure stay changed and the id is not
// recomputed. On success the id is recomputed and true returned.
[[nodiscard]] bool LoadPixelMode(TPixelMode& mode, const res::CResLock& lock);

// Writes `mode` as a pixel-mode block into `ref`, which becomes a
// dictionary. False when ref cannot be made a dictionary or a pair cannot
// be added. Front and back stencil equal in all six fields are written
// once as "StencilMode", otherwise as "StencilFront" and "StencilBack".
[[nodiscard]] bool SavePixelMode(const TPixelMode& mode, res::EditResRef& ref);

// The text of each enumeration value (as stored in resources), null for a
// value outside the enumeration.
const char* GetFunctionName(TPixelMode::EFunction value);
const char* GetBlendModeName(TPixelMode::EBlendMode value);
const char* GetCullFaceName(TPixelMode::ECullFace value);
const char* GetOperationName(TPixelMode::EOperation value);

} // namespace qor::gal
