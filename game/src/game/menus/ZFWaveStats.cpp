/*
 * Steps the visit's entry sound on each update, then asks the keeper, when there is one, for its
 * announcement.
 */
#include "game/menus/ZFWaveStats.h"

#include "GIDs/GameGID.h"
#include "game/ZFAchievements.h"

namespace qor {

IGameModule::HStrNS CZFWaveStats::GetName() const { return HStrNS(gid_WaveStats); }

void CZFWaveStats::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    if (mKeeper) (void)mKeeper->ShowFirst();
}

} // namespace qor
