#pragma once
// The text styles shared by the text layout, the text generator and the
// widgets that choose them by key text.

namespace qor::gui {

enum ETextAlignment : int {
    eTextAlignLeft = 0,
    eTextAlignCenter = 1,
    eTextAlignRight = 2,
};

enum ETextEffect : int {
    eTextEffectNone = 0,
    eTextEffectStroke = 1, // stroke in the outline colour; margin 2
    eTextEffectStrong = 2,
    eTextEffectBlur = 3,      // stroke in the outline colour, then blurred
    eTextEffectGlow = 4,      // as blur, with the sharp text kept on top
    eTextEffectBigStroke = 5, // stroke in black, then a tail downwards; margin 3
    eTextEffectShadow = 6,    // shadow in the outline colour; margin 2
};

// Empty border a text keeps around itself for its effect.
constexpr int TextEffectMargin(int effect)
{
    return effect == eTextEffectStroke || effect == eTextEffectShadow ? 2 : effect == eTextEffectBigStroke ? 3 : 0;
}

} // namespace qor::gui
