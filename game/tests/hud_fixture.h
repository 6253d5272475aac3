#pragma once
// The in-game HUD over the built package, headless: its fonts in the slots
// the start-up fills, a text provider and GUI context on the graphics root,
// the settings it reads, the input manager of "input.config" with its HUD
// atlas, and a recording stand-in for the time-out sound.
#include <memory>
#include <vector>

#include "Startup/FontSlots.h"
#include "game/BrevinarHUD.h"
#include "game/GameDocs.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CTextProvider.h"
#include "gui/game/Settings.h"
#include "package_fixture.h"

namespace playtest {

class CSoundLog : public qor::IHUDSound {
public:
    void PlayInGameSound(unsigned int sound, float volume) override { mPlayed.push_back({sound, volume}); }
    std::vector<std::pair<unsigned, float>> mPlayed;
};

class CHUDTest : public CPackageRenderTest {
protected:
    using HUD = qor::CBrevinarHUD;
    using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
    using V2 = qor::GVec2<float>;

    void SetUp() override
    {
        CPackageRenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mFonts.SetResManager(&mResManager);
        // The phone's set on a display 960 wide, as the start-up fills it.
        qorhockey::CFontManagerSlots slots(mFonts);
        ASSERT_EQ(qorhockey::FillFontSlots(slots, false, 960.0f), 0u);
        mProvider.SetFontManager(&mFonts);
        mGui = mGfx.GetGui();
        ASSERT_TRUE(mGui.IsOk());
        mContext.mTextProvider = &mProvider;
        mContext.mRenderAPI = mApi;
        mContext.mResManager = &mResManager;
        mContext.mGfxGui = &mGui;
        mSettings = std::make_unique<qor::gui::CSettings>(HStr("Option"));
        mSettings->SetString(HStr("life_count"), "3");
        mSettings->SetString(HStr("current_wave"), "1");
        mSettings->SetInt(HStr("multiplier_time_out"), 5000);
        const qor::galTexture atlas = mGfx.GetManager().GetTexture(qor::resFileId("hud/atlas.tex"));
        ASSERT_FALSE(atlas.IsEmpty());
        mInput = std::make_unique<qor::CInputManager>(qor::LoadGameDocument(&mResManager, "input.config"),
                                                      qor::gfxGuiSpriteDesc(atlas));
    }
    void TearDown() override
    {
        mHUD.reset();
        mInput.reset();
        mSettings.reset();
        mContext = qor::gui::CContext();
        mProviderOwner.reset(); // it holds its current font
        mFonts.Done();
        mGui.Reset();
        CPackageRenderTest::TearDown();
    }
    qor::THUDServices Services(float width)
    {
        qor::THUDServices s;
        s.mGui = mGui;
        s.mContext = &mContext;
        s.mSettings = mSettings.get();
        s.mSound = &mSound;
        s.mDisplayWidth = width;
        return s;
    }
    // The HUD of the packaged "hud.config", its sprites loaded.
    HUD& Make(float width = 960.0f)
    {
        mHUD.reset();
        mHUD = std::make_unique<HUD>(mInput.get(), Services(width), &mResManager);
        mHUD->LoadSprites();
        return *mHUD;
    }
    void Frames(int n, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < n; ++i) mHUD->Render(dt);
    }
    qor::gfx::CGuiSpriteBatchObj* Batch(const qor::gfxGuiSpriteBatchObj& b) const { return b.Get(); }
    // The sprites a batch draws, in order.
    static std::vector<qor::gfx::CGuiSprite*> Drawn(const qor::gfxGuiSpriteBatchObj& b)
    {
        std::vector<qor::gfx::CGuiSprite*> out;
        for (std::uint32_t i = 0; i < b.Get()->GetSpriteCount(); ++i) out.push_back(b.Get()->GetSprite(i));
        return out;
    }
    static bool Shows(const qor::gfxGuiSprite& sprite, const qor::gfxGuiSpriteDesc& desc)
    {
        const qor::gfx::CGuiSprite* s = sprite.Get();
        return s && s->mUV[0] == desc.mU0 && s->mUV[1] == desc.mV0 && s->mUV[2] == desc.mU1 && s->mUV[3] == desc.mV1 &&
               s->mSize.x == desc.mWidth && s->mSize.y == desc.mHeight;
    }
    qor::gui::CFontManager mFonts;
    std::unique_ptr<qor::gui::CTextProvider> mProviderOwner = std::make_unique<qor::gui::CTextProvider>();
    qor::gui::CTextProvider& mProvider = *mProviderOwner;
    qor::gfxGui mGui;
    qor::gui::CContext mContext;
    std::unique_ptr<qor::gui::CSettings> mSettings;
    std::unique_ptr<qor::CInputManager> mInput;
    CSoundLog mSound;
    std::unique_ptr<HUD> mHUD;
};

} // namespace playtest
