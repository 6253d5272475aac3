#pragma once
// The key words of the text widgets' "align", "valign" and "effect"
// properties as the numbers the text generator and the widgets use. Every
// unknown word has a fixed answer, so a misspelt layout still draws.
#include "gui/base/TextTypes.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

// "left" 0, "right" 2, anything else (such as "center") 1.
ETextAlignment StrIdToTextAlignment(const vyn::HashString<vyn::CHStrMgrNS>& id);
// "middle" 1, "bottom" 2, anything else (such as "top") 0.
unsigned StrIdToVerticalAlignment(const vyn::HashString<vyn::CHStrMgrNS>& id);
// "none" 0, "stroke" 1, "strong" 2, "bigstroke" 5, "shadow" 6, anything
// else 0.
ETextEffect StrIdToTextEffect(const vyn::HashString<vyn::CHStrMgrNS>& id);

} // namespace qor::gui
