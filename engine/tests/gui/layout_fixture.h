#pragma once
// A layout under test: probe controls made by a factory, a host that records
// what the layout asks of the GUI system, and notices counted instead of
// shown.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gamedata_fixture.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/ControlFactory.h"
#include "vyn/Notify.h"

namespace qor::guitest {

// What the probes saw, one line per event: "name event x y".
inline std::vector<std::string> gProbeLog;
// Names of probes that refuse every event offered to them.
inline std::set<std::string> gProbeRefuse;
// Probes made and probes not yet destroyed, over the whole program: a test
// reads the change across a step to see controls made and freed.
inline int gProbesMade = 0;
inline int gProbesAlive = 0;

class CProbe : public gui::CControl {
public:
    CProbe()
    {
        ++gProbesMade;
        ++gProbesAlive;
    }
    ~CProbe() override { --gProbesAlive; }
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CProbe"; }
    void Redraw(gui::CCanvas*) override {}
    void RegisterProperties() override { CControl::RegisterProperties(); }

    bool OnKeyPress(vyn::input::EKeyCode key) override { return Take("key", static_cast<int>(key), 0); }
    bool OnKeyRelease(vyn::input::EKeyCode key) override { return Take("release", static_cast<int>(key), 0); }
    bool OnChar(unsigned c) override { return Take("char", static_cast<int>(c), 0); }
    bool OnMousePress(int x, int y) override { return Take("press", x, y); }
    bool OnMouseMove(int x, int y) override { return Take("move", x, y); }
    bool OnMouseRelease(int x, int y) override { return Take("up", x, y); }
    bool OnMouseDrag(int x, int y) override { return Take("drag", x, y); }

private:
    bool Take(const char* what, int x, int y)
    {
        const std::string name = GetName().c_str();
        gProbeLog.push_back(name + " " + what + " " + std::to_string(x) + " " + std::to_string(y));
        return gProbeRefuse.count(name) == 0;
    }
};

class CRecordingHost : public gui::ILayoutHost {
public:
    CRecordingHost()
    {
        (void)mFactory.RegisterControl(HStrNS("probe"), []() -> gui::CControl* { return new CProbe; });
    }
    gui::CContext* GetContext() const override { return nullptr; }
    gui::CGameDataManager* GetGameDataManager() const override { return nullptr; }
    gui::CControlFactory* GetControlFactory() const override { return const_cast<gui::CControlFactory*>(&mFactory); }
    gfxGui* GetGfxGui() const override { return nullptr; }
    gui::CCanvas* GetNewCanvas(gfxGuiLayer, GVec2<float>, GVec2<float>, GVec2<float>) override { return nullptr; }
    void FreeCanvas(gui::CCanvas*& canvas) override { canvas = nullptr; }
    void SetClearActive(bool active, const gal::TColor& color) override
    {
        mClearActive = active;
        mClear = color;
    }
    void RaiseAction(const HStrNS& action) override { mActions.push_back(action.c_str()); }
    void LayoutFocusNext() override { mMoves.push_back("next"); }
    void LayoutFocusBack() override { mMoves.push_back("back"); }

    gui::CControlFactory mFactory;
    bool mClearActive = false;
    gal::TColor mClear;
    std::vector<std::string> mActions;
    std::vector<std::string> mMoves;
};

inline int gLayoutNotices = 0;
inline void CountLayoutNotice(bool*, int, int, unsigned, const char*, int, const char*, const char*)
{
    ++gLayoutNotices;
}

class LayoutTest : public ::testing::Test {
protected:
    LayoutTest() : mPrevious(vyn::dbg::SetNotifyCallback(&CountLayoutNotice))
    {
        gLayoutNotices = 0;
        gProbeLog.clear();
        gProbeRefuse.clear();
    }
    ~LayoutTest() override
    {
        if (mLayout) mLayout->Done();
        (void)vyn::dbg::SetNotifyCallback(mPrevious);
    }

    // A layout of `text`, loaded and configured for 480 x 320 like the GUI
    // system does; false when it was refused.
    bool Open(const char* text, const std::vector<const char*>& names = {})
    {
        if (mLayout) mLayout->Done();
        mLayout.reset(); // holds a lock on the old document
        mDoc = std::make_unique<CTextDoc>(text);
        mLayout = std::make_unique<gui::CLayout>(mDoc->Root(), gfxGuiLayer(), &mHost);
        return mLayout->Load() && mLayout->ChooseConfiguration(480, 320, Names(names));
    }
    static dtl::vector<HStrNS> Names(const std::vector<const char*>& names)
    {
        dtl::vector<HStrNS> out;
        for (const char* name : names) (void)out.push_back(HStrNS(name));
        return out;
    }
    gui::CControl* At(std::uint32_t i) const { return mLayout->GetControl(i); }
    std::string Focused() const
    {
        const std::int32_t f = mLayout->GetFocused();
        return f < 0 ? "-" : At(static_cast<std::uint32_t>(f))->GetName().c_str();
    }
    // Every control as "name@x,y wxh", in index order.
    std::string Placed() const
    {
        std::string out;
        for (std::uint32_t i = 0; i < mLayout->GetControlCount(); ++i) {
            const GVec2<float> p = At(i)->GetPosition();
            const GVec2<float> s = At(i)->GetSize();
            if (!out.empty()) out += ' ';
            out += std::string(At(i)->GetName().c_str()) + "@" + std::to_string(static_cast<int>(p.x)) + "," +
                   std::to_string(static_cast<int>(p.y)) + " " + std::to_string(static_cast<int>(s.x)) + "x" +
                   std::to_string(static_cast<int>(s.y));
        }
        return out;
    }

    CRecordingHost mHost;
    std::unique_ptr<CTextDoc> mDoc;
    std::unique_ptr<gui::CLayout> mLayout;
    vyn::dbg::TNotifyCallback mPrevious;
};

} // namespace qor::guitest
