// libFuzzer target: a wave file (text when the input opens with '{' past
// any comments, else binary with its digest appended) read into the wave
// records, whose lists then stay within what the file can give, then
// started on a game module.
#include <cstdint>

#include "FuzzDoc.h"
#include "game/Barrier.h"
#include "game/BrevinarGame.h"
#include "game/WaveFile.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {
void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    TWaveData wave;
    (void)ReadWaveFile(res::CResLock(&doc), "fuzz.wave", wave);
    qorfuzz::Check(wave.mDefenders.size() <= TWaveData::kMaxDefenders);
    for (const TPolyline& b : wave.mBarriers) {
        qorfuzz::Check(b.mPoints.size() >= 2 && b.mPoints[0] == b.mPoints[b.mPoints.size() - 1]);
        // The barrier built from it answers for any point.
        CBarrier barrier;
        barrier.SetPerimeter(new TPolyline(b));
        (void)barrier.PointInsidePerimeter(b.mPoints[0].x, b.mPoints[0].y);
        (void)barrier.PointInsidePerimeter(barrier.mMinX + barrier.mWidth * 0.5f, barrier.mMinY);
    }
    for (const TWaveDefender& d : wave.mDefenders)
        for (std::uint32_t k = 0; k < 3; ++k) (void)d.AttemptsToCheck(k);
    // The same document through a game module's start-up, without graphics:
    // the wave's lists match the records and a restart and a change to an
    // empty wave leave only the player and the puck.
    CBrevinarGame game;
    game.CreatePlayerObject();
    game.LoadProcessStart();
    game.LoadPlayer();
    game.LoadWaveFromRes(res::CResLock(&doc), 1);
    const TPlaySnapshot loaded = game.Snapshot();
    qorfuzz::Check(loaded.mScorePatchCount == wave.mScorePatches.size());
    qorfuzz::Check(loaded.mBarrierCount == wave.mBarriers.size());
    qorfuzz::Check(loaded.mShootAreaCount == wave.mShootAreas.size());
    qorfuzz::Check(loaded.mWaveTime == wave.mWaveTime);
    game.RestartWave();
    game.LoadNextWaveFromRes(res::CResLock(), 2);
    const TPlaySnapshot next = game.Snapshot();
    qorfuzz::Check(next.mPlaces.size() == 2 && next.mPathCount == 0);
    return 0;
}
