#pragma once
// Many texts rendered into a few shared textures ("pages"), each text a
// rectangle of its page, instead of a texture of its own per text: a table
// of hundreds of cells then makes, fills and later releases a handful of
// textures. A page keeps the generators of its texts, so the back end fills
// it again after a loss of the graphics context, as it does a text's own
// texture. Sprites show the same texels as CTextGen::CreateSprite's: each
// rectangle has a one-texel border that repeats its edge, as a texture of
// its own clamps at its edges, so filtering reads nothing of a neighbour.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "gal/base/Color.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/TextTypes.h"

namespace qor::gui {

class CContext;
class CText;
struct TGameWidgetServices;

// One text to render: as TextSprite takes it.
struct TTextRequest {
    std::string mText;
    unsigned mFont = 0;
    int mWidth = 0;
    int mHeight = 0;
    ETextAlignment mAlignment = eTextAlignLeft;
    ETextEffect mEffect = eTextEffectNone;
    gal::TColor mStroke{0, 0, 0, 0};
    // A layout of the text made in another box (MeasureText's), lent to the
    // rendering: laid out again in this box, it keeps the characters it
    // measured where it can (CText::Reflow). Optional; TextSprites changes
    // it.
    std::shared_ptr<CText> mLaid;
};

// The sprites of `requests`, one for each in order, as TextSprite would give
// them one by one: through the services' sprite source when there is one,
// else through the context's text provider into shared pages (its font and
// stroke colour set back to 0 afterwards). A text that cannot be laid out,
// or whose page cannot be made, gets an empty sprite. A text too large for
// a page gets a texture of its own.
std::vector<gfxGuiSpriteDesc> TextSprites(const TGameWidgetServices* services, CContext* context,
                                          const std::vector<TTextRequest>& requests);

} // namespace qor::gui
