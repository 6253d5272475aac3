#pragma once
// The built-in debug fonts, 256 glyph records each indexed by ISO 8859-1
// code: our own 8 by 13 and 9 by 15 designs. The tables are generated at
// build time from the glyph texts under data/debugfonts by the debug-font
// generator (tools/debugfont); codes 128 to 159 hold empty records and are
// no part of either font.

#include "GuiTextRaster.h"

namespace qor::gfx::debugfont {

extern const textraster::TBitmapCharRec gLetters8By13[textraster::kCodes];
extern const textraster::TBitmapCharRec gLetters9By15[textraster::kCodes];

} // namespace qor::gfx::debugfont
