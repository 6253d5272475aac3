#pragma once
// Fixed text metrics and pictures for the views that lay out sprites:
// every character of a text is 10 wide and a text 20 high; a picture is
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

    galTexture mTexture;
    std::vector<std::string> mTexts;
    std::vector<unsigned> mFonts;
    std::vector<gui::ETextAlignment> mAlignments;
    std::vector<gui::ETextEffect> mEffects;
};

} // namespace qor::guitest
