/*
 * A light frame that reads its direction and colour from a document and keeps a bounding volume
 * for the spatial structure. Init builds the node first, since a missing direction is worked out
 * from the node's rotation. A property animation can later drive the direction through
 * OnAnimUpdate, which goes by the entry that AddAnimProps registers. MarkDirty flags the spatial
 * node, and UpdateSpatial writes the volume from position, light type and range.
 */
#include "gfx/api/CScnLight.h"

#include <limits>

#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/DocReading.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/spatial/CSpatialNode.h"
#include "phy/col/FixedDir.h"
#include "res/CRes.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

CScnLight::~CScnLight() = default;

std::uint32_t CScnLight::NextSerial()
{
    static std::uint32_t sNext = 0; // main thread only, as every frame
    // Increments first, so the first serial is 1 and 0 appears only after the counter wraps.
    return ++sNext;
}

bool CScnLight::Init(const THStr& name, const THStr& rootName, const res::CResLock& doc, CHierarchyNode* parent,
                     CWorld* world, bool skipVisuals)
{
    if (!QOR_CHECK(world != nullptr, "gfx::CScnLight::Init: CWorld can't be null here!!!")) return false;
    CHierarchyRoot* root = CHierarchyRoot::Make(this, rootName);
    if (!root) return false;
    if (parent && !parent->Link(root)) {
        CHierarchyNode::Destroy(root);
        return false;
    }
    const bool ok = CScnFrame::Init(name, doc, root, world, skipVisuals);
    mFlags |= 0x101u;
    if (!ok) return false;
    // Without a document the light is valid and keeps the direction and colour it already had.
    if (doc.IsEmpty()) return true;
    const res::CResLock props = doc(gid_Properties);
    const res::CResLock dir = props(THStr("Direction"));
    if (dir.IsEmpty()) {
        const TAffinef global = mNode->GetGlobal();
        // The default direction is the node's local negative z axis turned by its global rotation,
        // so an unrotated node gives 0, 0, -1.
        mDirection = MulVec(global.mRot, GVec3<float>{0.f, 0.f, -1.f});
    } else if (!docread::ReadVec3(dir, mDirection)) {
        QOR_CHECK(false, "scene document %s: light '%s' Direction must be three floats", docread::SourceOf(doc),
                  name.c_str());
        return false;
    }
    const res::CResLock color = props(THStr("Color"));
    GVec3<float> rgb{0.f, 0.f, 0.f};
    if (!color.IsEmpty()) {
        if (!docread::ReadVec3(color, rgb)) {
            QOR_CHECK(false, "scene document %s: light '%s' Color must be three floats", docread::SourceOf(doc),
                      name.c_str());
            return false;
        }
        // The document gives three floats and alpha is fixed at 1. A missing Color leaves mDiffuse
        // untouched.
        mDiffuse = gal::TColor(rgb.x, rgb.y, rgb.z, 1.f);
    }
    return true;
}

void CScnLight::AddAnimProps(CPropRange& range)
{
    (void)range.Add(CPropDef(gid_Direction, PropTypeOf<GVec3<float>>()), &mDirection);
}

void CScnLight::OnAnimUpdate(CPropRange& range)
{
    const CPropTable* table = range.GetTable();
    if (!table || range.GetSize() == 0) return;
    const std::uint32_t at = range.GetBegin();
    const GVec3<float>* dir = table->GetValueAs<GVec3<float>>(at);
    // Zero flags mean there is no new value for the direction, so one set by other code is not
    // overwritten.
    if (!dir || table->GetFlags(at) == 0) return;
    SetDirection(*dir);
    // Clears just the first entry, the one applied here, so the same value is not applied again
    // next time.
    CPropRange(range, 0, 1).ClearModified();
}

void CScnLight::MarkDirty()
{
    if (mSpatialNode) (void)mSpatialNode->SetDirty();
}

void CScnLight::UpdateSpatial(bool force)
{
    (void)force;
    if (!mSpatialNode) return;
    GVec3<float> p = mNode ? mNode->GetGlobal().mPos : GVec3<float>{0.f, 0.f, 0.f};
    float r = 0.f;
    switch (mLightType) {
    // The largest float swamps any ordinary position, so the volume spans practically everything
    // and the light's place does not matter.
    case eLightType_Directional: r = std::numeric_limits<float>::max(); break;
    case eLightType_Spot:
    case eLightType_Point: r = mRangeMax; break;
    // Any other type shrinks to a single point at the origin, as r stays 0.
    default: p = {0.f, 0.f, 0.f}; break;
    }
    float proj[phy::col::kFixedDirCount];
    phy::col::FixedDir::Project(p, proj);
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) {
        // Each fixed direction gets an interval around the projected position: a point light
        // projected to 5 with range 10 covers -5 to 15. A spot light uses the same full range,
        // whatever its direction.
        mSpatialNode->mVol[k].mMin = proj[k] - r;
        mSpatialNode->mVol[k].mMax = proj[k] + r;
    }
}

} // namespace qor::gfx
