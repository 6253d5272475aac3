// The user's skater and the puck against plain loops of their arithmetic:
// the free puck's physics step (gravity, friction near the ice, a move
// tested against the rink, the goal frame and the ice, clamped into the
// rink) against the same arithmetic written out by hand, with the same
// flight through a Box2D world (one circle in a chain of boards) beside it
// for scale; and the player's update without animation (its countdowns and
// the skating state's tests of the held keys, steering, the step, the wall
// test, the move and the replay record) against a plain loop of the same.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

#include "BenchGameRink.h"
#include "BenchRequire.h"
#include "game/Playfield.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "vyn/vyn.h"

#ifdef QOR_HAVE_BOX2D
#include <box2d/box2d.h>
#endif

using namespace qor;

namespace {

constexpr int kUpdates = 100; // one flight: 5 s of play, 400 physics steps
const GVec3<float> kStart(22.0f, 20.0f, 0.0f);
const GVec3<float> kShot(-9.0f, 23.0f, 0.0f); // into the left board, then on upfield

using benchrink::Rink;
using benchrink::Started;

void BM_PuckFlight_Puck(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    CPlayfield rink(Rink(), nullptr);
    CPuck puck;
    puck.mPlayfield = &rink;
    for (auto _ : state) {
        puck.mAttached = false;
        puck.SetPos(kStart);
        puck.mVelocity = kShot;
        for (int u = 0; u < kUpdates; ++u)
            for (int i = 0; i < puck.mSubSteps; ++i) puck.PhysicsTick(static_cast<unsigned>(puck.mSubStepTime));
        benchmark::DoNotOptimize(puck.mPos);
    }
}

// The same steps on plain floats.
void BM_PuckFlight_HandLoop(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    const CPlayfield rink(Rink(), nullptr);
    const float friction = 1.0f - 2.0f * 0.012f * 0.05f * std::log(100.0f);
    for (auto _ : state) {
        GVec3<float> p = rink.ClampPositionToLimits(kStart, 0.0f);
        GVec3<float> v = kShot;
        for (int s = 0; s < kUpdates * 4; ++s) {
            const float dt = 0.012f;
            v.z -= 9.8f * dt;
            if (p.z < 0.25f) {
                v.x *= friction;
                v.y *= friction;
            }
            GVec3<float> n;
            float e = 0;
            auto bounce = [&v](const GVec3<float>& m, float r) {
                const float k = (1.0f + r) * (v.x * m.x + v.y * m.y + v.z * m.z);
                v = GVec3<float>(v.x - k * m.x, v.y - k * m.y, v.z - k * m.z);
            };
            const GVec3<float> p1(p.x + v.x * dt, p.y + v.y * dt, p.z);
            if (rink.Collision(p1, n, e)) {
                bounce(n, e);
            } else {
                bool hit = false;
                for (const TBox3D& box : rink.mGoalColliders)
                    if (box.Collision(p1, p, n)) {
                        bounce(n, 0.02f);
                        hit = true;
                    }
                if (!hit) p = rink.ClampPositionToLimits(p1, 0.0f);
            }
            const GVec3<float> p2(p.x, p.y, p.z + v.z * dt);
            if (rink.Collision(p2, n, e))
                bounce(n, e);
            else
                p = rink.ClampPositionToLimits(p2, 0.0f);
        }
        benchmark::DoNotOptimize(p);
    }
}

#ifdef QOR_HAVE_BOX2D
// The flight in the ice plane through Box2D: one circle inside a loop of
// boards, stepped 400 times 12 ms with a damping in place of the friction.
void BM_PuckFlight_Box2D(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef boardsDef;
    b2Body* boards = world.CreateBody(&boardsDef);
    const b2Vec2 corners[4] = {b2Vec2(0, 0), b2Vec2(44.0f, 0), b2Vec2(44.0f, 114.46f), b2Vec2(0, 114.46f)};
    b2ChainShape chain;
    chain.CreateLoop(corners, 4);
    b2FixtureDef wall;
    wall.shape = &chain;
    wall.restitution = 0.7f;
    boards->CreateFixture(&wall);
    b2BodyDef puckDef;
    puckDef.type = b2_dynamicBody;
    puckDef.bullet = true;
    puckDef.linearDamping = 0.46f;
    b2Body* puck = world.CreateBody(&puckDef);
    b2CircleShape circle;
    circle.m_radius = 0.04f;
    b2FixtureDef disc;
    disc.shape = &circle;
    disc.density = 1.0f;
    disc.restitution = 0.7f;
    puck->CreateFixture(&disc);
    for (auto _ : state) {
        puck->SetTransform(b2Vec2(kStart.x, kStart.y), 0.0f);
        puck->SetLinearVelocity(b2Vec2(kShot.x, kShot.y));
        for (int s = 0; s < kUpdates * 4; ++s) world.Step(0.012f, 1, 1);
        benchmark::DoNotOptimize(puck->GetPosition());
    }
}
BENCHMARK(BM_PuckFlight_Box2D);
#endif

constexpr int kPlayUpdates = 200; // 10 s of skating, weaving left and right

void BM_PlayerUpdate_Player(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    CPlayfield rink(Rink(), nullptr);
    CPlayer player;
    player.mPlayfield = &rink;
    for (auto _ : state) {
        player.mRecords.clear();
        player.mTime = player.mLastRecordTime = 0;
        player.SetPos(GVec3<float>(22.0f, 10.0f, 0.0f));
        player.SetRot(TQuatF(0.0f, 0.0f, 1.0f, 0.0f));
        player.CHumanEntity::SetState(HS_Skate);
        player.mSpeedInput = -1.0f;
        for (int u = 0; u < kPlayUpdates; ++u) {
            player.mTurnInput = (u / 20) % 2 ? 0.5f : -0.5f;
            player.Update(qor::MakeStepRecord(50));
        }
        benchmark::DoNotOptimize(player.mPos);
    }
}

// What the skater's update keeps besides its arithmetic, and so the plain
// loop too: its countdowns (the dodge's wait, the score multiplier's time-out
// and the sound block), the held keys the skating state tests every update
// (walk or run, sprint, showboat, brake; none held here, as in the player's
// run) and the heading it keeps.
struct TPlainKeep {
    float mSpeedInput = -1.0f;
    bool mSprintHeld = false;
    bool mShowboatHeld = false;
    bool mShowboatAllowed = false;
    bool mBrakeHeld = false;
    bool mMultiplierFrozen = false;
    unsigned mDodgeCooldown = 0;
    unsigned mMultiplierTimeOut = 0;
    unsigned mSoundBlock = 0;
    unsigned mStateChanges = 0;
    TQuatF mHeading;
};

// The same update written out: the countdowns, the skating state's tests,
// steer, step, the wall test ahead, the move clamped into the rink and a
// record every 150 ms. Like the skater, it takes the turn's sine and cosine
// again only when the turn's angle changes (here every 20 updates).
void BM_PlayerUpdate_PlainLoop(benchmark::State& state)
{
    BenchRequire(Started(), "runtime");
    const CPlayfield rink(Rink(), nullptr);
    const TPlayerConstants c = LoadPlayerConstants(nullptr, qor::MakeStepRecord(50));
    // The skater's own record list, as the player's update fills it.
    dtl::svector<THumanStateRecord> records;
    TPlainKeep keep;
    for (auto _ : state) {
        records.clear();
        unsigned time = 0, last = 0, timeInState = 0;
        GVec3<float> p = rink.ClampPositionToLimits(GVec3<float>(22.0f, 10.0f, 0.0f), 0.5f);
        TQuatF q(0.0f, 0.0f, 1.0f, 0.0f);
        GVec3<float> s(0.0f, 0.0f, 0.0f);
        float banking = 0.5f;
        float turn = std::numeric_limits<float>::quiet_NaN(), turnSin = 0.0f, turnCos = 1.0f;
        // Read from memory, as the skater reads his keys.
        benchmark::DoNotOptimize(keep);
        for (int u = 0; u < kPlayUpdates; ++u) {
            if (keep.mDodgeCooldown > 0) --keep.mDodgeCooldown;
            if (keep.mMultiplierTimeOut > 0 && !keep.mMultiplierFrozen)
                keep.mMultiplierTimeOut = keep.mMultiplierTimeOut > 50 ? keep.mMultiplierTimeOut - 50 : 0;
            const float h = (u / 20) % 2 ? 0.5f : -0.5f;
            const bool walk = keep.mSpeedInput >= 0.8f;
            s.x = -c.mRunStrafe * h;
            const float a = (walk ? c.mWalkSteer : c.mRunSteer) * h;
            if (!(-a == turn)) {
                turn = -a;
                turnSin = std::sin(turn * 0.5f);
                turnCos = std::cos(turn * 0.5f);
            }
            q = QuatMul(q, TQuatF(0.0f, 0.0f, turnSin, turnCos));
            s.y = -(walk ? c.mWalkSpeed : c.mRunSpeed);
            if (keep.mSprintHeld || (keep.mShowboatHeld && keep.mShowboatAllowed) || keep.mBrakeHeld)
                ++keep.mStateChanges;
            const GVec3<float> ahead(-0.75f * (2.0f * (q.x * q.y - q.w * q.z)),
                                     -0.75f * (1.0f - 2.0f * (q.x * q.x + q.z * q.z)),
                                     -0.75f * (2.0f * (q.y * q.z + q.w * q.x)));
            GVec3<float> n;
            float e = 0;
            benchmark::DoNotOptimize(rink.Collision(GVec3<float>(p.x + ahead.x, p.y + ahead.y, p.z), n, e));
            banking = std::fmin(0.9f, std::fmax(0.1f, h + 0.5f));
            keep.mHeading = q;
            if (keep.mSoundBlock != 0) --keep.mSoundBlock;
            time += 50;
            timeInState += 50;
            const GVec3<float> d = QuatRotate(q, s);
            // The skater's length first, then the clamp into the rink.
            GVec3<float> moved(p.x + d.x, p.y + d.y, p.z + d.z);
            if (moved.y > rink.mHumansLength) moved.y = rink.mHumansLength;
            p = rink.ClampPositionToLimits(moved, 0.5f);
            if (time > last + 100) {
                THumanStateRecord r;
                r.mTime = time;
                r.mPos = p;
                r.mRot = q;
                (void)records.push_back(r);
                last = time;
            }
        }
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(banking);
        benchmark::DoNotOptimize(timeInState);
        benchmark::DoNotOptimize(keep);
    }
}

} // namespace

BENCHMARK(BM_PuckFlight_Puck);
BENCHMARK(BM_PuckFlight_HandLoop);
BENCHMARK(BM_PlayerUpdate_Player);
BENCHMARK(BM_PlayerUpdate_PlainLoop);

BENCHMARK_MAIN();
