// The opponents against plain loops of their arithmetic: one second of play
// (20 updates) of N patrolling defenders with the goalkeeper and the
// defender manager's selection, against the same patrol, body sampling,
// contact tests, selection and replay records written out over arrays of
// positions; and the manager's selection of 64 attackers against a
// std::sort of the same candidates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "BenchGameRink.h"
#include "BenchRequire.h"
#include "game/BrevinarDefenderManager.h"
#include "game/Playfield.h"
#include "game/WaveFile.h"
#include "game/entities/Defender.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/Player.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

// Each update below is a 50 ms step, so 20 of them make 1000 ms. Both opponent benchmarks read
// this count and must keep the same step length to stay comparable.
constexpr int kUpdates = 20; // one second of play

using benchrink::Rink;
using benchrink::Started;

TDefenderSection Section()
{
    TDefenderSection s;
    for (std::uint32_t r = 0; r < kDefenderRowCount; ++r)
        for (std::uint32_t d = 0; d < 3; ++d) s.mRows[r][d] = DefenderRowDefault(static_cast<EDefenderRow>(r), d);
    TDefenderCheckDef c;
    c.mType = 0.0f;
    c.mDistanceMax = 2.5f;
    c.mDistanceMin[0] = c.mDistanceMin[1] = c.mDistanceMin[2] = 1.4f;
    (void)s.mChecks.push_back(c);
    return s;
}

// A closed square patrol of side 8 around a centre spread over the rink.
GVec3<float> Centre(int i)
{
    // The x offset depends on i modulo 4 and the y offset on i modulo 50, so centres repeat after
    // 100 defenders. For i = 5, 35 % 28 = 7 gives x = 15 and 65 % 50 = 15 gives y = 55.
    return GVec3<float>(8.0f + static_cast<float>((i * 7) % 28), 40.0f + static_cast<float>((i * 13) % 50), 0.0f);
}

// Holds one wave whose defenders point at the rink, player, keeper and paths stored beside them,
// so an instance must stay where it was built. Members are destroyed in reverse order, which
// removes the defenders before the objects they point to.
struct TWave {
    explicit TWave(int n) : mRink(Rink(), nullptr)
    {
        mPlayer.mPlayfield = &mRink;
        mPlayer.SetPos(GVec3<float>(22.0f, 10.0f, 0.0f));
        // A half turn about z, matching the angle 3.14159265 that the plain loop uses for the
        // player's side vector.
        mPlayer.SetRot(TQuatF(0.0f, 0.0f, 1.0f, 0.0f));
        mPlayer.CHumanEntity::SetState(HS_Skate);
        mKeeper.mPlayfield = &mRink;
        mKeeper.SetPlayer(&mPlayer);
        mKeeper.SetPos(GVec3<float>(22.0f, 100.0f, 0.0f));
        mManager.mPlayer = &mPlayer;
        mManager.mPlayfield = &mRink;
        mManager.mAttackMode = CBrevinarDefenderManager::All;
        const TDefenderSection section = Section();
        // Sized once before the loop, because each defender keeps the address of its element and a
        // later growth of the vector would move them.
        mPaths.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const GVec3<float> c = Centre(i);
            TPolyline& p = mPaths[static_cast<std::size_t>(i)];
            for (const GVec3<float>& o :
                 {GVec3<float>(-4, -4, 0), GVec3<float>(4, -4, 0), GVec3<float>(4, 4, 0), GVec3<float>(-4, 4, 0)})
                (void)p.mPoints.push_back(GVec3<float>(c.x + o.x, c.y + o.y, 0.0f));
            p.mClosed = true;
            auto d = std::make_unique<CDefender>();
            d->mPlayfield = &mRink;
            d->SetPlayer(&mPlayer);
            d->mGoalKeeper = &mKeeper;
            d->mPath = &p;
            d->mAwarenessRadius = 1.0f; // nobody in front is near enough to be sent
            d->LoadConstants(1, section);
            // The manager gets the raw pointer before ownership moves into mDefenders. Moving the
            // unique_ptr leaves the defender at the same address, so the pointer still holds.
            mManager.AddDefender(d.get());
            mDefenders.push_back(std::move(d));
        }
    }
    // Puts the wave back at the same starting point, so that each iteration plays the same second
    // and the replay records don't pile up from one iteration to the next.
    void Reset()
    {
        for (std::size_t i = 0; i < mDefenders.size(); ++i) {
            CDefender& d = *mDefenders[i];
            d.mRecords.clear();
            d.mTime = d.mLastRecordTime = 0;
            d.SetPos(mPaths[i].mPoints[0]);
            d.SetRot(TQuatF(0.0f, 0.0f, 0.0f, 1.0f));
            d.CHumanEntity::SetState(HS_FollowPolyline);
            // Set after SetState, so this value stands whatever the state change does to the
            // timer.
            d.mTimeInState = 1000;
            // The defender stands on corner 0, so corner 1 is the first one to head for. The
            // follow point is copied from mPos and therefore has to come after SetPos.
            d.mPathPoint = 1;
            d.mFollowPos = d.mPos;
        }
        mKeeper.mRecords.clear();
        mKeeper.mTime = mKeeper.mLastRecordTime = 0;
        mManager.InitWave();
    }

    CPlayfield mRink;
    CPlayer mPlayer;
    CGoalKeeper mKeeper;
    CBrevinarDefenderManager mManager;
    std::vector<TPolyline> mPaths;
    std::vector<std::unique_ptr<CDefender>> mDefenders;
};

// Builds the wave outside the timed loop and times the reset together with the 20 updates, as the
// plain loop does with its own reset. The argument is the number of defenders and must be at least
// 1, since defender 0 is read at the end.
void BM_Opponents_Engine(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    TWave wave(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        wave.Reset();
        for (int u = 0; u < kUpdates; ++u) {
            wave.mManager.Update(qor::MakeStepRecord(50));
            wave.mKeeper.Update(qor::MakeStepRecord(50));
        }
        benchmark::DoNotOptimize(wave.mDefenders[0]->mPos);
    }
}

// The defenders as arrays: positions, headings, follow points and path
// indices, and the same per-update work.
struct TPlain {
    // Parallel arrays with one element per defender. mAngle is in radians about z, with 0 facing
    // down the y axis, and mPoint is the index of the corner being headed for.
    std::vector<GVec3<float>> mPos, mFollow;
    std::vector<float> mAngle;
    std::vector<unsigned> mPoint;
    std::vector<std::vector<THumanStateRecord>> mRecords;
};

// Turns v counter-clockwise about z by a radians and leaves z alone. A quarter turn takes (0, -1,
// 0) to (1, 0, 0).
inline GVec3<float> Rotate(float a, GVec3<float> v)
{
    const float c = std::cos(a), s = std::sin(a);
    return GVec3<float>(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
}

// Plays the same second as the engine benchmark over flat arrays: for each update it moves the
// defenders one by one, then runs the selection over their new positions. Paths and array sizes
// are set up before timing, so the loop body pays only for resetting values, the arithmetic and
// the records.
void BM_Opponents_PlainLoop(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    const int n = static_cast<int>(state.range(0));
    const CPlayfield rink(Rink(), nullptr);
    std::vector<std::vector<GVec3<float>>> paths(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const GVec3<float> c = Centre(i);
        for (const GVec3<float>& o :
             {GVec3<float>(-4, -4, 0), GVec3<float>(4, -4, 0), GVec3<float>(4, 4, 0), GVec3<float>(-4, 4, 0)})
            paths[static_cast<std::size_t>(i)].push_back(GVec3<float>(c.x + o.x, c.y + o.y, 0.0f));
    }
    const GVec3<float> player(22.0f, 10.0f, 0.0f);
    // The factor 0.05 is the 50 ms step in seconds, so speed comes to 0.01 units per update, or
    // 0.2 units over the whole second.
    const float speed = 0.2f * 0.05f, poly = 0.1f * 0.05f;
    TPlain w;
    w.mPos.resize(static_cast<std::size_t>(n));
    w.mFollow.resize(static_cast<std::size_t>(n));
    w.mAngle.resize(static_cast<std::size_t>(n));
    w.mPoint.resize(static_cast<std::size_t>(n));
    w.mRecords.resize(static_cast<std::size_t>(n));
    std::vector<std::pair<float, int>> front;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            w.mPos[i] = w.mFollow[i] = paths[i][0];
            w.mAngle[i] = 0.0f;
            w.mPoint[i] = 1;
            w.mRecords[i].clear();
        }
        unsigned time = 0, last = 0;
        for (int u = 0; u < kUpdates; ++u) {
            time += 50;
            for (int i = 0; i < n; ++i) {
                GVec3<float>& p = w.mPos[i];
                // Body points and the contact test against the player, within
                // reach of him only.
                const float rx = p.x - player.x, ry = p.y - player.y;
                // Compares squared lengths to avoid a square root: 4 stands for a reach of 2
                // units.
                if (rx * rx + ry * ry < 4.0f) {
                    GVec3<float> body[13];
                    const GVec3<float> left = Rotate(w.mAngle[i], GVec3<float>(1, 0, 0));
                    // The points climb by 0.15 from 0 to 1.8, while k % 3 shifts them sideways by
                    // 0, 0.1 or 0.2.
                    for (int k = 0; k < 13; ++k)
                        body[k] = GVec3<float>(p.x + left.x * 0.1f * static_cast<float>(k % 3),
                                               p.y + left.y * 0.1f * static_cast<float>(k % 3),
                                               0.15f * static_cast<float>(k));
                    bool touch = false;
                    for (int k = 0; k < 13 && !touch; ++k)
                        for (int j = 0; j < 3; ++j) {
                            const float dx = body[k].x - player.x, dy = body[k].y - player.y, dz = body[k].z - player.z;
                            // The limit 0.04 is a distance of 0.2 squared. Once touch is true the
                            // || skips the remaining arithmetic and the outer loop ends.
                            touch = touch || dx * dx + dy * dy + dz * dz < 0.04f;
                        }
                    benchmark::DoNotOptimize(touch);
                }
                // The patrol: the next point, the follow point one unit on.
                const std::vector<GVec3<float>>& path = paths[i];
                const GVec3<float> t = path[w.mPoint[i]];
                const float ex = t.x - p.x, ey = t.y - p.y;
                // Within 5 units of the corner the next one is taken, and the modulo closes the
                // square by leading from corner 3 back to 0. At the start the distance is 8, and
                // 64 is not below 25, so corner 1 stays the target.
                if (ex * ex + ey * ey < 25.0f) w.mPoint[i] = (w.mPoint[i] + 1) % path.size();
                const GVec3<float> q = path[w.mPoint[i]];
                float dx = q.x - w.mFollow[i].x, dy = q.y - w.mFollow[i].y;
                const float len = std::sqrt(dx * dx + dy * dy);
                // The follow point moves one unit per update, so a side of 8 takes eight updates.
                // Once it sits on the corner len is 0, and the test prevents a division by zero.
                if (len > 0.0f) {
                    dx /= len;
                    dy /= len;
                    w.mFollow[i] = GVec3<float>(w.mFollow[i].x + dx, w.mFollow[i].y + dy, 0.0f);
                }
                const GVec3<float> h = Rotate(w.mAngle[i], GVec3<float>(0, -1, 0));
                // The signed angle from the current heading to the path direction, from their
                // cross and dot products. It has to be taken before mAngle changes below, and is
                // handed to DoNotOptimize so that the work is not removed.
                const float bank = std::atan2(h.x * dy - h.y * dx, h.x * dx + h.y * dy);
                benchmark::DoNotOptimize(bank);
                const float fx = w.mFollow[i].x - p.x, fy = w.mFollow[i].y - p.y;
                // Inverts Rotate(a, (0, -1, 0)), which gives (sin a, -cos a). A follow point
                // straight along +x gives atan2(1, 0), a quarter turn, and the step below then
                // goes along +x. With no offset the old heading is kept.
                if (fx != 0.0f || fy != 0.0f) w.mAngle[i] = std::atan2(fx, -fy);
                const GVec3<float> step = Rotate(w.mAngle[i], GVec3<float>(0, -speed - poly * 0.0f, 0));
                p = rink.ClampPositionToLimits(GVec3<float>(p.x + step.x, p.y + step.y, p.z), 0.5f);
                // The comparison is strict, so records fall at 150, 300, 450, 600, 750 and 900 ms:
                // six per defender in each iteration.
                if (time > last + 100) {
                    THumanStateRecord r;
                    r.mTime = time;
                    r.mPos = p;
                    w.mRecords[i].push_back(r);
                }
            }
            // Updated after the loop because the defenders share it. Setting it inside would let
            // only the first defender record.
            if (time > last + 100) last = time;
            // The selection: distance and the player's angle to each.
            front.clear();
            // Half a turn takes (-1, 0, 0) to (1, 0, 0), so the angle a below is positive for
            // defenders with a larger y than the player, which is the side he faces.
            const GVec3<float> right = Rotate(3.14159265f, GVec3<float>(-1, 0, 0));
            for (int i = 0; i < n; ++i) {
                float dx = w.mPos[i].x - player.x, dy = w.mPos[i].y - player.y;
                const float len = std::sqrt(dx * dx + dy * dy);
                dx /= len;
                dy /= len;
                const float a = std::atan2(right.x * dy - right.y * dx, right.x * dx + right.y * dy);
                // The radius of 1 is the mAwarenessRadius set in TWave, and the squared distance
                // is kept as the key.
                if (a > 0.0f && len < 1.0f) front.emplace_back(len * len, i);
            }
            benchmark::DoNotOptimize(front.data());
        }
        benchmark::DoNotOptimize(w.mPos[0]);
    }
}

// Selection of 64 defenders standing in front of the player within their
// awareness radius: the manager's farthest-first lists.
void BM_Selection_Manager(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    TWave wave(64);
    wave.Reset();
    for (std::size_t i = 0; i < wave.mDefenders.size(); ++i) {
        CDefender& d = *wave.mDefenders[i];
        // Starting corners lie less than 80 units from the player, so a radius of 200 takes in the
        // whole wave.
        d.mAwarenessRadius = 200.0f;
        d.CHumanEntity::SetState(HS_Wait);
        d.mTimeInState = 1000;
    }
    for (auto _ : state) {
        for (const auto& d : wave.mDefenders) {
            // Restored in each iteration by plain stores rather than SetState, which keeps the
            // preparation cheap. BM_Selection_StdSort repeats the same two stores, so their cost
            // falls on both sides.
            d->mState = HS_Wait;
            d->mTimeInState = 1000;
        }
        wave.mManager.mReadyToAttack = true;
        wave.mManager.DoAllEntitiesAttack();
        benchmark::DoNotOptimize(wave.mManager.mAttacking.size());
    }
}

// Collects the candidates from an identical wave and sorts them farthest first. Squared distances
// order the same way as distances, so no square root is needed.
void BM_Selection_StdSort(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    TWave wave(64);
    wave.Reset();
    std::vector<std::pair<float, CDefender*>> list;
    // Room for the whole wave, so the list does not allocate while being filled in the timed loop.
    list.reserve(64);
    for (auto _ : state) {
        list.clear();
        for (const auto& d : wave.mDefenders) {
            d->mState = HS_Wait;
            d->mTimeInState = 1000;
            d->mMayCheck = true;
            const float dx = d->mPos.x - wave.mPlayer.mPos.x, dy = d->mPos.y - wave.mPlayer.mPos.y;
            const float a = wave.mPlayer.GetAngleBetweenMeAndDefender(d->mPos);
            if (a < 180.0f) list.emplace_back(dx * dx + dy * dy, d.get());
        }
        // A stable sort keeps defenders at equal distance in the order of the wave.
        std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        benchmark::DoNotOptimize(list.data());
    }
}

} // namespace

// The counts must match those of the plain loop below for the results to be compared line by line.
// At 1024 defenders many share a square, as Centre has 100 different results.
BENCHMARK(BM_Opponents_Engine)->Arg(6)->Arg(64)->Arg(1024);
BENCHMARK(BM_Opponents_PlainLoop)->Arg(6)->Arg(64)->Arg(1024);
BENCHMARK(BM_Selection_Manager);
BENCHMARK(BM_Selection_StdSort);

BENCHMARK_MAIN();
