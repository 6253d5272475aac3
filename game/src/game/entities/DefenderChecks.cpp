// The angle, radius and behind tests a defender and the defender manager
// use to decide on a check.
#include <cmath>

#include "game/entities/Defender.h"
#include "game/entities/Player.h"

namespace qor {

namespace {

using angles::kPi;
constexpr float kToDegrees = 180.0f / kPi;

// Forward is local -y. Dropping z leaves the length below 1 for a tilted skater, which the atan2
// and sign tests here tolerate.
GVec3<float> PlaneHeading(const TQuatF& rot)
{
    const GVec3<float> h = QuatRotate(rot, GVec3<float>(0.0f, -1.0f, 0.0f));
    return GVec3<float>(h.x, h.y, 0.0f);
}

} // namespace

// Blends the check's two squared distances by the angle between the headings.
float CDefender::GetSqrCheckRadius() const
{
    if (!HasCheck()) return 0.0f;
    const TCheck& c = mChecks[mCurrentCheck];
    if (!mUser) return c.mSqrDistanceMax;
    const GVec3<float> a = Heading();
    const GVec3<float> b = PlaneHeading(mUser->mRot);
    const float angle = std::fabs(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y));
    // Maps 0 to 180 degrees onto 2 to 4. Equal headings give t = 0 and the maximum, 45 degrees
    // gives 2.5 and the midpoint, and 90 degrees or more gives the minimum.
    const float o = (angle + kPi) * 2.0f / kPi;
    const float t = (o < 1.0f || o > 3.0f) ? 1.0f : std::fabs(2.0f - o);
    return (1.0f - t) * c.mSqrDistanceMax + t * c.mSqrDistanceMin;
}

// The sign of the offset along the other's heading decides; standing exactly beside him is not
// behind.
bool CDefender::ImInBack(const IEntity* other) const
{
    if (!other) return false;
    const GVec3<float> h = PlaneHeading(other->mRot);
    return h.x * (mPos.x - other->mPos.x) + h.y * (mPos.y - other->mPos.y) < 0.0f;
}

bool CDefender::IsDefenderInBackOfPlayer() const { return ImInBack(mUser); }

// Degrees off mForward, not off the rotation as in GetAngleBetweenPlayer. A height difference
// lengthens the divisor and so widens the angle.
float CDefender::ISeePlayer() const
{
    if (!mUser) return 0.0f;
    const float dx = mUser->mPos.x - mPos.x, dy = mUser->mPos.y - mPos.y, dz = mUser->mPos.z - mPos.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // On top of the player counts as seeing him straight ahead.
    if (!(len > 0.0f)) return 0.0f;
    const float dot = (mForward.x * dx + mForward.y * dy) / len;
    return std::fabs(std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot)))) * kToDegrees;
}

float CDefender::GetAngleBetweenPlayer() const
{
    if (!mUser) return 0.0f;
    const GVec3<float> h = Heading();
    const float dx = mUser->mPos.x - mPos.x, dy = mUser->mPos.y - mPos.y;
    return std::fabs(std::atan2(h.x * dy - h.y * dx, h.x * dx + h.y * dy)) * kToDegrees;
}

// The squared distance in the ice plane. Without a player it is 0, which reads as contact, so
// callers must test mUser themselves.
float CDefender::GetDistanceWithPlayer() const
{
    if (!mUser) return 0.0f;
    const float dx = mUser->mPos.x - mPos.x, dy = mUser->mPos.y - mPos.y;
    return dx * dx + dy * dy;
}

} // namespace qor
