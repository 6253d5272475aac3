/*
 * Keeps the achievements grid and the single-achievement view up to date. Each update first
 * advances the entry sound, then refreshes whichever view matches the current game state; in other
 * states only the sound advances. Results leave through control properties and settings strings.
 * The picture files are read once at construction and used only by the detail view, while progress
 * is read from the keeper on every grid update.
 */
#include "game/menus/ZFAchievementsMenu.h"

#include <cstdio>

#include "GIDs/GameGID.h"
#include "game/GameDocs.h"
#include "game/ZFAchievements.h"
#include "gui/StatsView.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"
#include "gui/widgets/CPicture.h"
#include "res/CResLock.h"

namespace qor {

CZFAchievementsMenu::CZFAchievementsMenu(IMenuHost& host, CZFAchievements* keeper)
    : CZFAchievementsMenu(host, keeper, LoadGameDocument(host.GetResources(), "achievement.list"))
{}

CZFAchievementsMenu::CZFAchievementsMenu(IMenuHost& host, CZFAchievements* keeper, const res::CResLock& list)
    : CZFMenuModule(host), mKeeper(keeper)
{
    const res::CResLock icons = list(HStrNS("achievements_icons"));
    // A missing or non-array entry counts as no icons; the detail view then still writes its texts
    // but leaves the picture alone.
    const std::uint32_t n = icons.GetType() == res::eArray ? icons.GetCount() : 0u;
    if (!mIconFiles.resize(n)) return;
    for (std::uint32_t i = 0; i < n; ++i) mIconFiles[i] = icons.ArrayVal(i).AsFile(resFileId());
}

IGameModule::HStrNS CZFAchievementsMenu::GetName() const { return HStrNS(gid_AchievementsMenu); }

void CZFAchievementsMenu::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    if (InState("AchievementsMenu"))
        UpdateGrid();
    else if (InState("AchievementsPopup"))
        UpdateDetail();
}

void CZFAchievementsMenu::UpdateGrid()
{
    auto* table = dynamic_cast<gui::CStatsView*>(Find("AchievementsTable"));
    if (!table) return;
    // Undoes the detail view's lock on the table once the grid state is current again.
    SetMenuFocusable(table, true);
    std::vector<gui::CStatsView::TStat>& rows = table->GetStatsForUpdate();
    const float full = table->GetFillBarWidth();
    std::uint32_t completed = 0;
    for (std::uint32_t n = 0; n < CZFAchievements::kCount; ++n) {
        float f = mKeeper ? mKeeper->GetProgressNormalized(n) : 0.0f;
        // Capped so that progress past the goal still meets the exact comparisons with 1 below and
        // the bar never exceeds its full width.
        if (f > 1.0f) f = 1.0f;
        if (f == 1.0f) ++completed;
        // Six achievements to a row: number 13 lands in row 2, column 1, both counted from 0.
        const std::uint32_t row = n / 6;
        const std::uint32_t column = n % 6;
        // Skips the cell but keeps looping, so the completed total still covers achievements the
        // table has no row for.
        if (row >= rows.size()) continue;
        gui::CStatsView::TStat& stat = rows[row];
        if (column < stat.mBars.size()) stat.mBars[column] = {f * full, 1.0f};
        if (column < stat.mIcons.size()) stat.mIcons[column].second = f == 1.0f ? 1.0f : kLockedIconAlpha;
    }
    table->mRedrawRequested = true;
    char text[128];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(completed));
    if (gui::CSettings* settings = mHost.GetSettings()) settings->SetString(HStrNS("total_completed"), text);

    gui::CControl* dots[3] = {Find("FirstPageDot"), Find("SecondPageDot"), Find("ThirdPageDot")};
    // The dots are updated together or not at all; the table and the total are already written by
    // now.
    if (!dots[0] || !dots[1] || !dots[2]) return;
    const float page = table->GetPropertyTReal(gui::CStatsView::ePropVisiblePage);
    // The range test keeps a negative, huge or NaN page out of the cast and shows slide 0 instead;
    // a page of 1.9 part-way through a scroll shows slide 1.
    const unsigned shown = page >= 0.0f && page < 1000.0f ? static_cast<unsigned>(page) : 0u;
    for (gui::CControl* dot : dots) ShowMenuSlide(dot, shown);
}

void CZFAchievementsMenu::UpdateDetail()
{
    SetMenuFocusable(Find("AchievementsTable"), false);
    gui::CSettings* settings = mHost.GetSettings();
    if (!settings) return;
    // A number from outside the screen: one that is no achievement writes
    // nothing rather than forming keys and reading pictures past the table.
    const float selected = settings->GetTReal(HStrNS("achievement_selected"));
    // The negated comparison rejects NaN along with negative numbers.
    if (!(selected >= 0.0f) || selected >= static_cast<float>(CZFAchievements::kCount)) return;
    // The setting counts from 0 and the text keys from 1: a selected 2 gives k = 3 and the suffix
    // "_3", while the picture is read at index k - 1 = 2.
    const auto k = static_cast<std::uint32_t>(selected + 1.0f);
    char number[32];
    char key[64];
    // The language tables' keys hold no white space: "ACHIEVEMENT_3".
    std::snprintf(number, sizeof number, "_%d", static_cast<int>(k));
    std::snprintf(key, sizeof key, "ACHIEVEMENT%s", number);
    settings->SetString(HStrNS("achievement_text"), mHost.Translate(key));
    std::snprintf(key, sizeof key, "DESCRIPTION%s", number);
    settings->SetString(HStrNS("achievement_description"), mHost.Translate(key));

    gui::CControl* picture = Find("AchievementBigLabel");
    // The icon list can be shorter than the achievement table, so its own size is checked; the
    // texts above are written either way.
    if (!picture || k - 1 >= mIconFiles.size()) return;
    const resFileId& file = mIconFiles[k - 1];
    char name[resFileId::kFullNameSize];
    const char* ext = file.GetExtension().c_str();
    // The dot is added only when there is an extension, so a file without one gets no trailing
    // dot.
    std::snprintf(name, sizeof name, "%s%s%s%s", file.GetPath().c_str(), file.GetName().c_str(), *ext ? "." : "", ext);
    picture->SetPropertyStrId(gui::CPicture::ePropFile, HStrNS(name));
    picture->mRedrawRequested = true;
}

} // namespace qor
