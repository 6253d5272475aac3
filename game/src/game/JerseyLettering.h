#pragma once
// Jersey texts rendered by the GUI's text provider and text generator. The
// provider keeps the font and colour set here, as every other user of it
// sets its own before rendering.
#include "game/JerseyComposer.h"

namespace qor::gui {
class CTextProvider;
}

namespace qor {

class CJerseyLettering final : public IJerseyLettering {
public:
    // `provider` may be null: nothing is rendered then.
    explicit CJerseyLettering(gui::CTextProvider* provider) : mProvider(provider) {}
    [[nodiscard]] bool RenderText(const char* text, std::int32_t font, std::uint32_t color, std::int32_t boxWidth,
                                  std::int32_t boxHeight, TJerseyText& out) override;

private:
    gui::CTextProvider* mProvider;
};

} // namespace qor
