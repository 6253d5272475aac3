// libFuzzer target: the achievement keeper and the achievements screens
// over a fake GUI, with the input (a text document when it opens with '{'
// past any comments, else a binary document with its digest appended)
// taken three ways: as "achievement.list" for the screens' large pictures;
// as the settings block that holds the stored progress ("data", as saved in
// "settings.dat", merged into the settings); and as the progress lists two
// communities returned ("own" and "gc": lists of [ id percent ] pairs, for
// a fake community module) that Download merges. Then every operation of
// the keeper runs on numbers in and past the table, the completed ones are
// announced, and the grid and the detail update with the selected number
// the input names, all over controls the game's factory made. Counts, bar
// lengths and texts stay bounded whatever the stored values.
// Coverage: game/src/game/ZFAchievements.cpp game/src/game/menus/ZFAchievementsMenu.cpp
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FuzzDoc.h"
#include "FuzzMenuControls.h"
#include "game/ZFAchievements.h"
#include "game/menus/ZFAchievementsMenu.h"
#include "game/menus/ZFWaveStats.h"
#include "gui/GameWidgets.h"
#include "gui/StatsView.h"
#include "gui/base/CControl.h"
#include "gui/base/ControlFactory.h"
#include "gui/game/Settings.h"
#include "gui/widgets/StockWidgets.h"
#include "res/CResLock.h"
#include "sound/SoundManager.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = IMenuHost::HStrNS;

class CHost final : public qorfuzz::CQuietMenuHost, public IAchievementsHost {
public:
    using HStrNS = IMenuHost::HStrNS;
    // The keeper's host asks what the menu host answers.
    const char* Translate(const char* key) override { return CQuietMenuHost::Translate(key); }
    HStrNS GetCurrentStateName() const override { return CQuietMenuHost::GetCurrentStateName(); }
    void RaiseAction(const HStrNS& name) override { CQuietMenuHost::RaiseAction(name); }
    CHost()
    {
        mServices.mSound = &mSound;
        mServices.mSettings = &mSettings;
        (void)gui::RegisterStockWidgets(mFactory);
        (void)gui::RegisterGameWidgets(mFactory, &mServices);
        std::string rows;
        for (int r = 0; r < 7; ++r)
            rows += "[ \"\" \"\" @\"a.tex\" @\"a.tex\" @\"a.tex\" @\"a.tex\" @\"a.tex\" @\"a.tex\" ] ";
        const std::string controls[][2] = {
            {"statsview", "achievementstable .width 320 .height 200 .fill_width 64 .stats [ " + rows + "]"},
            {"multipicture", "firstpagedot"},
            {"multipicture", "secondpagedot"},
            {"multipicture", "thirdpagedot"},
            {"picture", "achievementbiglabel"},
            {"multipicture", "ingameicons .multi_pics [ 'a' 'b' 'c' ]"},
        };
        for (const auto& c : controls) {
            const std::string text = "{ .type " + c[0] + " .name " + c[1] + " }";
            qorfuzz::CRawDoc doc;
            if (!qorfuzz::LoadTextOrBinary(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), doc))
                continue;
            gui::CControl* made =
                gui::CControl::Create(res::CResLock(&doc), nullptr, nullptr, nullptr, nullptr, &mFactory);
            if (made) mControls[c[1].substr(0, c[1].find(' '))].reset(made);
        }
        if (auto* table = dynamic_cast<gui::CStatsView*>(FindControl(HStrNS("achievementstable"))))
            table->GenerateSprites();
    }
    gui::CControl* FindControl(const HStrNS& name) const override
    {
        std::string key = name.c_str();
        for (char& ch : key) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        auto it = mControls.find(key);
        return it == mControls.end() ? nullptr : it->second.get();
    }
    gui::CSettings* GetSettings() const override { return const_cast<gui::CSettings*>(&mSettings); }
    CZFGameModes* GetGameModes() const override { return nullptr; }

    gui::CSettings mSettings{HStrNS("Option")};

private:
    CSoundManager mSound;
    gui::TGameWidgetServices mServices;
    gui::CControlFactory mFactory;
    std::map<std::string, std::unique_ptr<gui::CControl>> mControls;
};

// Both communities, their lists from the input.
class CCommunities final : public IAchievementCommunities {
public:
    std::uint32_t GetCommunityCount() const override { return 2; }
    HStrNS GetCommunityType(std::uint32_t i) const override { return HStrNS(i == 0 ? "wyndell" : "GCenter"); }
    int GetOwnBackEndIndex() const override { return 0; }
    int GetGameCenterIndex() const override { return 1; }
    bool GetLastAchievements(std::uint32_t index, std::vector<TDownloadedAchievement>& list) const override
    {
        if (index > 1 || !mBound[index]) return false;
        list = mLists[index];
        return true;
    }
    std::vector<TDownloadedAchievement> mLists[2];
    bool mBound[2] = {false, false};
};

void ReadList(const res::CResLock& node, std::vector<TDownloadedAchievement>& out)
{
    const std::uint32_t n = node.GetType() == res::eArray ? node.GetCount() : 0u;
    for (std::uint32_t i = 0; i < n && i < 256; ++i) {
        const res::CResLock pair = node.ArrayVal(i);
        TDownloadedAchievement entry;
        entry.mId = pair.ArrayVal(0).AsStrId(HStrNS());
        entry.mProgress = pair.ArrayVal(1).AsFloat(0.0f);
        entry.mBound = pair.GetCount() < 3;
        out.push_back(entry);
    }
}

void CheckBounded(const CZFAchievements& keeper)
{
    for (std::uint32_t n = 0; n < CZFAchievements::kCount + 4; ++n) {
        const float p = keeper.GetProgress(n);
        qorfuzz::Check(p >= 0.0f && p <= CZFAchievements::kMaxStoredPercent);
        qorfuzz::Check(keeper.GetProgressCounter(n) <= 5000000u);
        qorfuzz::Check(std::isfinite(keeper.GetProgressNormalized(n)));
    }
}

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 18)) return 0;
    static CHost sHost;
    qorfuzz::CRawDoc doc;
    const res::CResLock root = qorfuzz::LoadTextOrBinary(data, size, doc) ? res::CResLock(&doc) : res::CResLock();

    // The stored progress as a saved settings block holds it.
    for (std::uint32_t n = 0; n < CZFAchievements::kCount; ++n)
        sHost.mSettings.SetTReal(HStrNS(CZFAchievements::GetWyndellName(n)), 0.0f);
    const res::CResLock stored = root(HStrNS("data"));
    if (stored.GetType() == res::eDict) (void)sHost.mSettings.Merge(stored);

    CZFAchievements keeper(sHost, nullptr, ReadEnabledEntry(root(HStrNS("ShowAchievements")), true));
    CheckBounded(keeper);

    CCommunities communities;
    ReadList(root(HStrNS("own")), communities.mLists[0]);
    ReadList(root(HStrNS("gc")), communities.mLists[1]);
    communities.mBound[0] = !root(HStrNS("own")).IsEmpty();
    communities.mBound[1] = !root(HStrNS("gc")).IsEmpty();
    keeper.SetCommunities(&communities);
    keeper.Download(size > 0 && (data[0] & 1u) != 0);
    qorfuzz::Check(keeper.GetCompletedList().size() == 0);
    CheckBounded(keeper);

    for (std::uint32_t n = 0; n < CZFAchievements::kCount + 4; ++n) {
        keeper.IncreaseProgress(n);
        keeper.SetProgress(n, static_cast<float>(n % 7));
    }
    keeper.SetPercentProgress(size % 50, root(HStrNS("percent")).AsFloat(0.0f));
    CheckBounded(keeper);
    qorfuzz::Check(keeper.GetCompletedList().size() <= 2 * (CZFAchievements::kCount + 4));

    CZFAchievementsMenu menu(sHost, &keeper, root);
    CZFWaveStats stats(sHost, &keeper);
    menu.OnEnter();
    stats.OnEnter();
    sHost.mSettings.SetTReal(HStrNS("achievement_selected"), root(HStrNS("selected")).AsFloat(0.0f));
    for (const char* state : {"AchievementsMenu", "AchievementsPopup", "ShowWaveResults", "Game"}) {
        sHost.mState = state;
        for (int i = 0; i < 3; ++i) {
            menu.Update(MakeStepRecord(100));
            stats.Update(MakeStepRecord(100));
        }
    }
    qorfuzz::Check(std::strlen(sHost.mSettings.GetString(HStrNS("achievement_name"))) < 1024);
    return 0;
}
