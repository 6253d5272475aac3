#pragma once
// Parameter binders copy values a render phase computed (the lights of a
// light group, later a shadow map) into the shader parameters of the
// materials of a list of scene objects, just before they are drawn.
//
// CParamsBinder walks objects, visuals and materials, and keeps a cache of
// per-shader records (indexed by shader id) for one binding pass: the
// parameter lookups run once per shader, every further material of that
// shader is a plain copy of at most 16 values. The derived binder builds
// and owns the records; the user datum of a pass is handed to it unread.
//
// A value equal to what the material already holds is not written again:
// an unchanged frame leaves materials, visuals and objects clean, so their
// refresh work and the spatial index's do not run every frame.
//
// Main thread only.

#include <cstdint>

#include "dtl/vector.h"

namespace qor::gal {
class CShaderInstance;
}

namespace qor::gfx {

class CMaterial;
class CScnFrame;
class CScnObj;

class CShaderBinder {
public:
    static constexpr std::uint32_t kMaxEntries = 16;
    struct TEntry {
        std::int32_t mSlot; // parameter slot in the shader instance
        const void* mValue; // inside the record that holds this binder
    };

    // Writes every entry's value into the material's instance (copied on
    // write when shared; the material marked dirty) where it differs from
    // the value there. Entries of a type the binder cannot copy are skipped.
    // True.
    bool Update(CMaterial* material) const;
    // Appends an entry for a valid slot; false when the slot is -1 or the
    // record is full.
    [[nodiscard]] bool Add(std::int32_t slot, const void* value);

    std::uint32_t mCount = 0;
    TEntry mEntries[kMaxEntries] = {};
};

class CParamsBinder {
public:
    CParamsBinder() = default;
    virtual ~CParamsBinder();
    CParamsBinder(const CParamsBinder&) = delete;
    CParamsBinder& operator=(const CParamsBinder&) = delete;

    // Binds every object of the list (frames that are no objects are
    // skipped), then refreshes each object for drawing without advancing
    // time. Materials whose instance has no shader are skipped. The cache is
    // emptied at the end: the next pass starts afresh. True.
    bool _Update(const dtl::svector<const CScnFrame*>& objects, const void* user);
    bool _Update(const dtl::svector<const CScnObj*>& objects, const void* user);
    // Forgets every cached record (the cache keeps its size).
    void _Clear();

protected:
    // The record for the instance's shader, initialised for user; null
    // when none can be had (the material is then skipped).
    virtual const CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const void* user) = 0;

    // The id of the instance's shader; false when it has none.
    static bool _ShaderId(const gal::CShaderInstance& instance, std::uint32_t& id);
    // The usual _GetBinder: one record per shader id in `binders`, grown on
    // demand, initialised for the user datum of type TUser.
    template <class TBinder, class TUser>
    const CShaderBinder* _GetBinderByShaderId(dtl::svector<TBinder>& binders, const gal::CShaderInstance& instance,
                                              const void* user)
    {
        std::uint32_t id = 0;
        if (!user || !_ShaderId(instance, id)) return nullptr;
        if (id >= binders.size()) {
            // Growing may move every record, and the cached entries point
            // into them: forget them all.
            if (!binders.resize(id + 1)) return nullptr;
            _Clear();
        }
        TBinder& binder = binders[id];
        binder.Init(instance, *static_cast<const TUser*>(user));
        return &binder;
    }

private:
    void BindObject(const CScnObj* object, const void* user);

    dtl::svector<const CShaderBinder*> mCache;
};

} // namespace qor::gfx
