#pragma once
// What the camera tests share: scripted entities that stand in for the
// player, the goalkeeper and the puck, a rink, one camera update with its
// outputs, and a recording of what the manager hands the engine camera.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/BrevinarCamera.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraView.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "play_fixture.h"

namespace camtest {

using qor::CBrevinarCamera;
using qor::GVec3;
using qor::TQuatF;
using V3 = GVec3<float>;

// An entity of a given type name whose state, heading and steering the test
// scripts; a "CPlayer" answers the player's camera queries.
class CScriptedEntity : public qor::IEntity, public qor::ICameraPlayerInfo {
public:
    explicit CScriptedEntity(const char* type, V3 pos = {10.0f, 50.0f, 0.0f}) : mType(type)
    {
        mPos = pos;
        mRadius = 0.5f;
    }
    void Update(const qor::TStepRecord&) override {}
    HStrNS GetType() const override { return HStrNS(mType.c_str()); }
    int GetCameraState() const override { return mState; }
    TQuatF GetHeadingRot() const override { return mRot; }
    float GetSteering() const override { return mSteering; }

    std::string mType;
    int mState = 2;
    float mSteering = 0.0f;
};

// Rotation about z by `degrees`.
inline TQuatF Heading(float degrees)
{
    const float h = degrees * 0.5f * 3.14159265f / 180.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

// One update's outputs; the view starts from `in`.
struct TView {
    bool result = false;
    V3 eye{0.0f, 0.0f, 0.0f}, lookAt{0.0f, 0.0f, 0.0f}, up{0.0f, 0.0f, 1.0f}, vibration{9.0f, 9.0f, 9.0f};
    bool restartBlend = false, smooth = false, changed = false;
};

inline TView Step(CBrevinarCamera& c, unsigned int ms = 50, float side = 0.0f, TView in = TView{})
{
    // A frame without a view hands nothing back: the outputs stay as `in`.
    TView v = in;
    const CBrevinarCamera::TCameraFrame f = c.Update(true, v.eye, v.lookAt, v.up, side, ms);
    v.result = f.HasView;
    v.restartBlend = f.RestartBlend;
    v.smooth = f.Smooth;
    v.changed = f.Changed;
    if (f.HasView) v.vibration = f.Shaking ? c.ShakeOffset : V3(0.0f, 0.0f, 0.0f);
    return v;
}

inline bool Near(const V3& a, const V3& b, float tol = 1e-4f)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Whether a view shows the ice below the horizon and the roof above it:
// its up is a unit vector square to the line of sight, pointing to the
// world's up (+z) side, and it rolls the picture neither way (no part of it
// along the sideways axis).
inline ::testing::AssertionResult IceBelowTheHorizon(const V3& eye, const V3& lookAt, const V3& up)
{
    V3 f{lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
    const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (!(fl > 0.0f)) return ::testing::AssertionFailure() << "no line of sight";
    f = V3(f.x / fl, f.y / fl, f.z / fl);
    const float ul = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    // Sideways: the line of sight crossed with the world's up.
    V3 side{f.y, -f.x, 0.0f};
    const float sl = std::sqrt(side.x * side.x + side.y * side.y);
    if (sl > 0.0f) side = V3(side.x / sl, side.y / sl, 0.0f);
    const float along = (f.x * up.x + f.y * up.y + f.z * up.z) / ul;
    const float roll = (side.x * up.x + side.y * up.y) / ul;
    if (std::fabs(ul - 1.0f) > 1e-4f || std::fabs(along) > 1e-4f || std::fabs(roll) > 1e-4f || !(up.z > 0.0f))
        return ::testing::AssertionFailure() << "up (" << up.x << ", " << up.y << ", " << up.z << ") looking along ("
                                             << f.x << ", " << f.y << ", " << f.z << ")";
    return ::testing::AssertionSuccess();
}

// Records every call in order, one line each.
class CViewRecorder : public qor::ICameraView {
public:
    void MakeCurrent() override { ++mCurrentCalls; }
    void SetFOV(float fov, bool vertical) override
    {
        char b[64];
        std::snprintf(b, sizeof b, "fov %.4f %d", fov, vertical ? 1 : 0);
        mLines.emplace_back(b);
        mRecords.push_back({fov, vertical ? 1.0f : 0.0f});
    }
    void SetToLookAt(const V3& e, const V3& l, const V3& u, int ms) override
    {
        char b[160];
        std::snprintf(b, sizeof b, "look %.3f %.3f %.3f | %.3f %.3f %.3f | %.3f %.3f %.3f | %d", e.x, e.y, e.z, l.x,
                      l.y, l.z, u.x, u.y, u.z, ms);
        mLines.emplace_back(b);
        mRecords.push_back({e.x, e.y, e.z, l.x, l.y, l.z, u.x, u.y, u.z, static_cast<float>(ms)});
        mLastEye = e;
        mLastMs = ms;
    }
    std::vector<std::string> mLines;
    // The same calls as numbers: a field of view (2 values: fov, vertical)
    // or a look-at (10: eye, look-at, up, ms).
    std::vector<std::vector<float>> mRecords;
    int mCurrentCalls = 0;
    V3 mLastEye{0.0f, 0.0f, 0.0f};
    int mLastMs = -1;
};

class CCameraTest : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        mContext.Seed(7u);
        mRink = std::make_unique<qor::CPlayfield>(qor::TPlayfieldConfig{}, nullptr); // 20 x 100
    }
    void TearDown() override
    {
        mRink.reset();
        playtest::CPlayTest::TearDown();
    }
    std::unique_ptr<qor::CPlayfield> mRink;
};

} // namespace camtest
