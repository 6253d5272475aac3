/*
 * Forwards creation calls to the world it refers to and wraps each result in the handle type of
 * its kind. For objects, lights, occluders and reflectors the description reference becomes a lock
 * for that one call; a camera passes a default-constructed lock and a scene none. On an empty
 * handle these inline calls reach no world and return an empty handle.
 */
#pragma once
// The public handle on the world.

#include "gfx/api/CWorld.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnLight.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/api/gfxScnOccluder.h"
#include "gfx/api/gfxScnReflector.h"
#include "res/CResRef.h"

namespace qor {

class gfxWorld : public gfxHandle<gfx::CWorld> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxWorld() = default;
    explicit gfxWorld(gfx::CWorld* world) : gfxHandle(world) {}

    gfxScene CreateScene(const HashString& name) { return gfxScene(mObject ? mObject->CreateScene(name) : nullptr); }
    gfxScnFrame CreateEntity(const HashString& name, const res::CResRef& doc, bool skipVisuals);
    gfxScnGrp CreateGroup(const HashString& name, const res::CResRef& doc);
    gfxScnDummy CreateDummy(const HashString& name, const res::CResRef& doc);
    gfxScnObj CreateObject(const HashString& name, const res::CResRef& doc, bool skipVisuals)
    {
        // The lock is a temporary that lives until the full expression ends, so it spans both the
        // creation and the wrapping of the result. On an empty handle the conditional skips that
        // branch and no lock is built from doc.
        return gfxScnObj(mObject ? mObject->CreateObject(name, res::CResLock(doc), nullptr, skipVisuals) : nullptr);
    }
    // A camera with no document: identity projection until one is set.
    gfxScnCam CreateCamera(const HashString& name)
    {
        return gfxScnCam(mObject ? mObject->CreateCamera(name, res::CResLock(), nullptr, false) : nullptr);
    }
    gfxScnLight CreateLight(const HashString& name, const res::CResRef& doc)
    {
        // The last argument, where CreateObject passes skipVisuals, is fixed to false.
        return gfxScnLight(mObject ? mObject->CreateLight(name, res::CResLock(doc), nullptr, false) : nullptr);
    }
    gfxScnOccluder CreateOccluder(const HashString& name, const res::CResRef& doc)
    {
        return gfxScnOccluder(mObject ? mObject->CreateOccluder(name, res::CResLock(doc), nullptr, false) : nullptr);
    }
    gfxScnReflector CreateReflector(const HashString& name, const res::CResRef& doc)
    {
        return gfxScnReflector(mObject ? mObject->CreateReflector(name, res::CResLock(doc), nullptr, false) : nullptr);
    }
    res::CResRef FindChildDesc(const HashString& name, const res::CResRef& childs) const;
};

} // namespace qor
