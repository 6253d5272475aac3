// Key words of the text widgets to numbers.
#include "gui/widgets/TextKeys.h"

#include "gui/guiGID.h"

namespace qor::gui {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

ETextAlignment StrIdToTextAlignment(const HStrNS& id)
{
    if (id == gid_left) return eTextAlignLeft;
    if (id == gid_right) return eTextAlignRight;
    // Centre is the fallback: an id that is neither left nor right, an unknown word for instance,
    // ends here.
    return eTextAlignCenter;
}

unsigned StrIdToVerticalAlignment(const HStrNS& id)
{
    if (id == gid_middle) return 1;
    if (id == gid_bottom) return 2;
    // Only middle and bottom are told apart; any other id reads as 0, with no sign to the caller
    // that the word was unknown.
    return 0;
}

ETextEffect StrIdToTextEffect(const HStrNS& id)
{
    if (id == gid_stroke) return eTextEffectStroke;
    if (id == gid_strong) return eTextEffectStrong;
    if (id == gid_bigstroke) return eTextEffectBigStroke;
    if (id == gid_shadow) return eTextEffectShadow;
    return eTextEffectNone;
}

} // namespace qor::gui
