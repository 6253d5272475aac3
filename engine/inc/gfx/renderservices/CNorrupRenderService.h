#pragma once
// The light render service: no presets, phases or renderers. It draws every
// visible object in the render camera's frustum in one block of the pass
// "Diffuse": first the objects without sort data, then those whose user
// data is a gfxSortUserData, in ascending order of its value (each gets an
// ordering key from its rank, so the device keeps that order). Objects whose
// user data is of another kind count as plain. Main thread only.

#include <cstdint>

#include "dtl/vector.h"
#include "gfx/api/gfxUserData.h"
#include "gfx/gui/CGuiSceneDrawObj.h"

namespace qor {

// User data that orders an object among the sorted ones of the light render
// service.
class gfxSortUserData : public gfxUserData {
public:
    explicit gfxSortUserData(std::uint32_t value) : mValue(value) {}
    std::uint32_t GetValue() const { return mValue; }
    // Frees itself when its object lets go of it.
    void Release() override;

private:
    std::uint32_t mValue;
};

} // namespace qor

namespace qor::gfx {

class CScnObj;

class CNorrupRenderService : public CGuiSceneDrawObj {
public:
    // Room for 128 entries in each list.
    explicit CNorrupRenderService(const HStr& name);

    // False when the pass block cannot begin (nothing drawn); true, drawing
    // nothing, without render camera, scene or target; true otherwise.
    bool Render(gal::CRenderTargetBase* target) override;

    const dtl::vector<const CScnObj*>& GetPlain() const { return mPlain; }
    const dtl::vector<const CScnObj*>& GetSorted() const { return mSorted; }

private:
    dtl::vector<const ISpatialFrame*> mFound;
    dtl::vector<const CScnObj*> mPlain;
    dtl::vector<const CScnObj*> mSorted;
};

} // namespace qor::gfx
