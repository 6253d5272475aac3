// libFuzzer target: the front-end screens over a fake GUI, with the
// customiser's "customizer.config" as the input (a text document when it
// opens with '{' past any comments, else a binary document with its digest
// appended), read by the game preview for its team names. The preview is
// then updated with opponents within and beyond the teams the game modes
// count (the input's last byte sets that count), and the game modes menu,
// the continue screen and the help pages run through each of their states,
// and the challenge screen through each mode with the progress, difficulty,
// chosen challenge and unlock keys that saved settings could hold (taken
// from the input's first bytes), all over controls the game's factory
// made. No graphics, no sound device.
// Coverage: game/src/game/menus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzDoc.h"
#include "FuzzMenuControls.h"
#include "game/GameModesPlay.h"
#include "game/ZFGameModes.h"
#include "game/menus/ZFChallengeMenu.h"
#include "game/menus/ZFContinueGameModes.h"
#include "game/menus/ZFGameModesMenu.h"
#include "game/menus/ZFGamePreview.h"
#include "game/menus/ZFHelpMenu.h"
#include "gui/MultiPicture.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"
#include "vyn/Notify.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = IMenuHost::HStrNS;

using qorfuzz::CTeams;

const qorfuzz::CMenuControls::TRow kControls[] = {
    {"multipicture", "previewteamlogo", ""},
    {"multipicture", "previewradial", ""},
    {"touchbutton", "taptobegin", ""},
    {"touchbutton", "challengebutton", ""},
    {"touchbutton", "timeattackbutton", ""},
    {"touchbutton", "endurancebutton", ""},
    {"picture", "endurancelock", ""},
    {"picture", "endurancepicture", ""},
    {"label", "endurancelabel", ""},
    {"picture", "challengepicture", ""},
    {"label", "challengelabel", ""},
    {"touchbutton", "rookiebutton", ""},
    {"touchbutton", "probutton", ""},
    {"touchbutton", "hardcorebutton", ""},
    {"picture", "rookiebuttonpicture", ""},
    {"picture", "probuttonpicture", ""},
    {"picture", "hardcorebuttonpicture", ""},
    {"multipicture", "helpiconmovement", ""},
    {"sliderchooser", "helpcontents", ""},
    {"multipicture", "firstpagedot", ""},
    {"multipicture", "secondpagedot", ""},
    {"picture", "helpiconmovementglow", ""},
    {"picture", "helpiconmovementglowsprint", ""},
    {"sliderchooser", "wavechooser", ""},
    {"multipicture", "firststar", ""},
    {"multipicture", "secondstar", ""},
    {"multipicture", "thirdstar", ""},
    {"multipicture", "skatetrophy", ""},
    {"picture", "starcontainer", ""},
    {"touchbutton", "playbutton", ""},
    {"picture", "lockicon", ""},
};

// The screens' controls, made once by the factory, found by name.
class CHost final : public qorfuzz::CQuietMenuHost {
public:
    gui::CControl* FindControl(const HStrNS& name) const override { return mControls.Find(name); }
    gui::CSettings* GetSettings() const override { return mControls.GetSettings(); }
    CZFGameModes* GetGameModes() const override { return mModes; }

    qorfuzz::CMenuControls mControls{kControls};
    CZFGameModes* mModes = nullptr;
};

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
    const res::CResLock config = qorfuzz::LoadTextOrBinary(data, size, doc) ? res::CResLock(&doc) : res::CResLock();

    CTeams teams;
    teams.mTeams = size > 0 ? data[size - 1] % 40u : 0u;
    CZFGameModes modes(res::CResLock(), nullptr);
    modes.SetSettings(sHost.GetSettings());
    modes.SetHost(&teams);
    sHost.mModes = &modes;

    sHost.GetSettings()->SetString(HStrNS("team_name"), "");
    CZFGamePreview preview(sHost, config);
    qorfuzz::Check(preview.GetTeamNames().size() <= config(HStrNS("teams")).GetCount());
    preview.OnEnter();
    for (std::uint32_t player = 0; player < 48; player += 5) {
        sHost.GetSettings()->SetTReal(HStrNS("selected_team"), static_cast<float>(player));
        preview.Update(MakeStepRecord(50));
        const std::uint32_t opponent = modes.GetCurrentModeOpponentTeam();
        const std::string named = sHost.GetSettings()->GetString(HStrNS("team_name"));
        // A team beyond the names is named " "; no names: nothing written.
        if (!preview.GetTeamNames().empty() && opponent >= preview.GetTeamNames().size()) qorfuzz::Check(named == " ");
    }

    CZFGameModesMenu menu(sHost);
    CZFContinueGameModes resume(sHost);
    CZFHelpMenu help(sHost);
    menu.OnEnter();
    resume.OnEnter();
    help.OnEnter();
    const std::uint8_t pick = size > 0 ? data[0] : 0;
    modes.mChallenge.mLastChallengeReached[0] = pick & 1u;
    modes.mChallenge.mLastDifficultyUnlocked = pick % 4;
    modes.mChallenge.mGameSaved = (pick & 2u) != 0;
    sHost.GetSettings()->SetInt(HStrNS("endurance_unlocked"), pick % 5);
    for (const char* state : {"GameModes", "ChallengeDifficulty", "TimeAttackDifficulty", "EnduranceDifficulty",
                              "HelpMenu", "MovementMenu", "ShootingMenu", "ShowboatMenu", "Other"}) {
        sHost.mState = state;
        // Long enough in GameModes for the endurance reveal's second.
        const int updates = state[0] == 'G' ? 25 : 6;
        for (int i = 0; i < updates; ++i) {
            menu.Update(MakeStepRecord(50));
            resume.Update(MakeStepRecord(50));
            help.Update(MakeStepRecord(50));
        }
    }
    menu.CheckLocks(pick);

    // Saved progress and keys as any bytes could set them.
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | (at + i < size ? data[at + i] : 0u);
        return v;
    };
    const auto real = [&](std::size_t at) {
        const std::uint32_t bits = word(at);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    for (std::uint32_t d = 0; d < 3; ++d) {
        modes.mChallenge.mLastChallengeReached[d] = word(1 + 4 * d);
        modes.mTimeAttack.mLastChallengeReached[d] = word(13 + 4 * d);
    }
    CZFChallengeMenu challenges(sHost);
    for (int mode : {0, 1, 2, static_cast<int>(word(25))}) {
        sHost.GetSettings()->SetInt(HStrNS("mode_id"), mode);
        sHost.GetSettings()->SetTReal(HStrNS("selected_difficulty"), real(29));
        sHost.GetSettings()->SetTReal(HStrNS("selected_rookie_challenge"), real(33));
        sHost.GetSettings()->SetTReal(HStrNS("new_challenge_unlocked"), real(37));
        sHost.GetSettings()->SetTReal(HStrNS("new_timeattack_challenge"), real(41));
        sHost.mState = (pick & 4u) ? "WaveTestMenu" : "ChallengeMenu";
        challenges.OnEnter();
        for (int i = 0; i < 30; ++i) challenges.Update(MakeStepRecord(50));
        challenges.OnLeave();
    }
    (void)CZFChallengeMenu::GetPlayerRank(word(45));
    (void)CZFChallengeMenu::RecordTimeText(word(49));
    (void)CZFChallengeMenu::ConvertTimeToStrId(real(53));
    sHost.mModes = nullptr;
    return 0;
}
