#include "game/Playfield.h"

#include <algorithm>
#include <cmath>

#include "game/GameDocs.h"
#include "game/ParticleManager.h"
#include "game/Report.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
constexpr float R = CPlayfield::kCornerRadius;

} // namespace

bool ReadPlayfieldConfig(const res::CResLock& section, TPlayfieldConfig& out)
{
    out.mWidth = ReadReal(section(HStrNS("width")), 20.0f);
    out.mLength = ReadReal(section(HStrNS("length")), 100.0f);
    out.mHumansLength = ReadReal(section(HStrNS("humans_length")), 90.0f);
    bool ok = true;
    out.mGoalPos = GVec3<float>(out.mWidth * 0.5f, out.mLength * 0.5f + CPlayfield::kGoalLineOffset, 0.0f);
    const struct {
        const char* mKey;
        GVec3<float>& mOut;
    } arrays[] = {{"goal", out.mGoalPos}, {"light_direction", out.mLightDirection}, {"light_diffuse", out.mLightDiffuse}};
    for (const auto& a : arrays)
        if (!ReadVec3(section(HStrNS(a.mKey)), a.mOut)) {
            ReportPlayProblem("brevinar.config: playfield \"%s\" is missing or not three numbers; a neutral value is used",
                              a.mKey);
            ok = false;
        }
    return ok;
}

namespace {

TPlayfieldConfig ConfigFrom(res::CResManager* manager)
{
    TPlayfieldConfig config;
    (void)ReadPlayfieldConfig(LoadGameConfigSection(manager, "playfield"), config);
    return config;
}

} // namespace

CPlayfield::CPlayfield(res::CResManager* manager, IParticleStage* stage)
    : CPlayfield(ConfigFrom(manager), new CParticleManager(manager, stage))
{
}

CPlayfield::CPlayfield(const TPlayfieldConfig& config, CParticleManager* particles)
    : mWidth(config.mWidth),
      mLength(config.mLength),
      mHumansLength(config.mHumansLength),
      mGoalPos(config.mGoalPos),
      mParticles(particles)
{
    __BuildGoal();
}

CPlayfield::~CPlayfield()
{
    delete mParticles;
    mParticles = nullptr;
    mGoalColliders.clear();
    mLight.Reset();
    mLightsGroup.Reset();
}

void CPlayfield::SetLightDirection(const GVec3<float>& dir)
{
    if (mLight.IsOk()) mLight.SetDirection(dir);
}

void CPlayfield::__BuildGoal()
{
    const float cx = mWidth * 0.5f;
    const float gy = mLength * 0.5f + kGoalLineOffset;
    auto box = [](GVec3<float> min, GVec3<float> size) {
        return TBox3D{min, GVec3<float>(min.x + size.x, min.y + size.y, min.z + size.z)};
    };
    (void)mGoalColliders.push_back(box(GVec3<float>(cx - 1.195f, gy - 0.74f, 0), GVec3<float>(0.2f, 1.18f, 1.35f)));
    (void)mGoalColliders.push_back(
        box(GVec3<float>(cx + 1.195f - 0.2f, gy - 0.74f, 0), GVec3<float>(0.2f, 1.18f, 1.35f)));
    for (int i = 0; i < 5; ++i)
        (void)mGoalColliders.push_back(box(GVec3<float>(cx - 1.195f, gy + 0.74f - 0.3f - 0.08f * i, 0.27f * i),
                                           GVec3<float>(2.39f, 0.3f, 0.27f)));
    mGoalBox = TBox3D{GVec3<float>(cx - 1.195f, gy - 0.2f - 0.74f, 0), GVec3<float>(cx + 1.195f, gy + 0.74f, 1.35f)};
}

int CPlayfield::__CornerSquare(const GVec3<float>& p, float& cx, float& cy) const
{
    const bool left = p.x < R, right = p.x > mWidth - R;
    const bool far = p.y > mLength - R, near = p.y < R;
    if (left && far) { cx = R; cy = mLength - R; return 0; }
    if (right && far) { cx = mWidth - R; cy = mLength - R; return 1; }
    if (left && near) { cx = R; cy = R; return 2; }
    if (right && near) { cx = mWidth - R; cy = R; return 3; }
    return -1;
}

bool CPlayfield::Collision(GVec3<float> p, GVec3<float>& normal, float& factor) const
{
    if (p.z < 0.0f) {
        normal = GVec3<float>(0, 0, 1);
        factor = 0.3f;
        return true;
    }
    float cx, cy;
    if (__CornerSquare(p, cx, cy) >= 0) {
        const float dx = cx - p.x, dy = cy - p.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        if (!(l > R)) return false;
        normal = GVec3<float>(dx / l, dy / l, 0);
        factor = 0.7f;
        return true;
    }
    GVec3<float> n;
    if (p.x < 0.0f)
        n = GVec3<float>(1, 0, 0);
    else if (p.x > mWidth)
        n = GVec3<float>(-1, 0, 0);
    else if (p.y < 0.0f)
        n = GVec3<float>(0, 1, 0);
    else if (p.y > mLength)
        n = GVec3<float>(0, -1, 0);
    else
        return false;
    normal = n;
    factor = 0.7f;
    return true;
}

GVec3<float> CPlayfield::__Clamp(GVec3<float> p, float r, bool& cornerMoved) const
{
    float x = std::min(std::max(p.x, r), mWidth - r);
    float y = std::min(std::max(p.y, r), mLength - r);
    cornerMoved = false;
    // A body as wide as the corner (or wider) fits only at its centre.
    const float reach = std::max(R - r, 0.0f);
    const struct {
        bool mLeft, mNear;
    } steps[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& s : steps) {
        const bool inX = s.mLeft ? x <= R : x >= mWidth - R;
        const bool inY = s.mNear ? y <= R : y >= mLength - R;
        if (!inX || !inY) continue;
        const float cx = s.mLeft ? R : mWidth - R, cy = s.mNear ? R : mLength - R;
        const float dx = x - cx, dy = y - cy;
        const float l = std::sqrt(dx * dx + dy * dy);
        if (l > reach) {
            x = cx + reach * dx / l;
            y = cy + reach * dy / l;
            cornerMoved = true;
        }
    }
    return GVec3<float>(x, y, p.z);
}

GVec3<float> CPlayfield::ClampPositionToLimits(GVec3<float> p, float radius) const
{
    bool corner = false;
    GVec3<float> q = __Clamp(p, radius, corner);
    if (corner) q.z = 0.0f;
    return q;
}

GVec3<float> CPlayfield::ClampPositionToLimitsKeepingHeight(GVec3<float> p, float radius) const
{
    bool corner = false;
    return __Clamp(p, radius, corner);
}

bool CPlayfield::NeedClampPositionToLimits(GVec3<float> p, float radius) const
{
    bool corner = false;
    const GVec3<float> q = __Clamp(p, radius, corner);
    return q.x != p.x || q.y != p.y;
}

GVec3<float> CPlayfield::GetNearestWallNormal(GVec3<float> p) const
{
    float cx, cy;
    if (__CornerSquare(p, cx, cy) >= 0) {
        const float dx = cx - p.x, dy = cy - p.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        if (l > 0.0f) return GVec3<float>(dx / l, dy / l, 0);
        // At the centre itself: the diagonal away from the corner, into the rink.
        const float d = 0.70710678f;
        return GVec3<float>(cx <= mWidth * 0.5f ? d : -d, cy <= mLength * 0.5f ? d : -d, 0);
    }
    if (p.y < mWidth * 0.5f) return GVec3<float>(0, 1, 0);
    if (p.y > mLength - mWidth * 0.5f) return GVec3<float>(0, -1, 0);
    return p.x >= mWidth * 0.5f ? GVec3<float>(-1, 0, 0) : GVec3<float>(1, 0, 0);
}

int CPlayfield::GetRegion(const GVec3<float>& p, float m) const
{
    const bool left = p.x < m, right = p.x > mWidth - m;
    if (p.y < m) return left ? eNearLeft : right ? eNearRight : eNearEnd;
    if (p.y > mLength - m) return left ? eFarLeft : right ? eFarRight : eFarEnd;
    return left ? eLeft : right ? eRight : eMiddle;
}

} // namespace qor
