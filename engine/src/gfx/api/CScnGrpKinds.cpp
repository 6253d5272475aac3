// A group's typed access to its cameras, lights, occluders and reflectors.
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"

namespace qor::gfx {

// Checks the type of the one node the lookup returns and does not search on: if a camera is found
// under the name, asking for a light gives null. The exact type match is what the static casts in
// the typed finders and releasers rest on.
CScnFrame* CScnGrp::FindOfType(const THStr& name, bool recursive, EFrameType type) const
{
    if (!mNode) return nullptr;
    // Looked up by node so that a bone of that name is not wrapped in a new frame.
    CHierarchyNode* n = recursive ? mNode->FindChildRecursive(name) : mNode->FindChild(name);
    CScnFrame* f = n ? n->GetFrame() : nullptr;
    return f && f->GetType() == type ? f : nullptr;
}

// Finds, takes a reference and only then unlinks, so the frame outlives its removal. A missing
// name or another type gives an empty reference and changes nothing.
dtl::CRefPtr<CScnFrame> CScnGrp::ReleaseOfType(const THStr& name, EFrameType type, bool recursive)
{
    CScnFrame* f = FindOfType(name, recursive, type);
    dtl::CRefPtr<CScnFrame> out(f);
    if (f) f->UnLink();
    return out;
}

CScnCam* CScnGrp::FindCamera(const THStr& name, bool recursive) const
{
    // The cast needs no check of its own, as FindOfType returns either a camera or null.
    return static_cast<CScnCam*>(FindOfType(name, recursive, eFrameType_Camera));
}

CScnLight* CScnGrp::FindLight(const THStr& name, bool recursive) const
{
    return static_cast<CScnLight*>(FindOfType(name, recursive, eFrameType_Light));
}

CScnCam* CScnGrp::CreateCamera(const THStr& name, const res::CResLock& doc, bool skipVisuals)
{
    // Both are needed: the world builds the frame and the node is what it gets linked under.
    if (!mWorld || !mNode) return nullptr;
    // The null argument is the parent: the camera is built unattached, and Link then places it in
    // this group.
    CScnCam* camera = mWorld->CreateCamera(name, doc, nullptr, skipVisuals);
    if (camera) (void)Link(camera); // a new frame has no parent and cannot close a cycle
    return camera;
}

CScnLight* CScnGrp::CreateLight(const THStr& name, const res::CResLock& doc, bool skipVisuals)
{
    if (!mWorld || !mNode) return nullptr;
    CScnLight* light = mWorld->CreateLight(name, doc, nullptr, skipVisuals);
    // As with the camera, the light is fresh and unattached, so the result of the link is not
    // looked at.
    if (light) (void)Link(light);
    return light;
}

// The typed adders and the releasers that take a pointer only widen the type; the reference held
// during the move and the membership checks are in AddFrame and ReleaseFrame.
bool CScnGrp::AddCamera(CScnCam* camera) { return AddFrame(camera); }
bool CScnGrp::AddLight(CScnLight* light) { return AddFrame(light); }
void CScnGrp::ReleaseCamera(CScnCam* camera) { ReleaseFrame(camera); }
void CScnGrp::ReleaseLight(CScnLight* light) { ReleaseFrame(light); }

dtl::CRefPtr<CScnCam> CScnGrp::ReleaseCamera(const THStr& name)
{
    // Asks for a recursive search outright, so a camera nested deeper in the group is released as
    // well. The other kinds leave the depth to the default of ReleaseOfType.
    dtl::CRefPtr<CScnFrame> f = ReleaseOfType(name, eFrameType_Camera, true);
    // f still holds its reference while the typed one is made, so the count cannot touch zero in
    // between.
    return dtl::CRefPtr<CScnCam>(static_cast<CScnCam*>(f.get()));
}

dtl::CRefPtr<CScnLight> CScnGrp::ReleaseLight(const THStr& name)
{
    dtl::CRefPtr<CScnFrame> f = ReleaseOfType(name, eFrameType_Light);
    return dtl::CRefPtr<CScnLight>(static_cast<CScnLight*>(f.get()));
}

CScnOccluder* CScnGrp::FindOccluder(const THStr& name, bool recursive) const
{
    // Occluders and reflectors follow the same pattern as cameras and lights; a new kind needs its
    // own frame type for the lookup to tell it apart.
    return static_cast<CScnOccluder*>(FindOfType(name, recursive, eFrameType_Occluder));
}

CScnReflector* CScnGrp::FindReflector(const THStr& name, bool recursive) const
{
    return static_cast<CScnReflector*>(FindOfType(name, recursive, eFrameType_Reflector));
}

CScnOccluder* CScnGrp::CreateOccluder(const THStr& name, const res::CResLock& doc, bool skipVisuals)
{
    if (!mWorld || !mNode) return nullptr;
    CScnOccluder* occluder = mWorld->CreateOccluder(name, doc, nullptr, skipVisuals);
    if (occluder) (void)Link(occluder); // a new frame has no parent and cannot close a cycle
    return occluder;
}

CScnReflector* CScnGrp::CreateReflector(const THStr& name, const res::CResLock& doc, bool skipVisuals)
{
    if (!mWorld || !mNode) return nullptr;
    // Built without a parent like the others, then linked; a null result from the world is passed
    // on to the caller.
    CScnReflector* reflector = mWorld->CreateReflector(name, doc, nullptr, skipVisuals);
    if (reflector) (void)Link(reflector);
    return reflector;
}

bool CScnGrp::AddOccluder(CScnOccluder* occluder) { return AddFrame(occluder); }
bool CScnGrp::AddReflector(CScnReflector* reflector) { return AddFrame(reflector); }
void CScnGrp::ReleaseOccluder(CScnOccluder* occluder) { ReleaseFrame(occluder); }
void CScnGrp::ReleaseReflector(CScnReflector* reflector) { ReleaseFrame(reflector); }

dtl::CRefPtr<CScnOccluder> CScnGrp::ReleaseOccluder(const THStr& name)
{
    // An empty result passes through the cast as null and comes back as an empty typed reference.
    dtl::CRefPtr<CScnFrame> f = ReleaseOfType(name, eFrameType_Occluder);
    return dtl::CRefPtr<CScnOccluder>(static_cast<CScnOccluder*>(f.get()));
}

dtl::CRefPtr<CScnReflector> CScnGrp::ReleaseReflector(const THStr& name)
{
    dtl::CRefPtr<CScnFrame> f = ReleaseOfType(name, eFrameType_Reflector);
    return dtl::CRefPtr<CScnReflector>(static_cast<CScnReflector*>(f.get()));
}

} // namespace qor::gfx
