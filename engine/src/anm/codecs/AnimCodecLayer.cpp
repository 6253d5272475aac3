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

CCodecMgr* CreateCodecMgr(CAnimRes& anim)
{
    void* memory = vyn::mem::Alloc(sizeof(CCodecMgr), vyn::mem::kDefaultCategory);
    return memory ? ::new (memory) CCodecMgr(anim) : nullptr;
}

void DestroyCodecMgr(CCodecMgr* mgr)
{
    if (!mgr) return;
    mgr->~CCodecMgr();
    vyn::mem::Free(mgr);
}

bool SampleChannel(CCodecMgr& mgr, std::uint32_t provider, std::uint32_t sample, std::uint32_t offset,
                   const CPropType* type, void* out)
{
    return mgr.SampleChannel(provider, sample, offset, type, out);
}

template <class T>
bool Creators(const CPropType* type, TCodecCreators& out)
{
    if (type != PropTypeOf<T>()) return false;
    out.mInterp = &CRawCodec<T>::Create;
    out.mStatic = &CRawStaticCodec<T>::Create;
    return true;
}

TCodecCreators BuiltinRawCodecs(const CPropType* type)
{
    TCodecCreators c;
    Creators<float>(type, c) || Creators<GVec3<unsigned char>>(type, c) || Creators<GVec3<float>>(type, c) ||
        Creators<GMat4x4<float>>(type, c) || Creators<numeric::TQuaternion<float>>(type, c);
    return c;
}

} // namespace

TAnimCodecLink AnimCodecLayerLink()
{
    return {&CreateCodecMgr, &DestroyCodecMgr, &SampleChannel, &BuiltinRawCodecs};
}

void InstallAnimCodecLayer()
{
    gAnimCodecLink = AnimCodecLayerLink();
}

} // namespace qor::anm
