/*
 * Presents the coming opponent by turning its team number into a name, a logo slide and a
 * background slide. The constructor copies the names into a list indexed by team number, and each
 * update looks the current opponent up in it. With an empty list the update ends after the entry
 * sound, so text, pictures and prompt are left alone.
 */
#include "game/menus/ZFGamePreview.h"

#include "GIDs/GameGID.h"
#include "game/GameDocs.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameModes.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"

namespace qor {

CZFGamePreview::CZFGamePreview(IMenuHost& host)
    : CZFGamePreview(host, LoadGameDocument(host.GetResources(), CZFCustomizer::kConfigFile))
{}

CZFGamePreview::CZFGamePreview(IMenuHost& host, const res::CResLock& config) : CZFMenuModule(host)
{
    const res::CResLock teams = config(HStrNS("teams"));
    if (teams.GetType() != res::eArray) return;
    // Sized before the loop so that a team without a usable name keeps its slot; otherwise the
    // later names would move down to wrong team numbers.
    mTeamNames.assign(teams.GetCount(), HStrNS());
    for (std::uint32_t i = 0; i < teams.GetCount(); ++i) {
        const res::CResLock name = teams.ArrayVal(i)(HStrNS("name"));
        if (name.GetType() == res::eId) mTeamNames[i] = name.AsStrId(HStrNS());
    }
}

IGameModule::HStrNS CZFGamePreview::GetName() const { return HStrNS(gid_GamePreviewMenu); }

void CZFGamePreview::OnEnter()
{
    mBlinkTime = 0;
    mEntrySound.Reset();
}

void CZFGamePreview::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    if (mTeamNames.empty()) return;
    const CZFGameModes* modes = mHost.GetGameModes();
    if (!modes) return;
    const std::uint32_t opponent = modes->GetCurrentModeOpponentTeam();
    // The game modes count their teams elsewhere than this list; a number
    // beyond it names nobody rather than reading past the list.
    const bool known = opponent < mTeamNames.size();
    if (gui::CSettings* settings = mHost.GetSettings())
        settings->SetString(HStrNS("team_name"), known ? mTeamNames[opponent].c_str() : " ");
    gui::CControl* logo = Find("PreviewTeamLogo");
    gui::CControl* radial = Find("PreviewRadial");
    // The two pictures change only when both are found. The team number is used directly as the
    // logo's slide number, so the slides must follow the team order.
    if (logo && radial) {
        if (known) ShowMenuSlide(logo, opponent);
        ShowMenuSlide(radial, opponent == kRadialTeam ? 1u : 0u);
    }
    if (gui::CControl* prompt = Find("TapToBegin")) BlinkControl(*prompt, mBlinkTime, kBlinkHoldMs, step.mStepMs);
}

} // namespace qor
