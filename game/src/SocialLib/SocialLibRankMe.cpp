// The rate-me prompt and its answer.
#include "SocialLib/NumberFile.h"
#include "SocialLib/SocialLib.h"
#include "SocialLib/SocialLibState.h"
#include "SysInfoLib/SysInfoLib.h"

using namespace qor::social;

namespace {

// Kept outside TSLState, so it survives SL_Init and SL_Shutdown.
void (*sUserRated)() = nullptr;

} // namespace

void SL_SetUserRatedGameCallback(void (*callback)()) { sUserRated = callback; }

void SL_ShowRankMeDialog()
{
    TSLState& s = SLState();
    if (!s.mInitialised) return;
    s.mRankMeOpen = true;
    // Stored at each showing, so the count goes on in the next run even if the prompt is never
    // answered.
    ++s.mRankMeShownCount;
    (void)WriteNumberFile(SLDocuments("RankQuestion"), s.mRankMeShownCount);
}

int SL_GetRankMeDialogShowCount() { return SLState().mRankMeShownCount; }
bool SL_IsRankMeDialogOpen() { return SLState().mRankMeOpen; }

void SL_AnswerRankMeDialog(int button)
{
    TSLState& s = SLState();
    if (!s.mRankMeOpen) return;
    s.mRankMeOpen = false;
    if (button != 1) return;
    // Replaces the count of showings: a prompt shown twice goes from 2 to 5. Any other button
    // leaves the count alone.
    s.mRankMeShownCount = kSLRankMeRated;
    (void)WriteNumberFile(SLDocuments("RankQuestion"), s.mRankMeShownCount);
    if (sUserRated) sUserRated();
    // Without an address for this edition, the answer is still stored and the callback still runs.
    const std::string& url =
        SI_GetPlatform() == kSIPlatformTablet ? s.mSettings.mRatingTablet : s.mSettings.mRatingPhone;
    if (!url.empty()) (void)SLOpenUrl(url);
}
