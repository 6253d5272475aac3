// A group's objects: typed access, ray picking and the polygon count.
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"

namespace qor::gfx {

CScnObj* CScnGrp::FindObject(const THStr& name, bool recursive) const
{
    return static_cast<CScnObj*>(FindOfType(name, recursive, eFrameType_Object));
}

CScnObj* CScnGrp::CreateObject(const THStr& name, const res::CResLock& doc, bool skipVisuals)
{
    if (!mWorld || !mNode) return nullptr;
    CScnObj* object = mWorld->CreateObject(name, doc, nullptr, skipVisuals);
    if (object) (void)Link(object); // a new frame has no parent and cannot close a cycle
    return object;
}

// Differs from the overload above in taking a key apart from the name: CScnObj::Init gives the key
// to the root node and the name to the frame.
CScnObj* CScnGrp::CreateObject(const THStr& name, const THStr& key, const res::CResLock& desc, bool skipVisuals)
{
    if (!mWorld || !mNode) return nullptr;
    CScnObj* object = mWorld->CreateObject(name, key, desc, nullptr, skipVisuals);
    if (object) (void)Link(object);
    return object;
}

CScnObj* CScnGrp::CreateDbgObject(const THStr& name, const res::CResRef& anim)
{
    if (!mWorld || !mNode) return nullptr;
    CScnObj* object = mWorld->CreateDbgObject(name, anim);
    if (object) (void)Link(object);
    return object;
}

bool CScnGrp::AddObject(CScnObj* object) { return AddFrame(object); }
void CScnGrp::ReleaseObject(CScnObj* object) { ReleaseFrame(object); }

dtl::CRefPtr<CScnObj> CScnGrp::ReleaseObject(const THStr& name)
{
    dtl::CRefPtr<CScnFrame> f = ReleaseOfType(name, eFrameType_Object);
    return dtl::CRefPtr<CScnObj>(static_cast<CScnObj*>(f.get()));
}

// distance goes in as the current limit and comes out as the nearest hit. Starting at 100 with
// objects hit at 40 and then 60, the first lowers it to 40, the second no longer counts, and the
// first is returned.
CScnObj* CScnGrp::SelectObj(const GVec3<float>& origin, const GVec3<float>& direction, float& distance)
{
    if (!mNode) return nullptr;
    CScnObj* nearest = nullptr;
    for (CHierarchyNode *n = mNode, *end = mNode->End(); n != end; n = CHierarchyNode::Next(n)) {
        CScnFrame* f = n->GetFrame();
        // Only the object's own visible flag is tested, so hiding the group through SetVisible
        // does not take its objects out of picking.
        if (!f || f->GetType() != eFrameType_Object || !(f->GetFlags() & kFrameVisible)) continue;
        auto* object = static_cast<CScnObj*>(f);
        // Each hit lowers distance, so the last object that hits is the nearest.
        if (object->TestNearestRayCollision(origin, direction, distance)) nearest = object;
    }
    return nearest;
}

// Lets the group be tested like a single object; distance is lowered here too.
bool CScnGrp::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& direction, float& distance)
{
    return SelectObj(origin, direction, distance) != nullptr;
}

unsigned CScnGrp::GetPolyCount() const
{
    unsigned count = 0;
    // Visits direct children only: an object linked below another frame is not counted.
    for (CScnFrame* f = FirstFrame(); f; f = NextFrame(f))
        if (f->GetType() == eFrameType_Object) count += static_cast<const CScnObj*>(f)->GetPolyCount();
    return count;
}

} // namespace qor::gfx
