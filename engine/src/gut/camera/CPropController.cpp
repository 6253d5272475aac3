// The damped camera follower.
#include "gut/camera/CPropController.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "gfx/api/TransformMath.h"
#include "gfx/api/gfxScnCam.h"
#include "gut/app/Engine.h"
#include "numeric/vecmath.h"

namespace qor {

namespace {

constexpr float kPi = 3.14159265358979f;

// Moves velocity towards desired: while speeding up, a change above
// threshold is limited to maxChange; the result is limited to maxSpeed.
void Approach(GVec3<float>& velocity, const GVec3<float>& desired, float threshold, float maxChange, float maxSpeed)
{
    // Speeding up is judged by length alone. From speed 1 towards 5 along one line with maxChange
    // 0.5 the result is 1.5; from 5 towards 1 the whole change is taken at once.
    GVec3<float> change = numeric::Sub(desired, velocity);
    if (numeric::Length(velocity) < numeric::Length(desired)) {
        const float size = numeric::Length(change);
        if (size > threshold && size > maxChange) change = numeric::Scale(change, maxChange / size);
    }
    velocity = numeric::Add(velocity, change);
    const float speed = numeric::Length(velocity);
    if (speed > maxSpeed && speed != 0.0f) velocity = numeric::Scale(velocity, maxSpeed / speed);
}

// 1/sqrt(s): the bit-level estimate refined by two Newton steps.
float InvSqrtEstimate(float s)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    // Shifting the bits right halves the exponent and subtracting negates it, which gives a rough
    // 1/sqrt. It holds for positive s only.
    bits = 0x5F3759DFu - (bits >> 1);
    float k = 0.0f;
    std::memcpy(&k, &bits, sizeof k);
    // The Newton step leaves the exact answer alone: for s = 4 and k = 0.5 the factor is 1.5 - 0.5
    // * 4 * 0.25 = 1.
    k = k * (1.5f - 0.5f * s * k * k);
    k = k * (1.5f - 0.5f * s * k * k);
    return k;
}

} // namespace

// A null engine is stored and answered with false; Update then does nothing.
bool CPropController::Init(CEngine* engine)
{
    mEngine = engine;
    return mEngine != nullptr;
}

void CPropController::Update(unsigned int elapsedMs)
{
    if (!mEngine) return;
    const float dt = static_cast<float>(elapsedMs) * 0.001f;
    gfxScnFrame frame = mEngine->GetCamera().GetFrame();
    GPosQuat<float> pq{GVec3<float>(0.0f, 0.0f, 0.0f), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f)};
    frame.GetPosRot(pq);
    UpdatePos(pq.p, dt);
    UpdateRot(pq.q, dt);
    frame.SetPosRot(pq);
}

void CPropController::UpdatePos(GVec3<float>& position, float dt)
{
    // The wanted velocity grows with the distance left, so the follower slows as it nears the
    // target: 2 units away with a gain of 3 asks for speed 6.
    const GVec3<float> desired = numeric::Scale(numeric::Sub(mTargetPosition, position), mPositionGain);
    // The acceleration limit is per second, so dt turns it into the largest change for this step.
    Approach(mLinearVelocity, desired, 1e-4f, dt * mMaxLinearAcceleration, mMaxLinearSpeed);
    position = numeric::Add(position, numeric::Scale(mLinearVelocity, dt));
}

void CPropController::UpdateRot(numeric::TQuaternion<float>& rotation, float dt)
{
    using gfx::TQuatf;
    // e is the rotation still missing: e times rotation gives the target, for unit quaternions.
    const TQuatf e = gfx::QuatMul(mTargetRotation, gfx::QuatConjugate(rotation));
    constexpr float kTolerance = 0.01f;
    // q and -q are the same rotation, so w near -1 also counts as arrived. mAngularVelocity keeps
    // its value on this return.
    if (std::fabs(e.x) <= kTolerance && std::fabs(e.y) <= kTolerance && std::fabs(e.z) <= kTolerance &&
        (std::fabs(e.w - 1.0f) <= kTolerance || std::fabs(e.w + 1.0f) <= kTolerance))
        return;
    GVec3<float> axis{0.0f, 0.0f, 1.0f};
    float angle = 0.0f;
    if (std::fabs(std::fabs(e.w) - 1.0f) <= 1e-6f) {
        angle = e.w > 0.0f ? 0.0f : kPi;
    } else {
        // Rounding can push w slightly past 1, where acos has no result.
        const float w = std::fmax(-1.0f, std::fmin(1.0f, e.w));
        const float s = e.w < -1.0f ? 0.0f : 1.0f - w * w;
        float k = InvSqrtEstimate(s);
        angle = 2.0f * std::acos(w);
        // Takes the shorter way round: w = -0.5 gives an angle of 4/3 pi, which becomes 2/3 pi
        // about the opposite axis.
        if (angle > kPi) {
            k = -k;
            angle = 2.0f * kPi - angle;
        }
        axis = GVec3<float>(e.x * k, e.y * k, e.z * k);
    }
    if (angle > kPi) angle -= 2.0f * kPi;
    const GVec3<float> desired = numeric::Scale(axis, angle * mRotationGain);
    Approach(mAngularVelocity, desired, 0.001f, dt * mMaxAngularAcceleration, mMaxAngularSpeed);
    const TQuatf omega{mAngularVelocity.x, mAngularVelocity.y, mAngularVelocity.z, 0.0f};
    const TQuatf d = gfx::QuatMul(omega, rotation);
    // A rotation changes by half of omega times itself per second; this is one straight step of dt
    // along that change.
    const float h = 0.5f * dt;
    TQuatf q{rotation.x + h * d.x, rotation.y + h * d.y, rotation.z + h * d.z, rotation.w + h * d.w};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The straight step leaves the unit sphere, so the length is brought back to 1 or it would
    // drift with every update.
    rotation = TQuatf{q.x / n, q.y / n, q.z / n, q.w / n};
}

} // namespace qor
