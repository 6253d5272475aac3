/*
 * Keeps a flat rectangle, with its plane, axes, centre and size, read from a scene document, and
 * gives the spatial index a volume around it. Init sets defaults first and replaces them only when
 * the whole set of properties has been read. UpdateSpatial then works from the centre and size.
 */
#include "gfx/api/CScnReflector.h"

#include <cmath>

#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/DocReading.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/spatial/CSpatialNode.h"
#include "phy/col/FixedDir.h"
#include "res/CRes.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CScnReflector::~CScnReflector() = default;

bool CScnReflector::Init(const THStr& name, const THStr& rootName, const res::CResLock& doc, CHierarchyNode* parent,
                         CWorld* world, bool skipVisuals)
{
    mPlane = {0.f, 0.f, 1.f, -0.f};
    mCenter = {0.f, 0.f, 0.f};
    mNormal = {0.f, 0.f, 1.f};
    mTangent = {0.f, 1.f, 0.f};
    mBitangent = {1.f, 0.f, 0.f};
    mWidth = mHeight = 0.f;
    CHierarchyRoot* root = CHierarchyRoot::Make(this, rootName);
    if (!root) return false;
    // A root that could not be linked belongs to nobody yet, so it is destroyed here.
    if (parent && !parent->Link(root)) {
        CHierarchyNode::Destroy(root);
        return false;
    }
    if (!CScnFrame::Init(name, doc, root, world, skipVisuals)) return false;
    // An empty document is accepted and keeps the defaults: a rectangle of zero size facing up.
    if (doc.IsEmpty()) return true;
    // Read into locals so a refused document leaves the defaults.
    const res::CResLock props = doc(gid_Properties);
    GVec3<float> normal{}, tangent{}, bitangent{}, center{};
    float width = 0.f, height = 0.f;
    if (!docread::ReadVec3(props(gid_Normal), normal) || !docread::ReadVec3(props(gid_Tangent), tangent) ||
        !docread::ReadVec3(props(gid_Bitangent), bitangent) || !docread::ReadVec3(props(gid_Center), center) ||
        !docread::ReadNumber(props(gid_Width), width) || !docread::ReadNumber(props(gid_Height), height)) {
        QOR_CHECK(false,
                  "scene document %s: reflector '%s' needs Properties Normal, Tangent, Bitangent, Center (three "
                  "floats each), Width and Height",
                  docread::SourceOf(doc), name.c_str());
        return false;
    }
    mNormal = normal;
    mTangent = tangent;
    mBitangent = bitangent;
    mCenter = center;
    // The fourth number is minus the normal times the centre, so points on the plane sum to zero:
    // normal (0, 0, 1) and centre (5, 2, 3) give -3. The occluder's planes store this product
    // without the minus.
    mPlane = {normal.x, normal.y, normal.z, -(normal.x * center.x + normal.y * center.y + normal.z * center.z)};
    mWidth = width;
    mHeight = height;
    return true;
}

void CScnReflector::UpdateSpatial(bool force)
{
    (void)force;
    if (!mSpatialNode) return;
    const GVec3<float> at = mNode ? mNode->GetGlobal().mPos : GVec3<float>{0.f, 0.f, 0.f};
    const GVec3<float> p{mCenter.x + at.x, mCenter.y + at.y, mCenter.z + at.z};
    // Half the diagonal, the farthest any point of the rectangle lies from its centre whichever
    // way it is turned: width 6 and height 8 give 5.
    const float r = std::sqrt(mWidth * mWidth * 0.25f + mHeight * mHeight * 0.25f);
    float proj[phy::col::kFixedDirCount];
    phy::col::FixedDir::Project(p, proj);
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) {
        mSpatialNode->mVol[k].mMin = proj[k] - r;
        mSpatialNode->mVol[k].mMax = proj[k] + r;
    }
}

} // namespace qor::gfx
