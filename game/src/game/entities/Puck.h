#pragma once
// The puck: it rides on the carrier's stick (its scene object hangs under
// the skater's "Puck" frame and the entity follows it) until the player
// releases it; free, it moves by its own small physics (gravity, friction
// near the ice, bounces on the ice, the boards, the goalkeeper and the goal
// frame). It records its positions for the replay and plays them back.
#include <memory>

#include "dtl/vector.h"
#include "game/entities/Entity.h"
#include "game/entities/PuckBody.h"
#include "gut/anm/CRootInterpolator.h"

namespace qor {

class CHumanEntity;

struct TPuckStateRecord {
    unsigned int mTime = 0;  // ms, the puck's clock
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    bool mAttached = false;
};

class CPuck : public IEntity {
public:
    static constexpr unsigned int kStepMs = 50;
    static constexpr unsigned int kFreeRecordMs = 100;      // a record once more than this passed, free
    static constexpr unsigned int kAttachedRecordMs = 500;  // and on the stick
    static constexpr float kGravity = 9.8f;
    static constexpr float kIceHeight = 0.25f;       // below this the ice slows the puck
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
    void StoreActionRecord();
    // One physics step of `ms` milliseconds of the free puck.
    void PhysicsTick(unsigned int ms);

    // Entity.
    void SetVisible(bool visible) override;
    void Update() override;
    void ReplayUpdate(float time) override;
    void Restart() override;
    void StartReplay(float time) override;
    [[nodiscard]] HStrNS GetType() const override;

    std::unique_ptr<IPuckBody> mBody;
    gutRootInterp mRootInterp;
    CHumanEntity* mOwner = nullptr;        // the carrier, not owned
    IPuckCollider* mGoalKeeper = nullptr;  // not owned; null: nothing to hit
    bool mAttached = true;
    GVec3<float> mVelocity{0.0f, 0.0f, 4.0f};  // units per second
    float mFriction;
    int mSubSteps = 4;
    int mSubStepTime = 12;  // ms
    dtl::svector<TPuckStateRecord> mRecords;
    unsigned int mReplayIndex = 0;

private:
    void Bounce(const GVec3<float>& n, float e);
    // Entity and root interpolator to `p`.
    void PlaceAt(const GVec3<float>& p);
    void PlaceOnStick();
};

} // namespace qor
