/*
 * Implements the IAnimCodecs interface with one shared, stateless object. It creates and destroys
 * codec managers, passes sampling on to them, and picks the raw codec creators that fit a value
 * type.
 */
#include "anm/codecs/AnimCodecLayer.h"

#include <new>

#include "anm/CAnimRes.h"
#include "anm/codecs/CCodecMgr.h"
#include "anm/codecs/CRawCodec.h"
#include "numeric/matrix.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropType.h"

namespace qor::anm {

namespace {

template <class T> bool Creators(const CPropType* type, TCodecCreators& out)
{
    // Leaves the result untouched unless the type matches, so the calls can be chained with || and
    // stop at the first hit.
    if (type != PropTypeOf<T>()) return false;
    out.mInterp = &CRawCodec<T>::Create;
    out.mStatic = &CRawStaticCodec<T>::Create;
    return true;
}

class CAnimCodecLayer final : public IAnimCodecs {
public:
    CCodecMgr* CreateCodecMgr(CAnimRes& anim, IAnimParts& parts) override
    {
        // The manager is built in place in vyn::mem memory, so it must go back through
        // DestroyCodecMgr; a plain delete would return it to the wrong allocator.
        void* memory = vyn::mem::Alloc(sizeof(CCodecMgr), vyn::mem::kDefaultCategory);
        return memory ? ::new (memory) CCodecMgr(anim, parts) : nullptr;
    }

    void DestroyCodecMgr(CCodecMgr* mgr) override
    {
        if (!mgr) return;
        mgr->~CCodecMgr();
        vyn::mem::Free(mgr);
    }

    bool SampleChannel(CCodecMgr& mgr, std::uint32_t provider, std::uint32_t sample, std::uint32_t offset,
                       const CPropType* type, void* out) override
    {
        return mgr.SampleChannel(provider, sample, offset, type, out);
    }

    TCodecCreators BuiltinRawCodecs(const CPropType* type) override
    {
        // A type that none of the five calls accepts returns this object as it was constructed.
        TCodecCreators c;
        Creators<float>(type, c) || Creators<GVec3<unsigned char>>(type, c) || Creators<GVec3<float>>(type, c) ||
            Creators<GMat4x4<float>>(type, c) || Creators<numeric::TQuaternion<float>>(type, c);
        return c;
    }
};

} // namespace

IAnimCodecs& AnimCodecLayer()
{
    static CAnimCodecLayer sLayer;
    return sLayer;
}

} // namespace qor::anm
