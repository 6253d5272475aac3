/*
 * Presents the announcement that the results screen left in settings keys. On each step Update
 * reads the four texts, shows or hides their controls and picks the slide of the big icon, a
 * trophy level when there is a congratulation and a team emblem otherwise. It also marks endurance
 * difficulty announcements as shown. OnLeave confirms a shown team by copying its number to the
 * backup key, which ends the difference that triggers the announcement.
 */
#include "game/menus/ZFChallengePopUp.h"

#include <cstring>

#include "game/ZFGameModes.h"
#include "gui/MultiPicture.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

constexpr unsigned kPropY = 3;

// A single space is the mark for "nothing to show", the same text the results screen writes for a
// label it wants hidden.
bool IsEmptyText(const char* text) { return std::strcmp(text, " ") == 0; }

// An index from a stored real: its whole part; a value that is no index
// (negative, not a number, too large) gives none.
std::uint32_t IndexOf(float v) { return v >= 0.0f && v < 4294967040.0f ? static_cast<std::uint32_t>(v) : 0xffffffffu; }

} // namespace

IGameModule::HStrNS CZFChallengePopUp::GetName() const { return HStrNS("ChallengePopUp"); }

void CZFChallengePopUp::OnEnter()
{
    mEntrySound.Reset();
    mTeamShown = false;
}

void CZFChallengePopUp::OnLeave()
{
    gui::CSettings* settings = mHost.GetSettings();
    // The copy waits until leaving because Update compares the two keys on each step to recognise
    // a new team. If no team was shown the keys stay different and the announcement remains due.
    if (mTeamShown && settings)
        settings->SetTReal(HStrNS("last_unlocked_team_backup"), settings->GetTReal(HStrNS("last_unlocked_team")));
}

void CZFChallengePopUp::IsComAvailable()
{
    // Without a community module the ranking controls keep the look they already have.
    if (!mCommunity) return;
    bool ownBackEnd = false;
    bool gameService = false;
    for (std::uint32_t i = 0; i < mCommunity->GetCommunityCount(); ++i) {
        const HStrNS type = mCommunity->GetCommunityType(i);
        // The results are accumulated over the whole list, so the order of the communities does
        // not matter.
        ownBackEnd = ownBackEnd || type == HStrNS("wyndell");
        gameService = gameService || type == HStrNS("GCenter");
    }
    const auto side = [&](bool served, const char* iconName, const char* pictureName) {
        gui::CControl* icon = Find(iconName);
        gui::CControl* picture = Find(pictureName);
        SetMenuFocusable(icon, served);
        if (served) {
            ShowMenuAlpha(icon, 1.0f);
            ShowMenuAlpha(picture, 0.0f);
        } else if (icon && picture) {
            ShowMenuAlpha(icon, 0.3f);
            ShowMenuAlpha(picture, 1.0f);
        }
    };
    side(gameService, "FriendRankingIcon", "GCNotAvailablePicture");
    side(ownBackEnd, "WorldRankingButton", "LeaderboardNotAvailablePicture");
}

void CZFChallengePopUp::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    IsComAvailable();
    gui::CControl* play = Find("PlayButton");
    SetMenuFocusable(play, false);
    SetMenuAlpha(play, 0.3f);
    auto* big = dynamic_cast<gui::CMultiPicture*>(Find("UnlockBigSkateIcon"));
    gui::CSettings* settings = mHost.GetSettings();
    if (!big || !settings) return;
    const bool alternative = !IsEmptyText(settings->GetString(HStrNS("unlock_text_alternative")));
    const bool unlock = !IsEmptyText(settings->GetString(HStrNS("unlock_text")));
    const bool score = !IsEmptyText(settings->GetString(HStrNS("score_data")));
    const bool congrats = !IsEmptyText(settings->GetString(HStrNS("congrats_label")));

    CZFGameModes* modes = mHost.GetGameModes();
    // In endurance an alternative text is taken as a difficulty announcement. The results screen
    // tests these two keys for 0 before announcing, so setting them stops a repeat.
    if (alternative && modes && modes->GetCurrentMode() == ToNumber(EGameMode::Endurance)) {
        if (modes->mEndurance.mDifficulty == 0) {
            settings->SetInt(HStrNS("pro_popup_state"), 1);
        } else if (modes->mEndurance.mDifficulty == 1) {
            // A run at difficulty 1 marks the lower announcement as well.
            settings->SetInt(HStrNS("pro_popup_state"), 1);
            settings->SetInt(HStrNS("hardcore_popup_state"), 1);
        }
    }

    SetMenuAlpha(big, unlock ? 1.0f : 0.0f);
    SetMenuAlpha(Find("UnlockLabelAlt"), alternative ? 1.0f : 0.0f);
    gui::CControl* label = Find("UnlockLabel");
    SetMenuAlpha(label, unlock ? 1.0f : 0.0f);
    SetMenuAlpha(Find("ScoreLabel"), score ? 1.0f : 0.0f);
    SetMenuAlpha(Find("CongratsLabel"), congrats ? 1.0f : 0.0f);

    if (unlock) {
        if (congrats) {
            static constexpr const char* kShownKeys[3] = {"challenge_skate", "timeattack_skate", "endurance_skate"};
            const int mode = settings->GetInt(HStrNS("mode_id"));
            // A mode outside the table must not index it and reads as level 0.
            const int level = mode >= 0 && mode <= 2 ? settings->GetInt(HStrNS(kShownKeys[mode])) : 0;
            // The level comes from settings, so the sign is tested before the cast and the slide
            // count limits the rest.
            if (level >= 0 && static_cast<unsigned>(level) < big->GetSlideCount()) {
                ShowMenuSlide(Find("SkateTrophy"), static_cast<unsigned>(level));
                big->SetShownSlide(static_cast<unsigned>(level));
            }
        } else {
            const float team = settings->GetTReal(HStrNS("last_unlocked_team"));
            if (team != settings->GetTReal(HStrNS("last_unlocked_team_backup"))) {
                const std::uint32_t number = IndexOf(team);
                // IndexOf gives 0xffffffff for a value that is no index, which fails this test and
                // leaves the slide alone.
                if (number < big->GetSlideCount()) {
                    big->SetShownSlide(number);
                    const bool named = number > 2;
                    // Team 5 puts the label at 474 on the wide display and at 215 on others; team
                    // 2 gives 398 and 177.
                    const float y = mWide ? (named ? kWideTeamY : kWideOtherY) : (named ? kTeamY : kOtherY);
                    if (label) label->SetPropertyTReal(kPropY, y, false);
                }
                // Set even when the number has no slide, so such a team is also confirmed on
                // leaving.
                mTeamShown = true;
            }
        }
    }
    big->mRedrawRequested = true;
}

} // namespace qor
