#pragma once
// What the player, puck and patch tests share: a rink as the game builds it
// from "brevinar.config", an animation that logs what the skater asks of it
// and hands out events the test queues, and scene-object stand-ins.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "game/entities/PuckBody.h"
#include "game/entities/SkaterAnimation.h"
#include "play_fixture.h"

namespace playertest {

using namespace qor;
using playtest::HStr;

// The rink of "brevinar.config": 44 wide, 114.46 long, the goal at
// (22, 111.14).
inline TPlayfieldConfig RinkConfig()
{
    TPlayfieldConfig c;
    c.mWidth = 44.0f;
    c.mLength = 114.46f;
    c.mHumansLength = 100.0f;
    c.mGoalPos = GVec3<float>(22.0f, 111.14f, 0.0f);
    return c;
}

// Requests are logged as "name", values kept by name; every request is
// known unless listed in mUnknown. Events queued by the test are handed
// out on the next TakeEvents of their track.
class CLogAnimation : public ISkaterAnimation {
public:
    bool SendRequest(const char* name) override
    {
        mRequests.push_back(name);
        return mUnknown.count(name) == 0;
    }
    void CancelAllRequests() override {}
    bool SetActiveState(const char*) override { return true; }
    void RestartState() override {}
    void SetValue(const HStrNS& name, float value) override
    {
        mValues[name.c_str()] = value;
        mValueLog.push_back(std::string(name.c_str()));
    }
    void SetSpeed(float) override {}
    void TrackEvents(const HStrNS& track) override { mTracked.push_back(track.c_str()); }
    int TakeEvents(gutSMEvent* out, int max, const HStrNS& track) override
    {
        int n = 0;
        std::vector<std::pair<std::string, unsigned>> rest;
        for (const auto& e : mQueued) {
            if (n < max && track == HStrNS(e.first.c_str())) {
                out[n].mName = HStrNS(e.first.c_str());
                out[n].mEventUserData = e.second;
                ++n;
            } else {
                rest.push_back(e);
            }
        }
        mQueued = rest;
        return n;
    }
    void RecordSnapshots(unsigned, unsigned) override {}
    void PlaySnapshots(float, unsigned, bool) override {}
    void StopSnapshots() override {}
    unsigned CurrentStateId() const override { return 0; }
    const char* CurrentStateName() const override { return ""; }
    gfx::IAnimController* GetAnimController() override { return nullptr; }

    float Value(const char* name) const
    {
        auto it = mValues.find(name);
        return it == mValues.end() ? -1.0f : it->second;
    }
    std::string LastRequest() const { return mRequests.empty() ? "" : mRequests.back(); }

    std::vector<std::string> mRequests;
    std::set<std::string> mUnknown;
    std::map<std::string, float> mValues;
    std::vector<std::string> mValueLog;
    std::vector<std::string> mTracked;
    std::vector<std::pair<std::string, unsigned>> mQueued;
};

// A skater's scene object: a frame pose; its "Puck" frame at mStick.
class CStubBody : public ISkaterBody {
public:
    void SetEnabled(bool) override {}
    void SetAnimController(gfx::IAnimController*) override {}
    // With mFollow the animation's root stays where that entity is.
    GVec3<float> GetFramePos() const override { return mFollow ? mFollow->mPos : mPos; }
    TQuatF GetFrameRot() const override { return mFollow ? mFollow->mRot : mRot; }
    void SetFramePos(const GVec3<float>& pos) override { mPos = pos; }
    void SetFrameRot(const TQuatF& rot) override { mRot = rot; }
    void SetRootController(gfx::IRootController*) override {}
    gfxScnObj GetObject() const override { return gfxScnObj(); }
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    TQuatF mRot{0.0f, 0.0f, 0.0f, 1.0f};
    // Where the "Puck" frame is: mStick, or, following an entity, that
    // offset from it.
    GVec3<float> Stick() const
    {
        return mFollow
                   ? GVec3<float>(mFollow->mPos.x + mStick.x, mFollow->mPos.y + mStick.y, mFollow->mPos.z + mStick.z)
                   : mStick;
    }
    GVec3<float> mStick{0.0f, 0.0f, 0.0f};
    const IEntity* mFollow = nullptr;
};

// The puck's scene object: on the stick it sits at the carrier's mStick.
class CStubPuckBody : public IPuckBody {
public:
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    GVec3<float> GetWorldPos() const override
    {
        return mCarrier ? static_cast<const CStubBody*>(mCarrier)->Stick() : mPos;
    }
    void SetFramePos(const GVec3<float>& pos) override { mPos = pos; }
    void AttachToStick(ISkaterBody* carrier) override
    {
        mCarrier = carrier;
        mRoot = nullptr;
        mLog.push_back("attach");
    }
    void Release(ISkaterBody* carrier, gfx::IRootController* root) override
    {
        mPos = GetWorldPos();
        (void)carrier;
        mCarrier = nullptr;
        mRoot = root;
        mLog.push_back("release");
    }
    GVec3<float> StickPos(const ISkaterBody* carrier, GVec3<float> fallback) const override
    {
        return carrier ? static_cast<const CStubBody*>(carrier)->Stick() : fallback;
    }
    bool mEnabled = false;
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    ISkaterBody* mCarrier = nullptr;
    gfx::IRootController* mRoot = nullptr;
    std::vector<std::string> mLog;
};

// A solid ball standing in for the goalkeeper.
class CBallCollider : public IPuckCollider {
public:
    bool Collision(GVec3<float> p, GVec3<float>& normal, float& restitution) const override
    {
        const float dx = p.x - mCentre.x, dy = p.y - mCentre.y;
        if (dx * dx + dy * dy > mRadius * mRadius) return false;
        normal = GVec3<float>(-1.0f, 0.0f, 0.0f);
        restitution = 0.5f;
        ++mHits;
        return true;
    }
    GVec3<float> mCentre{0.0f, 0.0f, 0.0f};
    float mRadius = 0.0f;
    mutable int mHits = 0;
};

} // namespace playertest
