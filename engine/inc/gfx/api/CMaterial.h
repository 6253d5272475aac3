#pragma once
// A material: one shader bound to one geometry with a set of parameter
// values, and the subsets of the geometry it draws. The values live in a
// shader instance from the shader's instance cache, so materials with equal
// values share one instance; a write through the handle first makes a
// private copy (copy on write), so an edit of one material never changes
// another. Rebinding the geometry or a shader reload returns the material to
// the cache with its current values.
//
// Document values are checked against the parameter's type: a number given
// where the shader expects a float or an unsigned is converted (an unsigned
// only from a whole, non-negative value in range), never reinterpreted bit
// for bit; anything else is refused and the material is not made.
//
// Materials come from the manager's pool and return to it on their last
// release. Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/BakedTexture.h"
#include "gal/Geometry.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/DrawListStamp.h"
#include "res/CResLock.h"

namespace qor {
class CPropRange;
}

namespace qor::gfx {

class CManager;
class CVisual;

class CMaterial : public dtl::CRefCount {
public:
    CMaterial() = default;
    ~CMaterial() override;

    // Unregisters from the shader, then back to the manager's pool.
    void DeleteMe() override;

    // Builds the instance from the shader's defaults, the geometry in entry
    // 0 and the values params names. False (with nothing left registered)
    // when a value has the wrong kind or no instance results.
    [[nodiscard]] bool Init(const dtl::CRefPtrConst<gal::CShader>& shader, const gal::CGeometry* geometry,
                            const res::CResLock& params, CManager* manager);
    // Rebinds to another geometry keeping the values; shared again.
    void SetGeometry(const gal::CGeometry* geometry);
    // A copy from the same pool: shares a shared instance, copies a private one.
    dtl::CRefPtr<CMaterial> Clone() const;
    void SetDirty();
    void OnShaderReloaded(const gal::CResource* shader);
    // Listener of the baked textures the instance samples: a texture that
    // became baked marks the visual dirty; one that is not baked (new, or
    // its target replaced after a context loss) is queued with the manager
    // for the pass that samples it.
    void OnBakedTextureInvalid(const gal::CBakedTexture* texture);
    std::uint32_t GetBakedTextureCount() const { return mBaked.size(); }

    CManager* GetManager() const { return mManager; }
    CVisual* GetVisual() const { return mVisual; }
    void SetVisual(CVisual* visual) { mVisual = visual; }
    const dtl::svector<std::uint32_t>& GetSubsets() const { return mSubsets; }
    // The subsets to change: objects' kept draw lists are made again (see
    // DrawListStamp.h), so the edits are to be done before the next commit.
    dtl::svector<std::uint32_t>& EditSubsets();
    const gal::CShaderInstance* GetInstance() const { return mInstance.get(); }
    bool IsShared() const { return mShared; }

    // Exposes the float and colour parameters to animation: the instance
    // becomes private, and one pointer entry per parameter (its name, the
    // address of its value in the instance) is appended to the range.
    void AddAnimProps(CPropRange& range);

    // The instance's index of the parameter, or INVALID_PROPERTY.
    std::uint32_t Find(const CPropDef& def) const;
    // Copy on write, then the value into parameter index: false, nothing
    // changed, for an index out of range or of another type.
    template <class T> [[nodiscard]] bool SetParam(std::uint32_t index, const T& value)
    {
        if (!mInstance || index >= mInstance->GetParams().size() ||
            !IsPropTypeOf<T>(mInstance->GetParams().mRaw.type(index)))
            return false;
        gal::CShaderInstance* own = MakePrivate();
        if (!own) return false;
        SetDirty();
        own->mDirty = true;
        return own->SetParam(index, value);
    }
    // The same for a value known only by its property type (either variant
    // of the parameter's value type): false, nothing changed, for an index
    // out of range, a value of another type or no value.
    [[nodiscard]] bool SetParamValue(std::uint32_t index, const CPropType* type, const void* value);
    // The parameter's value when it holds a T, else null.
    template <class T> const T* GetParam(std::uint32_t index) const
    {
        if (!mInstance || index >= mInstance->GetParams().size() ||
            !IsPropTypeOf<T>(mInstance->GetParams().mRaw.type(index)))
            return nullptr;
        return static_cast<const T*>(mInstance->GetParams().mRaw.value(index));
    }

private:
    // The instance to write: a private copy, made on the first write.
    [[nodiscard]] gal::CShaderInstance* MakePrivate();
    void Rebind(const gal::CShader* shader, const gal::CGeometry* geometry, bool keepGeometry);
    void Unregister();
    // Listens to every baked texture of the instance, queueing those not
    // baked yet; Unwatch stops listening and leaves the manager's queue, so
    // neither keeps a pointer to a material that is gone.
    void WatchBaked();
    void UnwatchBaked();

    CManager* mManager = nullptr;
    dtl::svector<std::uint32_t> mSubsets;
    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    CVisual* mVisual = nullptr;
    bool mShared = false;
    // The shader whose reload listeners hold this material.
    dtl::CRefPtrConst<gal::CShader> mListened;
    dtl::svector<dtl::CRefPtr<gal::CBakedTexture>> mBaked;
};

} // namespace qor::gfx
