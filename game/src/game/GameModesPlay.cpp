/*
 * Presents the running game through the interface the game modes use, passing calls on and
 * converting lives between signed and unsigned counts.
 */
#include "game/GameModesPlay.h"

#include "game/BrevinarGame.h"
#include "game/entities/Player.h"

namespace qor {

std::uint32_t CBrevinarGameModesPlay::GetLives() const
{
    const std::int32_t lives = mGame.GetLives();
    // Without the test, -1 would become 4294967295 lives.
    return lives > 0 ? static_cast<std::uint32_t>(lives) : 0u;
}

void CBrevinarGameModesPlay::SetLives(std::uint32_t lives)
{
    // The game counts lives in a signed word; more than it holds is as good
    // as endless.
    mGame.SetLives(lives > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(lives));
}

std::uint32_t CBrevinarGameModesPlay::GetWaveClock() const { return mGame.GetWaveClock(); }

std::uint32_t CBrevinarGameModesPlay::GetWaveRemainingTime() const { return mGame.GetWaveRemainingTime(); }

TWaveResult CBrevinarGameModesPlay::GetWaveResult() const
{
    // Without a player the defaults stand: score 0, multiplier 1, distance 0. The flow flag keeps
    // its default either way.
    TWaveResult result;
    if (const CPlayer* player = mGame.GetPlayer()) {
        result.mTotalScore = player->GetTotalScore();
        result.mScoreMultiplier = player->mMultiplier;
        result.mShotDistance = player->mShootDistance;
    }
    return result;
}

} // namespace qor
