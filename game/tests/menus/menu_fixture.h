#pragma once
// The front-end screens over a fake GUI: controls made by the game's
// control factory from layout elements written in the text notation and
// found by name (letter case ignored, as the GUI finds them), settings,
// the game modes over an empty challenge list, and a host that records the
// sounds, volumes and actions the screens ask for. The clock is the step
// record each Update is handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/GameModesPlay.h"
#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "game/menus/MenuHost.h"
#include "gamedata_fixture.h"
#include "gui/base/CControl.h"
#include "widget_fixture.h"

namespace menutest {

using namespace qor;
using HStr = IMenuHost::HStrNS;

class CTeamsHost final : public IGameModesHost {
public:
    bool GetWaveChooserOption(std::uint32_t&) const override { return false; }
    std::uint32_t GetNumTeams() const override { return mTeams; }
    bool SaveGameData() override { return false; }
    std::uint32_t mTeams = 8;
};

class CFakeMenuHost final : public IMenuHost, public IAchievementsHost {
public:
    using HStrNS = IMenuHost::HStrNS;
    gui::CControl* FindControl(const HStrNS& name) const override
    {
        auto it = mControls.find(Lower(name.c_str()));
        return it == mControls.end() ? nullptr : it->second.get();
    }
    gui::CSettings* GetSettings() const override { return mSettings; }
    CZFGameModes* GetGameModes() const override { return mModes; }
    res::CResManager* GetResources() const override { return nullptr; }
    void PlaySound(const HStrNS& name, float volume) override
    {
        mLog.push_back("sound " + Lower(name.c_str()) + " " + std::to_string(volume));
    }
    void PlayInGameSound(unsigned int number, float volume) override
    {
        mLog.push_back("ingame " + std::to_string(number) + " " + std::to_string(volume));
    }
    void SetMainVolume(float volume) override { mLog.push_back("volume " + std::to_string(volume)); }
    HStrNS GetCurrentStateName() const override { return HStrNS(mState.c_str()); }
    void RaiseAction(const HStrNS& name) override { mLog.push_back("action " + Lower(name.c_str())); }
    void SetState(const HStrNS& name) override
    {
        mState = name.c_str();
        mLog.push_back("state " + Lower(mState));
    }
    const char* Translate(const char* key) override
    {
        auto it = mTexts.find(key);
        return it == mTexts.end() ? key : it->second.c_str();
    }
    int Draw() override { return mDraws.empty() ? 0 : mDraws[mDrawn++ % mDraws.size()]; }

    static std::string Lower(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }
    std::size_t Count(const std::string& prefix) const
    {
        return std::count_if(mLog.begin(), mLog.end(),
                             [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
    }

    std::map<std::string, std::unique_ptr<gui::CControl>> mControls;
    gui::CSettings* mSettings = nullptr;
    CZFGameModes* mModes = nullptr;
    std::string mState;
    std::vector<std::string> mLog;
    std::map<std::string, std::string> mTexts; // what Translate answers; others: the key
    std::vector<int> mDraws;                   // what Draw answers, in turn
    std::size_t mDrawn = 0;
};

class MenuTest : public guitest::GameWidgetTest {
protected:
    MenuTest()
    {
        mModes.SetSettings(&mSettings);
        mModes.SetHost(&mTeams);
        mHost.mSettings = &mSettings;
        mHost.mModes = &mModes;
    }
    ~MenuTest() override { mModes.SetHost(nullptr); }

    // Adds a control made from a layout element; its name is its key.
    gui::CControl* Add(const std::string& type, const std::string& name, const std::string& more = "")
    {
        const std::string text = "{ .type " + type + " .name " + name + " " + more + " }";
        auto control = Make<gui::CControl>(text.c_str());
        EXPECT_TRUE(control) << text;
        gui::CControl* raw = control.get();
        mHost.mControls[CFakeMenuHost::Lower(name)] = std::move(control);
        return raw;
    }
    gui::CControl* Get(const std::string& name) const { return mHost.FindControl(HStr(name.c_str())); }
    template <class T> T* As(const std::string& name) const { return dynamic_cast<T*>(Get(name)); }
    float Alpha(const std::string& name) const { return Get(name)->GetPropertyTReal(8); }
    float ShownAlpha(const std::string& name) const { return Get(name)->GetVisiblePropertyTReal(8); }
    bool Focusable(const std::string& name) const { return Get(name)->GetPropertyBool(9); }
    void SetAlpha(const std::string& name, float a) { Get(name)->SetPropertyTReal(8, a, true); }

    // `n` updates of `ms` each.
    template <class M> void Step(M& module, int n = 1, std::uint32_t ms = 50)
    {
        for (int i = 0; i < n; ++i) module.Update(MakeStepRecord(ms));
    }

    CTeamsHost mTeams;
    CZFGameModes mModes{res::CResLock(), nullptr};
    CFakeMenuHost mHost;
};

} // namespace menutest
