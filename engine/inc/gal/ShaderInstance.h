#pragma once
// Shader instance: the parameter values of one shader for one use of it (a
// material, a sprite, a full-screen effect), shared by everyone who asks the
// shader with equal values.
//
// It keeps the values in a table laid out like the shader's constants (slot 0
// is "Geometry"), an id computed from the values and the shader's number,
// the variation each pass's script chose, and the parameter-cache segments of
// the variations in use.
//
// Writing parameters: store the value in the slot's entry, set the entry's
// modified flag, set mDirty (SetParam does all three); after a group of
// writes call _Update(false, true). An update re-runs only the pass scripts
// that read a changed parameter, refreshes the caches, tells baked textures
// of a baked pass whose variation or parameters changed that they are
// invalid, and clears every modified flag.
//
// Made and freed by the render manager's instance pool (CreateInstance,
// FreeInstance); the last reference hands the instance to its shader, which
// takes it off its list and frees it. Main thread only: pass scripts run in
// the one global script context.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/typed_buffer.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/ptable.h"

namespace qor::gal {

class CShader;

class CShaderInstance : public dtl::CRefCount {
public:
    static constexpr std::uint32_t kMaxPasses = 32;
    static constexpr std::uint16_t kNoSegment = 0xFFFF;
    static constexpr std::uint32_t kNoID = 0xFFFFFFFFu;
    using TPassIDs = dtl::pair<std::uint32_t, std::uint32_t>; // (variation id, parameters id)

    // No shader, clean, empty table and cache, no pass variations, id 0.
    CShaderInstance();
    // Takes the table's bytes off "ShaderInstanceSize", destroys the cache
    // and the values, releases the shader.
    ~CShaderInstance() override;

    // Gives the instance to its shader's _UnregisterInstance (which frees it
    // through the render manager); an instance without a shader is left
    // alone.
    void DeleteMe() override;

    // Sets up a fresh instance: holds `shader`, copies `params`, one cache
    // element 0xFFFF per variation of the shader, then _Update(true, true).
    // False (nothing held) for a null shader or when memory runs out.
    [[nodiscard]] bool Init(const ptable& params, const CShader* shader);

    // Recomputes the id; when `markAll` every parameter counts as changed;
    // when `reselect` each pass asks the shader for its variation again
    // (keeping the previous one when the shader answers -2); refreshes the
    // cache segment and the ids of every pass's variation; invalidates baked
    // textures of baked passes whose ids changed; clears every modified flag
    // and mDirty. An instance without shader or variations ends with no pass.
    void _Update(bool markAll, bool reselect);

    // CRC-32 of the table's data area continued with the shader's number as
    // four little-endian bytes. 0 for a null shader.
    static std::uint32_t ComputeInstanceID(const ptable& params, const CShader* shader);

    // Slot of the first parameter with exactly this definition, -1 when none.
    int Find(const CPropDef& def) const;

    // A new instance of the same shader with a copy of the values (not on
    // the shader's list, freed through the shader all the same). Empty
    // without a shader or when none can be made.
    [[nodiscard]] dtl::CRefPtrConst<CShaderInstance> Clone() const;

    // The writing protocol for one parameter: stores `value` in slot `slot`
    // when it holds a T, marks the entry modified and the instance dirty.
    // False (nothing changed) for a slot out of range or of another type.
    template <class T> [[nodiscard]] bool SetParam(std::uint32_t slot, const T& value)
    {
        if (slot >= mParams.size() || !IsPropTypeOf<T>(mParams.mRaw.type(slot))) return false;
        T* target = static_cast<T*>(mParams.mRaw.value(slot));
        if (!target) return false;
        *target = value;
        mParams.mRaw.entry(slot)->mFlags |= 1u;
        mDirty = true;
        return true;
    }

    const CShader* GetShader() const { return mShader.get(); }
    const ptable& GetParams() const { return mParams; }
    ptable& GetParams() { return mParams; }
    std::uint32_t GetID() const { return mID; }
    std::uint32_t GetPassMask() const { return mPassMask; }
    // Variation of pass i, -1 for none (or a pass past 31).
    std::int32_t GetPassVariation(std::uint32_t i) const { return i < kMaxPasses ? mPassVariations[i] : -1; }
    const TPassIDs& GetPassIDs(std::uint32_t i) const { return mPassIDs[i < kMaxPasses ? i : 0]; }
    // Start of the cache segment of the variation chosen for pass i; false
    // when the pass has none.
    [[nodiscard]] bool GetPassCache(std::uint32_t i, dtl::typed_buffer::const_iterator& it) const;
    const dtl::typed_buffer& GetCache() const { return mCache; }

    // ---- members, in order ----
    dtl::CRefPtrConst<CShader> mShader;
    bool mDirty = false;
    ptable mParams;
    dtl::typed_buffer mCache;
    std::uint32_t mPassMask = 0;
    std::int32_t mPassVariations[kMaxPasses];
    TPassIDs mPassIDs[kMaxPasses];
    std::uint32_t mID = 0;
    // Variations the cache's leading elements stand for; the cache is laid
    // out again when the shader was rebuilt with another number.
    std::uint32_t mCacheVariations = 0;

private:
    // Bytes the parameter table takes (8 per entry plus the data area).
    std::uint32_t _TableBytes() const;
    void _ClearPasses();
    // Empties the cache and appends one kNoSegment element per variation.
    void _ResetCache(std::uint32_t variations);
};

} // namespace qor::gal
