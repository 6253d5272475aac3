// What happens to the user's skater when a defender or the goalkeeper
// checks him, when a check just misses him and when he skates into the
// boards; and the angles the defenders judge their place by.
#include <cmath>
#include <cstdio>

#include "game/Playfield.h"
#include "game/entities/Player.h"
#include "game/entities/PlayerWallProbe.h"

namespace qor {

namespace {

using angles::kPi;
constexpr float kDegrees = 180.0f / kPi;
constexpr float kWallCheckMargin = 3.0f;
constexpr float kYard = 0.9144f;

// Brings an atan2 result, which lies between -180 and 180 degrees, into one turn counted from 0,
// so -90 becomes 270. Only one turn is ever added.
float Degrees360(float radians)
{
    const float d = radians * kDegrees;
    return d < 0.0f ? d + 360.0f : d;
}

// 45-degree sectors centred on 0, 45, 90, ...: (angle + 22.5) / 45
// truncated, none below 0, none beyond 4.
int Sector(float degrees)
{
    const float k = (degrees + 22.5f) / 45.0f;
    // Written as a negated test so that a NaN also ends in sector 0 instead of reaching the cast.
    // An angle of 100 gives 122.5 / 45 = 2.72, sector 2.
    if (!(k > 0.0f)) return 0;
    return k >= 4.0f ? 4 : static_cast<int>(k);
}

} // namespace

// Reports the last touch as a cell of a 24 by 16 grid: x = 480 on a width of 960 gives column 12.
// Without a usable touch the metric still goes out, as "0,0".
void CPlayer::QueueGridMetric(const char* name)
{
    if (!mReports) return;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    unsigned int cx = 0, cy = 0;
    if (mReports->GetLastTouch(x, y, w, h) && w > 0.0f && h > 0.0f) {
        const float gx = x * 24.0f / w, gy = y * 16.0f / h;
        // Converting a float outside the unsigned range is undefined, so the value is bounded
        // first; 4294967040 is the largest float below 2^32. NaN fails both tests and gives 0.
        cx = gx > 0.0f && gx < 4294967040.0f ? static_cast<unsigned int>(gx) : 0u;
        cy = gy > 0.0f && gy < 4294967040.0f ? static_cast<unsigned int>(gy) : 0u;
    }
    char parameter[32];
    std::snprintf(parameter, sizeof parameter, "%d,%d", static_cast<int>(cx), static_cast<int>(cy));
    mReports->QueueMetric("Gameplay", name, parameter);
}

void CPlayer::BeChecked(CHumanEntity* checker, float checkType)
{
    if (!checker) return;
    const GVec3<float> cp = checker->mPos;
    checker->SetPos(GVec3<float>(cp.x, cp.y, cp.z < 0.0f ? 0.0f : cp.z));
    const GVec3<float> at = checker->mPos;
    // How far the clamp moves him tells how deep he is in the margin along the boards. Without a
    // playfield the distance is 0 and the open ice part runs.
    const GVec3<float> c = mPlayfield ? mPlayfield->ClampPositionToLimits(mPos, kWallCheckMargin) : mPos;
    const float ex = c.x - mPos.x, ey = c.y - mPos.y, ez = c.z - mPos.z;
    const float e = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (mPlayfield && (ex != 0.0f || ey != 0.0f || ez != 0.0f) && e > 1.0f) {
        // Against the boards: pinned to the wall, facing along it.
        const GVec3<float> n = mPlayfield->GetNearestWallNormal(mPos);
        // The point is pushed 5 units against the normal and then clamped with no margin; he is
        // set down from there, l units back along the normal.
        const GVec3<float> t = mPlayfield->ClampPositionToLimits(
            GVec3<float>(mPos.x - 5.0f * n.x, mPos.y - 5.0f * n.y, mPos.z - 5.0f * n.z), 0.0f);
        const bool left = at.x < mPos.x;
        // A turn by the normal's own angle puts local -y at right angles to it, along the wall.
        // With n = (1, 0) he faces -y when the checker has the smaller x, and +y otherwise.
        const float theta = std::atan2(n.y, n.x) + (left ? 0.0f : kPi);
        const int k = Sector(std::atan2(at.y - mPos.y, at.x - mPos.x) * kDegrees);
        // The two sides mirror each other around 0.5. A checker at a bearing of 90 degrees from
        // the world's +x is in sector 2 and gives 0.8 or 0.2.
        const float angle = k <= 1 ? (left ? 1.0f : 0.0f) : k == 2 ? (left ? 0.8f : 0.2f) : (left ? 0.6f : 0.4f);
        mRadius = 0.2f;
        const float l = e > 2.0f ? 0.4f : 1.1f;
        SetPosTeleport(GVec3<float>(t.x + l * n.x, t.y + l * n.y, t.z + l * n.z));
        SetRotTeleport(TQuatF(0.0f, 0.0f, std::sin(theta * 0.5f), std::cos(theta * 0.5f)));
        Value("CheckWallDistance", e <= 2.0f ? 1.0f : 0.0f);
        Value("CheckType", checkType);
        Value("CheckAngle", angle);
        Request("WCheck");
        SetState(HS_Checked);
        Progress(23);
        return;
    }
    // In open ice: the animation by what he was doing and where the checker is.
    const GVec3<float> f = Forward();
    const float dx = at.x - mPos.x, dy = at.y - mPos.y;
    const float fl = std::sqrt(f.x * f.x + f.y * f.y), dl = std::sqrt(dx * dx + dy * dy);
    // Two skaters on the same spot have no direction between them; a cosine of 1 treats the
    // checker as straight ahead and avoids dividing by zero.
    const float cosA = fl > 0.0f && dl > 0.0f ? (f.x * dx + f.y * dy) / (fl * dl) : 1.0f;
    // Rounding can push the cosine just past 1 or -1, where acos has no answer, hence the clamp.
    const int k = Sector(std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosA))) * kDegrees);
    const GVec3<float> r = Right();
    const bool right = dx * r.x + dy * r.y >= 0.0f;
    // Fractions of a full turn, clockwise from straight ahead: a checker square on the right is
    // sector 2 and gives 0.25, on the left 0.75, behind 0.5 from either table.
    static const float sRight[] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f};
    static const float sLeft[] = {0.0f, 0.875f, 0.75f, 0.625f, 0.5f};
    Value("CheckAngle", right ? sRight[k] : sLeft[k]);
    Value("CheckType", checkType);
    switch (mState) {
    case HS_Skate: Request("RunCheck"); break;
    case HS_DekeLeft: Request("DekeLCheck"); break;
    case HS_DekeRight: Request("DekeRCheck"); break;
    case HS_SpinLeft: Request("SpinLCheck"); break;
    case HS_SpinRight: Request("SpinRCheck"); break;
    case HS_Sprint: Request("SprintCheck"); break;
    case HS_Showboat:
        // Replaces the CheckAngle sent above, since this request uses a coarser scale: 0.5 for
        // ahead or behind, 1 for right, 0 for left.
        Value("CheckAngle", k == 0 || k == 4 ? 0.5f : right ? 1.0f : 0.0f);
        Request("ShowboatCheck");
        break;
    default:
        if (checker->GetType() == HStrNS("CDefender")) {
            Request("IdleCheck");
        } else {
            Value("GKCheckAngle", 0.5f);
            Request("GKCheck");
        }
        break;
    }
    // Set only after the switch, which needs the state he was in when he was hit.
    SetState(HS_Checked);
    Progress(22);
    QueueGridMetric("Tackle");
}

void CPlayer::NearMiss(CHumanEntity* defender, float checkType)
{
    // The range test depends on the order of the values in EZFHumanState; a state added between
    // these two would be let through.
    if (!defender || mState < HS_Skate || mState > HS_Sprint) return;
    Value("CheckType", checkType);
    mMoveStep.x = 0.0f;
    const GVec3<float> l = QuatRotate(mRot, GVec3<float>(1.0f, 0.0f, 0.0f));
    // Projection on his local +x, which is his left: positive means the defender is on the left,
    // and exactly 0 counts as right.
    const float side =
        (defender->mPos.x - mPos.x) * l.x + (defender->mPos.y - mPos.y) * l.y + (defender->mPos.z - mPos.z) * l.z;
    SetState(side > 0.0f ? HS_MissLeft : HS_MissRight);
    RestartMultiplierTimeOut();
}

void CPlayer::CheckWallHit(float /*speed*/) { CheckWallHitAt(mRot); }

// Nothing changes unless the probe point collides. On a hit he is put just off the wall, facing
// it.
void CPlayer::CheckWallHitAt(TQuatF q)
{
    if (!mPlayfield) return;
    GVec3<float> a;
    const GVec3<float> p = PlayerWallProbe(mPos, q, a);
    GVec3<float> n(0.0f, 0.0f, 0.0f);
    float restitution = 0.0f;
    if (!mPlayfield->Collision(p, n, restitution)) return;
    const float al = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const GVec3<float> b(-a.x / al, -a.y / al, -a.z / al);
    float angle;
    // Within 30 degrees of head-on counts as straight. Beyond that the sign of the cross product
    // picks the side: n = (1, 0) and b = (0.5, 0.87) give -0.87, so 1.
    if (std::acos(std::fmax(-1.0f, std::fmin(1.0f, n.x * b.x + n.y * b.y))) < kPi / 6.0f)
        angle = 0.5f;
    else
        angle = b.x * n.y - b.y * n.x < 0.0f ? 1.0f : 0.0f;
    const GVec3<float> c = mPlayfield->ClampPositionToLimits(p, 0.0f);
    Value("WallhitAngle", angle);
    SetState(HS_WallHit);
    // Kept because the teleport overwrites mPos, while the point to face is taken from where he
    // stood before it.
    const GVec3<float> old = mPos;
    SetPosTeleport(GVec3<float>(c.x + 0.2f * n.x, c.y + 0.2f * n.y, c.z + 0.2f * n.z));
    SetRotTeleport(TargetFaceRot(GVec3<float>(old.x - n.x, old.y - n.y, old.z - n.z)));
    StoreActionRecord(HStrNS("WallHit"));
    QueueGridMetric("Barrier");
}

// Counted counter-clockwise from his right: right is 0, ahead 90, left 180, behind 270.
float CPlayer::GetAngleBetweenMeAndDefender(GVec3<float> point) const
{
    const GVec3<float> r = Right();
    float dx = point.x - mPos.x, dy = point.y - mPos.y;
    const float dz = point.z - mPos.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len > 0.0f) {
        dx /= len;
        dy /= len;
    }
    return Degrees360(std::atan2(r.x * dy - r.y * dx, r.x * dx + r.y * dy));
}

// Counter-clockwise from his own heading to g: 0 is the same way, 90 toward his left, 180
// opposite. The length of g does not matter, as atan2 uses only the ratio.
float CPlayer::GetAngleBetweenMyDirectionAndDefenderDirection(GVec3<float> g) const
{
    const GVec3<float> f = Forward();
    return Degrees360(std::atan2(f.x * g.y - f.y * g.x, f.x * g.x + f.y * g.y));
}

float CPlayer::GetAngleBetweenMyDirectionAndDefenderDirection(const IEntity* other) const
{
    if (!other) return 0.0f;
    return GetAngleBetweenMyDirectionAndDefenderDirection(QuatRotate(other->mRot, GVec3<float>(0.0f, -1.0f, 0.0f)));
}

float CPlayer::GetEntitySqrDistance(const IEntity* other) const
{
    // Null gives the same 0 as an entity on his own spot, so a caller that must tell them apart
    // has to test for null first.
    if (!other) return 0.0f;
    const float dx = other->mPos.x - mPos.x, dy = other->mPos.y - mPos.y, dz = other->mPos.z - mPos.z;
    return dx * dx + dy * dy + dz * dz;
}

bool CPlayer::IsNearestDefenderAwayFromXYards(float yards) const
{
    // No defender near at all.
    if (!mNearestDefenderEntity) return true;
    return yards * yards < GetEntitySqrDistance(mNearestDefenderEntity) * kYard * kYard;
}

} // namespace qor
