#pragma once
// Fixed text metrics and pictures for the views that lay out sprites:
// every character of a text is 10 wide and a text 20 high; a laid-out text
// breaks at line feeds and between words that would pass the box's width,
// each line 20 high, and the markup U+00AC 'C' d takes no room and switches
// the colour to the text engine's colour d; a picture is
// 40 x 40 unless its file name says otherwise ("_w<W>h<H>" in the name, or
// "missing" for a file without texture). Every sprite shares one texture
// without a device, so it counts as an image.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dtl/refcount.h"
#include "gal/base/TextureBase.h"
#include "gui/GameWidgets.h"
#include "gui/base/CText.h"

namespace qor::guitest {

class CFakeTexture : public gal::CTextureBase {
public:
    CFakeTexture() : CTextureBase(HStr("fake"), nullptr, 0)
    {
        mWidth = 256;
        mHeight = 256;
    }
    bool Init2D(unsigned, unsigned, unsigned, const HStr&, gal::EFilterType, gal::EFilterType, gal::EWrapType,
                gal::EWrapType, const dtl::TBaseStrideIterator*) override
    {
        return false;
    }
    bool InitCUBE(unsigned, unsigned, const HStr&, gal::EFilterType, gal::EFilterType,
                  const dtl::TBaseStrideIterator*) override
    {
        return false;
    }
    bool Init(const res::CResLock&) override { return false; }
};

class CFixedSprites final : public gui::IWidgetSprites {
public:
    static constexpr float kCharWidth = 10.0f;
    static constexpr float kTextHeight = 20.0f;

    CFixedSprites() : mTexture(static_cast<gal::CTextureBase*>(dtl::NewRefCounted<CFakeTexture>())) {}

    gfxGuiSpriteDesc Text(const char* utf8, unsigned font, int, int, gui::ETextAlignment alignment,
                          gui::ETextEffect effect, const gal::TColor&) override
    {
        mTexts.emplace_back(utf8);
        mFonts.push_back(font);
        mAlignments.push_back(alignment);
        mEffects.push_back(effect);
        if (!*utf8) return gfxGuiSpriteDesc();
        return gfxGuiSpriteDesc(mTexture, kCharWidth * static_cast<float>(std::strlen(utf8)), kTextHeight);
    }
    gfxGuiSpriteDesc Picture(const resFileId& file) override
    {
        const std::string name = file.GetFullText();
        if (name.find("missing") != std::string::npos) return gfxGuiSpriteDesc(galTexture(), 0, 0);
        int w = 40;
        int h = 40;
        const std::size_t at = name.find("_w");
        if (at != std::string::npos) std::sscanf(name.c_str() + at, "_w%dh%d", &w, &h);
        return gfxGuiSpriteDesc(mTexture, static_cast<float>(w), static_cast<float>(h));
    }

    bool Layout(const char* utf8, unsigned font, int width, TLayout& out) override
    {
        out = TLayout();
        mLayouts.emplace_back(utf8);
        mFonts.push_back(font);
        out.mLineHeight = static_cast<int>(kTextHeight);
        const std::string text(utf8);
        gal::TColor colour = gui::CText::lColors[0];
        std::size_t lineStart = 0;
        int lineWidth = 0;
        const auto openLine = [&](std::size_t at) {
            TLayout::TLine line;
            line.mTop = static_cast<int>(out.mLines.size()) * static_cast<int>(kTextHeight);
            line.mStart = static_cast<std::ptrdiff_t>(at);
            line.mColour = colour;
            out.mLines.push_back(line);
            lineStart = at;
            lineWidth = 0;
        };
        if (text.empty()) return true;
        openLine(0);
        for (std::size_t i = 0; i < text.size();) {
            if (text.compare(i, 3,
                             "\xC2\xAC"
                             "C") == 0 &&
                i + 3 < text.size()) {
                const unsigned d = static_cast<unsigned>(text[i + 3] - '0');
                if (d < gui::CText::kColorCount) colour = gui::CText::lColors[d];
                if (i == lineStart) out.mLines.back().mColour = colour;
                i += 4;
                continue;
            }
            if (text[i] == '\n') {
                openLine(++i);
                continue;
            }
            // A word that would pass the box starts a new line.
            if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ') && lineWidth > 0) {
                const std::size_t end = text.find_first_of(" \n", i);
                const int word =
                    static_cast<int>(kCharWidth) * static_cast<int>((end == std::string::npos ? text.size() : end) - i);
                if (lineWidth + word > width) openLine(i);
            }
            lineWidth += static_cast<int>(kCharWidth);
            ++i;
        }
        TLayout::TLine closing;
        closing.mTop = static_cast<int>(out.mLines.size()) * static_cast<int>(kTextHeight);
        out.mLines.push_back(closing);
        out.mHeight = closing.mTop;
        return true;
    }

    galTexture mTexture;
    std::vector<std::string> mLayouts;
    std::vector<std::string> mTexts;
    std::vector<unsigned> mFonts;
    std::vector<gui::ETextAlignment> mAlignments;
    std::vector<gui::ETextEffect> mEffects;
};

} // namespace qor::guitest
