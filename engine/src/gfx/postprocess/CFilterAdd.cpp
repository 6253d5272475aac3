/*
 * A filter that draws from two input textures and a weight vector held in shader parameters.
 * Registration lets the factory create it by name, and each Process call uses up the inputs set
 * before it.
 */
#include <cmath>

#include "gal/galGID.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/postprocess/CFilterFactory.h"
#include "gfx/postprocess/Filters.h"
#include "res/CResLock.h"

namespace qor::gfx {

IFilter* CFilterAdd::Create(IGraphicsRoot* api, const res::CResLock* params)
{
    CFilterAdd* filter = NewFilter<CFilterAdd>();
    // A filter that fails to initialise is destroyed here, so the caller receives a ready one or
    // null.
    if (filter && !filter->Init(api, params)) {
        DestroyFilter(filter);
        return nullptr;
    }
    return filter;
}

bool CFilterAdd::Register()
{
    return CFilterFactory::RegisterFilter(
        HStr(gal::gid_Add), dtl::static_delegate<IFilter*(IGraphicsRoot*, const res::CResLock*), &Create>());
}

bool CFilterAdd::FindParams()
{
    mTexture0 = FindParam<TTextureRef>(HStr(gal::gid_Texture0));
    mTexture1 = FindParam<TTextureRef>(HStr(gal::gid_Texture1));
    mWeightsSlot = FindParam<GVec4<float>>(HStr(gal::gid_Weights));
    return mTexture0 >= 0 && mTexture1 >= 0 && mWeightsSlot >= 0;
}

bool CFilterAdd::ReadSettings(const res::CResLock* params)
{
    // Reset first, so that missing weights mean all ones and a refused value does not leave
    // earlier weights behind.
    mWeights = GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f);
    const res::CResLock weights = params ? (*params)(gid_weights) : res::CResLock();
    if (weights.IsEmpty()) return true;
    const GVec4<float> w = weights.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
    // One infinite or undefined component refuses the whole vector.
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z) || !std::isfinite(w.w)) return false;
    mWeights = w;
    return true;
}

bool CFilterAdd::Process(const TRenderData& data)
{
    if (!mInputs[0] || !mInputs[1]) {
        // Inputs are dropped on failure too, so both must be set again before the next call.
        ReleaseInputs();
        return false;
    }
    SetParam(mTexture0, mInputs[0]);
    SetParam(mTexture1, mInputs[1]);
    SetParam(mWeightsSlot, mWeights);
    const bool drawn = Draw(data);
    ReleaseInputs();
    // The shader's copies would keep the inputs alive past the frame.
    SetParam(mTexture0, TTextureRef());
    SetParam(mTexture1, TTextureRef());
    return drawn;
}

} // namespace qor::gfx
