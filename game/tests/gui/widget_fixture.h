#pragma once
// What the game widget tests share: widgets made by the factory from a
// layout written in the text notation, a canvas that records every draw,
// a layout that records actions and offsets, settings, and a sound service
// without a device that counts the sounds asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingLayout.h"
#include "gamedata_fixture.h"
#include "gfx/gui/gfxGui.h"
#include "gui/GameWidgets.h"
#include "gui/base/CCanvas.h"
#include "gui/base/ControlFactory.h"
#include "gui/game/Settings.h"
#include "gui/widgets/StockWidgets.h"
#include "sound/SoundManager.h"

namespace qor::guitest {

struct TDraw {
    enum EKind { eClear, eBlend, eRect, eSprite };
    EKind mKind = eClear;
    float mX = 0, mY = 0, mW = 0, mH = 0;
    gal::TColor mColour{0, 0, 0, 0};
    int mMode = 0;
};

class CRecordingCanvas final : public gui::ICanvasRecorder {
public:
    void OnClear() override { mDraws.push_back(TDraw{TDraw::eClear}); }
    void OnBlendMode(gui::EBlendMode mode) override
    {
        TDraw d{TDraw::eBlend};
        d.mMode = mode;
        mDraws.push_back(d);
    }
    void OnRect(GVec2<float> at, GVec2<float> size, gal::TColor colour) override
    {
        mDraws.push_back(TDraw{TDraw::eRect, at.x, at.y, size.x, size.y, colour});
    }
    void OnSprite(GVec2<float> at, const gfxGuiSpriteDesc&, GVec2<float> size, gal::TColor colour, float) override
    {
        mDraws.push_back(TDraw{TDraw::eSprite, at.x, at.y, size.x, size.y, colour});
    }
    std::vector<TDraw> Of(TDraw::EKind kind) const
    {
        std::vector<TDraw> out;
        for (const TDraw& d : mDraws)
            if (d.mKind == kind) out.push_back(d);
        return out;
    }
    std::vector<TDraw> mDraws;
};

class GameWidgetTest : public ::testing::Test {
public:
    using StrId = gui::CControl::StrId;

protected:
    GameWidgetTest()
    {
        mServices.mSound = &mSound;
        mServices.mSettings = &mSettings;
        EXPECT_TRUE(gui::RegisterStockWidgets(mFactory));
        EXPECT_TRUE(gui::RegisterGameWidgets(mFactory, &mServices));
        mCanvas.Init(nullptr, gfxGuiLayer(), GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(2000, 2000));
        mCanvas.SetRecorder(&mRecorder);
    }

    // The widget of the layout element `text`; null when the factory made
    // none or one of another class.
    template <class T> std::unique_ptr<T> Make(const char* text)
    {
        CTextDoc doc(text);
        gui::CControl* control = gui::CControl::Create(doc.Root(), &mCanvas, nullptr, nullptr, &mLayout, &mFactory);
        T* typed = dynamic_cast<T*>(control);
        if (!typed) delete control;
        return std::unique_ptr<T>(typed);
    }
    // What one redraw of `widget` drew.
    template <class T> CRecordingCanvas Draw(T& widget)
    {
        mRecorder.mDraws.clear();
        widget.Redraw(&mCanvas);
        return mRecorder;
    }

    gui::TGameWidgetServices mServices;
    CSoundManager mSound; // no device: plays nothing, counts what it is asked
    gui::CSettings mSettings{StrId("Settings")};
    gui::CControlFactory mFactory;
    qortest::CRecordingLayout mLayout;
    CRecordingCanvas mRecorder;
    gui::CCanvas mCanvas;
};

inline bool SameColour(const gal::TColor& a, const gal::TColor& b)
{
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f && std::abs(a.b - b.b) < 1e-5f &&
           std::abs(a.a - b.a) < 1e-5f;
}

} // namespace qor::guitest
