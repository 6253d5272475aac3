#pragma once
// The puck: it rides on the carrier's stick (its scene object hangs under
// the skater's "Puck" frame and the entity follows it) until the player
// releases it; free, it moves by its own small physics (gravity, friction
// near the ice, bounces on the ice, the boards, the goalkeeper and the goal
// frame). It records its positions for the replay and plays them back.
#include <memory>

#include "dtl/vector.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "game/entities/PuckBody.h"
#include "gut/anm/CRootInterpolator.h"

namespace qor {

class CHumanEntity;

struct TPuckStateRecord {
    unsigned int mTime = 0; // ms, the puck's clock
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    bool mAttached = false;
};

class CPuck final : public IEntity {
public:
    static constexpr unsigned int kFreeRecordMs = 100;     // a record once more than this passed, free
    static constexpr unsigned int kAttachedRecordMs = 500; // and on the stick
    static constexpr float kGravity = 9.8f;
    static constexpr float kIceHeight = 0.25f; // below this the ice slows the puck
    static constexpr float kGoalBoxRestitution = 0.02f;
    // Records older than this, measured back from the newest, are dropped:
    // far beyond any replay shown, so a long play cannot grow the list.
    static constexpr unsigned int kRecordSpanMs = 120000;

    CPuck();
    ~CPuck() override;

    // The scene object (owned); null: none, every call that needs it does
    // nothing. Shown with the entity's visible flag.
    void SetBody(std::unique_ptr<IPuckBody> body);
    IPuckBody* GetBody() const { return mBody.get(); }

    void SetFollowPlayerStick(bool attach);
    // On the stick, the puck takes the stick's place again: called after
    // the scene moved the carrier, so that play reads the place the puck is
    // drawn at rather than the one it had before the move.
    void FollowStick()
    {
        if (mAttached && mBody) SetPos(mBody->GetWorldPos());
    }
    void StoreActionRecord();
    // One physics step of `ms` milliseconds of the free puck. Inline: four
    // run every update, and the caller keeps the values in registers.
    void PhysicsTick(unsigned int ms);

    // Entity.
    void SetVisible(bool visible) override;
    void Update(const TStepRecord& step) override;
    void ReplayUpdate(float time) override;
    void Restart() override;
    void StartReplay(float time) override;
    [[nodiscard]] HStrNS GetType() const override;

    std::unique_ptr<IPuckBody> mBody;
    gutRootInterp mRootInterp;
    CHumanEntity* mOwner = nullptr;       // the carrier, not owned
    IPuckCollider* mGoalKeeper = nullptr; // not owned; null: nothing to hit
    bool mAttached = true;
    GVec3<float> mVelocity{0.0f, 0.0f, 4.0f}; // units per second
    // Speed kept along the ice per physics tick, set for the length of the
    // step last handed to Update (the default step before the first).
    float mFriction;
    int mSubSteps = 4;
    int mSubStepTime = 12; // ms
    dtl::svector<TPuckStateRecord> mRecords;
    unsigned int mReplayIndex = 0;

private:
    // What SetPos does for the puck (it keeps IEntity's), written out so the
    // physics step keeps its values in registers.
    void MoveTo(const GVec3<float>& p) { mPos = mPlayfield ? mPlayfield->ClampPositionToLimits(p, mRadius) : p; }
    // Entity and root interpolator to `p`.
    void PlaceAt(const GVec3<float>& p);
    void PlaceOnStick();
};

// A bounce on a surface of inward normal n and restitution e sets
// v = v - (1 + e)(v.n)n and leaves the position for that move.
[[gnu::always_inline]] inline void CPuck::PhysicsTick(unsigned int ms)
{
    const float dt = static_cast<float>(ms) / 1000.0f;
    // Locals: the stores through `this` would otherwise reload every value.
    GVec3<float> v = mVelocity;
    const GVec3<float> p = mPos;
    const CPlayfield* rink = mPlayfield;
    const auto bounce = [&v](const GVec3<float>& n, float e) {
        const float k = (1.0f + e) * (v.x * n.x + v.y * n.y + v.z * n.z);
        v = GVec3<float>(v.x - k * n.x, v.y - k * n.y, v.z - k * n.z);
    };
    v.z -= kGravity * dt;
    if (p.z < kIceHeight) {
        v.x *= mFriction;
        v.y *= mFriction;
    }
    GVec3<float> n(0.0f, 0.0f, 0.0f);
    float e = 0.0f;
    const GVec3<float> p1(p.x + v.x * dt, p.y + v.y * dt, p.z);
    if (rink && rink->Collision(p1, n, e)) {
        bounce(n, e);
    } else if (mGoalKeeper && mGoalKeeper->Collision(p1, n, e)) {
        bounce(n, e);
    } else {
        bool hit = false;
        if (rink)
            for (const TBox3D& box : rink->mGoalColliders)
                if (box.Collision(p1, p, n)) {
                    bounce(n, kGoalBoxRestitution);
                    hit = true;
                }
        if (!hit) MoveTo(p1);
    }
    const GVec3<float> q = mPos;
    const GVec3<float> p2(q.x, q.y, q.z + v.z * dt);
    if (rink && rink->Collision(p2, n, e))
        bounce(n, e);
    else
        MoveTo(p2);
    mVelocity = v;
}

} // namespace qor
