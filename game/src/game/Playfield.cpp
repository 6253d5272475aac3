/*
 * Reads the rink's configuration, builds the goal's boxes from it, and tells which board or region
 * a point belongs to. Both constructors end in the one taking a configuration, which copies the
 * sizes and then calls BuildGoal. The boxes are computed only there, so a later change to the
 * public width or length does not move them. The wall normal shares its corner test with the
 * inline collision code of the header.
 */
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
    // Needs the width and length read above: the defaults 20 and 100 give (10, 103.91, 0).
    out.mGoalPos = GVec3<float>(out.mWidth * 0.5f, out.mLength * 0.5f + CPlayfield::kGoalLineOffset, 0.0f);
    const struct {
        const char* mKey;
        GVec3<float>& mOut;
    } arrays[] = {
        {"goal", out.mGoalPos}, {"light_direction", out.mLightDirection}, {"light_diffuse", out.mLightDiffuse}};
    for (const auto& a : arrays)
        if (!ReadVec3(section(HStrNS(a.mKey)), a.mOut)) {
            // The loop carries on after a bad array, so one pass reports every faulty key.
            ReportPlayProblem(
                "brevinar.config: playfield \"%s\" is missing or not three numbers; a neutral value is used", a.mKey);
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
{}

CPlayfield::CPlayfield(const TPlayfieldConfig& config, CParticleManager* particles)
    : mWidth(config.mWidth), mLength(config.mLength), mHumansLength(config.mHumansLength), mGoalPos(config.mGoalPos),
      mParticles(particles)
{
    BuildGoal();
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

void CPlayfield::BuildGoal()
{
    const float cx = mWidth * 0.5f;
    // Computed from the length, not from mGoalPos: a configured "goal" does not move these boxes.
    const float gy = mLength * 0.5f + kGoalLineOffset;
    auto box = [](GVec3<float> min, GVec3<float> size) {
        return TBox3D{min, GVec3<float>(min.x + size.x, min.y + size.y, min.z + size.z)};
    };
    (void)mGoalColliders.push_back(box(GVec3<float>(cx - 1.195f, gy - 0.74f, 0), GVec3<float>(0.2f, 1.18f, 1.35f)));
    (void)mGoalColliders.push_back(
        box(GVec3<float>(cx + 1.195f - 0.2f, gy - 0.74f, 0), GVec3<float>(0.2f, 1.18f, 1.35f)));
    // Five stacked slabs form the sloping back, each 0.27 higher and 0.08 further forward. The
    // lowest spans gy + 0.44 to gy + 0.74 from the ice up, starting where the side boxes end; the
    // top one spans gy + 0.12 to gy + 0.42 and ends at 1.35, the height of the sides.
    for (int i = 0; i < 5; ++i)
        (void)mGoalColliders.push_back(
            box(GVec3<float>(cx - 1.195f, gy + 0.74f - 0.3f - 0.08f * i, 0.27f * i), GVec3<float>(2.39f, 0.3f, 0.27f)));
    // Reaches 0.2 further out in front than the side boxes do.
    mGoalBox = TBox3D{GVec3<float>(cx - 1.195f, gy - 0.2f - 0.74f, 0), GVec3<float>(cx + 1.195f, gy + 0.74f, 1.35f)};
}

GVec3<float> CPlayfield::GetNearestWallNormal(GVec3<float> p) const
{
    float cx, cy;
    if (CornerSquare(p, cx, cy) >= 0) {
        const float dx = cx - p.x, dy = cy - p.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        if (l > 0.0f) return GVec3<float>(dx / l, dy / l, 0);
        // At the centre itself: the diagonal away from the corner, into the rink.
        const float d = 0.70710678f;
        return GVec3<float>(cx <= mWidth * 0.5f ? d : -d, cy <= mLength * 0.5f ? d : -d, 0);
    }
    // On a rink 20 wide the corner squares take both ends except x = 10 exactly, so (10, 3)
    // arrives here and gets (0, 1, 0).
    if (p.y < mWidth * 0.5f) return GVec3<float>(0, 1, 0);
    if (p.y > mLength - mWidth * 0.5f) return GVec3<float>(0, -1, 0);
    // A tie goes to the high side: x = 10 of 20 gives (-1, 0, 0).
    return p.x >= mWidth * 0.5f ? GVec3<float>(-1, 0, 0) : GVec3<float>(1, 0, 0);
}

// The ends are tested before the sides, so corners get their own regions. With width 20 and margin
// 2, (1, 1) is eNearLeft and (1, 50) is eLeft, while x = 2 is no longer left.
int CPlayfield::GetRegion(const GVec3<float>& p, float m) const
{
    const bool left = p.x<m, right = p.x> mWidth - m;
    if (p.y < m) return left ? eNearLeft : right ? eNearRight : eNearEnd;
    if (p.y > mLength - m) return left ? eFarLeft : right ? eFarRight : eFarEnd;
    return left ? eLeft : right ? eRight : eMiddle;
}

} // namespace qor
