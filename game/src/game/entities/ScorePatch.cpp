/*
 * Runs a scoring patch: the test whether a point lies on it, its way along a path of points, and
 * its scene object, textured by score. LoadTextures fills one shared set of textures, and
 * LoadVisuals dresses the object from the set it is handed, so that set must be filled first.
 * Update moves the patch and passes its place to the root interpolator, whose controller drives
 * the object. A taken patch stops moving until Restart clears the flag.
 */
#include "game/entities/ScorePatch.h"

#include <cmath>

#include "game/WaveRecords.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// The order must match the indices from PatchTextureIndex: 0 red, 1 yellow, 2 blue.
const char* const kTextureFiles[3] = {"textures_nomipmap/scorepatch/Score_NoArrowPatches_Red.tex",
                                      "textures_nomipmap/scorepatch/Score_NoArrowPatches_Yellow.tex",
                                      "textures_nomipmap/scorepatch/Score_NoArrowPatches_Blue.tex"};

// Every patch of every wave wears one of these.
TPatchTextures& Shared()
{
    // Built on the first call, so it does not depend on the order in which static objects are set
    // up.
    static TPatchTextures sTextures;
    return sTextures;
}

} // namespace

// Only the area decides, not the shape. The first two limits are the areas of their models, 15 *
// 13 = 195 and 10 * 7 = 70, so a patch of 12 by 8, area 96, takes the 10x7 model.
const char* PatchGroupFile(float width, float depth)
{
    const float area = width * depth;
    if (area >= 195.0f) return "graphics/ScoreCorePatches_Red_500_15x13.grp";
    if (area >= 70.0f) return "graphics/ScoreCorePatches_Red_500_10x7.grp";
    return "graphics/ScoreCorePatches_Red_500_6x4.grp";
}

// Only exactly 500 and 200 have their own texture; every other score takes the third.
unsigned PatchTextureIndex(unsigned score) { return score == 500 ? 0u : score == 200 ? 1u : 2u; }

CScorePatch::~CScorePatch()
{
    if (mScnObj.IsOk()) {
        // The group is asked for while the object is still in place, because it is needed after
        // the unlinking to release the object.
        gfxScnGrp group = mScnObj.GetParentGroup();
        mScnObj.GetFrame().UnLink();
        if (group.IsOk()) group.ReleaseObject(mScnObj);
    }
    mRootInterp = gutRootInterp();
    mScnObj = gfxScnObj();
}

IEntity::HStrNS CScorePatch::GetType() const
{
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sType("CScorePatch");
    return sType;
}

// The rectangle is centred on mPos, parallel to the axes, and its edges count as inside: a width
// of 6 at x = 10 covers 7 to 13.
bool CScorePatch::IsInsidePatch(float x, float y) const
{
    const float hw = mWidth * 0.5f, hd = mDepth * 0.5f;
    return mPos.x - hw <= x && x <= mPos.x + hw && mPos.y - hd <= y && y <= mPos.y + hd;
}

void CScorePatch::SetVisible(bool visible)
{
    IEntity::SetVisible(visible);
    // Before LoadVisuals there is no object; the flag is kept and applied when one is created.
    if (mScnObj.IsOk()) mScnObj.SetEnabled(visible, true);
}

void CScorePatch::Restart()
{
    IEntity::Restart();
    mTaken = false;
}

void CScorePatch::RestartPosition()
{
    IEntity::RestartPosition();
    // Back to the patch's own starting index on the path, so patches sharing a path can start at
    // different points.
    if (mPath) mPathPos = mPathIndex;
}

void CScorePatch::Update(const TStepRecord& step)
{
    mStep = step;
    const std::uint32_t count = mPath ? mPath->mPoints.size() : 0u;
    if (count != 0 && !mTaken) {
        // A negative, NaN or too large position becomes 0, because casting it to an integer would
        // be undefined.
        const float whole = mPathPos > 0.0f && mPathPos < 4294967040.0f ? mPathPos : 0.0f;
        std::uint32_t i = static_cast<std::uint32_t>(whole);
        std::uint32_t j = i + 1;
        // The patch heads for point j, the one after i. With four points and i = 3, a loop gives j
        // = 0; without a loop both become 3, and equal indices mean that the patch has arrived and
        // stands still.
        if (mLoop) {
            i %= count;
            j %= count;
        } else {
            if (i > count - 1) i = count - 1;
            if (j > count - 1) j = count - 1;
        }
        if (i != j) {
            const GVec3<float>& p = mPath->mPoints[j];
            const float dx = p.x - mPos.x, dy = p.y - mPos.y, dz = p.z - mPos.z;
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float advance = mSpeed * step.mStepSeconds;
            // On the point already: nothing to aim at, only to pass it.
            if (len > 0.0f) SetPos(GVec3<float>(mPos.x + advance * dx / len, mPos.y + advance * dy / len, kHeight));
            // The distance is the one before the move, so the next point is taken once this move
            // overshoots. At speed 2 and a step of 0.05 s the advance is 0.1, and a point 0.08
            // away counts as passed.
            if (len < advance) mPathPos += 1.0f;
        }
    }
    mRootInterp.SetPos(mPos, static_cast<int>(mStep.mStepMs));
}

void CScorePatch::LoadTextures(gfxManager manager)
{
    TPatchTextures& shared = Shared();
    for (unsigned i = 0; i < 3; ++i) shared.mTextures[i] = manager.GetTexture(resFileId(kTextureFiles[i]));
}

void CScorePatch::UnloadTextures()
{
    // This empties only the shared set; the materials that were given a texture are not touched
    // here.
    for (galTexture& texture : Shared().mTextures) texture = galTexture();
}

const TPatchTextures& CScorePatch::SharedTextures() { return Shared(); }

bool CScorePatch::LoadVisuals(gfxScene scene, gfxManager manager, const TPatchTextures& textures)
{
    if (!scene.IsOk()) return false;
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sGroup("ScorePatches");
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sName("scorepatch");
    gfxScnGrp group = scene.FindGroup(sGroup);
    if (!group.IsOk()) group = scene.CreateGroup(sGroup, res::CResRef(), true);
    const res::CResRef desc = manager.GetDesc(resFileId(PatchGroupFile(mWidth, mDepth)));
    if (desc.IsEmpty() || !group.IsOk()) return false;
    mScnObj = group.CreateObject(sName, desc, false);
    if (!mScnObj.IsOk()) return false;
    // The visible flag may have been changed before the object existed, so it is applied now.
    mScnObj.SetEnabled(mVisible, true);
    const galTexture& texture = textures.mTextures[PatchTextureIndex(mScore)];
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sTexture0("texture0"), sDiffuse("diffuse");
    for (int v = 0; v < mScnObj.GetNumVisuals(); ++v) {
        const gfxVisual visual = mScnObj.GetVisual(v);
        for (unsigned m = 0; m < visual.GetNumMaterials(); ++m) {
            gfxMaterial material = visual.GetMaterial(m);
            unsigned slot = material.FindTexture(sTexture0);
            // "texture0" is preferred and "diffuse" is the fallback; a material with neither keeps
            // its own textures.
            if (slot == gfxMaterial::kInvalid) slot = material.FindTexture(sDiffuse);
            if (slot != gfxMaterial::kInvalid) (void)material.SetTexture(slot, texture);
        }
    }
    mRootInterp = gutRootInterp(gutRootInterp::CreateRootController());
    mScnObj.SetRootController(mRootInterp.GetRootController());
    gfxScnFrame frame = mScnObj.GetFrame();
    frame.SetScale(GVec3<float>(mWidth, mDepth, 1.0f));
    mScnObj.SetTransparentLayer(1, false);
    // The frame and the interpolator both get the current place, so the object does not wait for
    // the first Update to be put there.
    frame.SetPos(mPos);
    mRootInterp.SetPos(mPos, static_cast<int>(mStep.mStepMs));
    return true;
}

} // namespace qor
