// The rink scoreboard as the game module owns it: made with the module, its
// services taken from the running application each time it draws (none in
// a module without one), its page values from the player, the wave clock,
// the lives and the current mode. A won wave's replay ends with the
// results page of the mode on the board; the next wave puts the logo back.
#include "game/BrevinarGame.h"
#include "game/PlayServices.h"
#include "game/RinkScoreboard.h"
#include "game/entities/Player.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/Settings.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/scene/CSceneManager.h"

namespace qor {

namespace {

// The page's values read from the module when the page is drawn.
class CGameScoreSource final : public IRinkScoreSource {
public:
    explicit CGameScoreSource(const CBrevinarGame& game) : mGame(game) {}
    std::uint32_t GetCurrentMode() const override { return mGame.GetScoreboardMode(); }
    TScoreboardValues GetScoreboardValues() const override { return mGame.GetScoreboardValues(); }

private:
    const CBrevinarGame& mGame;
};

} // namespace

struct CBrevinarGame::TScoreboardParts {
    explicit TScoreboardParts(const CBrevinarGame& game) : mSource(game) {}
    CGameScoreSource mSource;
    CRinkScoreboard mBoard;
};

CRinkScoreboard& CBrevinarGame::Scoreboard()
{
    if (!mScoreboardParts) {
        mScoreboardParts = new TScoreboardParts(*this);
        mScoreboardParts->mBoard.SetSource(&mScoreboardParts->mSource);
    }
    TRinkScoreboardServices services;
    services.mSettings = mSettings;
    services.mResManager = mResources;
    services.mManager = mGfxManager;
    services.mTextProvider = mContext->mTextProvider;
    if (CEngine* engine = mContext->mEngine) services.mRender = engine->GetRenderAPI();
    services.mScenes = mContext->mScenes;
    mScoreboardParts->mBoard.SetServices(services);
    return mScoreboardParts->mBoard;
}

void CBrevinarGame::DeleteScoreboard()
{
    delete mScoreboardParts;
    mScoreboardParts = nullptr;
}

std::uint32_t CBrevinarGame::GetScoreboardMode() const
{
    return mServices ? mServices->GetCurrentMode() : static_cast<std::uint32_t>(eScoreboardWaveTest);
}

TScoreboardValues CBrevinarGame::GetScoreboardValues() const
{
    TScoreboardValues v;
    if (mPlayer) {
        for (std::uint32_t c = 0; c < PSC_Count; ++c)
            v.mCategories[c] = static_cast<std::int32_t>(mPlayer->GetScore(static_cast<EPlayerScoreCategories>(c)));
        v.mTotalScore = static_cast<std::int32_t>(mPlayer->GetTotalScore());
    }
    v.mWaveClock = mWaveClock;
    v.mLives = mLives;
    // The run's total as loading took it over for the current mode.
    switch (GetScoreboardMode()) {
    case eScoreboardChallenge: v.mChallengeScore = static_cast<std::int32_t>(mAccumulatedScore); break;
    case eScoreboardEndurance:
        v.mEnduranceScore = mServices ? static_cast<std::int32_t>(mServices->GetEnduranceAccumulatedScore())
                                      : static_cast<std::int32_t>(mAccumulatedScore);
        break;
    case eScoreboardTimeAttack: v.mTimeAttackTime = mAccumulatedScore; break;
    default: break;
    }
    return v;
}

void CBrevinarGame::CreateRinkScoreDisplayTexture()
{
    CRinkScoreboard& board = Scoreboard();
    TScoreboardValues values = GetScoreboardValues();
    values.mShowboatBonus = mSettings ? mSettings->GetInt(HStrNS("showboat_bonus")) : 0;
    mLastScoreboardPage = BuildScoreboardPage(GetScoreboardMode(), values);
    ++mScoreboardPagesBuilt;
    (void)board.CreateRinkScoreDisplayTexture();
}

void CBrevinarGame::ShowScores(gui::CTextProvider& provider, unsigned char* pixels, GVec2<unsigned int> size,
                               std::uint32_t mode)
{
    Scoreboard().ShowScores(provider, pixels, size, mode);
}

void CBrevinarGame::SetRinkScoreDisplayTexture(galTexture texture) { Scoreboard().SetRinkScoreDisplayTexture(texture); }

void CBrevinarGame::ResetRinkScoreDisplayTexture() { Scoreboard().ResetRinkScoreDisplayTexture(); }

void CBrevinarGame::ShowScoreFeedback(const char* text)
{
    if (mSettings) mSettings->SetString(HStrNS("score_feedback"), text);
    mScoreFeedbackTime = mWaveClock;
}

void CBrevinarGame::LoadScoreboardLogo()
{
    // The board shows the rink's own logo, the one the rink stage of
    // loading keeps (empty without one: the board keeps its picture).
    Scoreboard().mRinkLogoTexture = mRinkLogoTexture;
}

void CBrevinarGame::DropScoreboardLogo()
{
    if (mScoreboardParts) mScoreboardParts->mBoard.mRinkLogoTexture = galTexture();
}

} // namespace qor
