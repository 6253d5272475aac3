/*
 * Implements filters that draw one input texture through a shader into an output whose size is the
 * input's times a scale. During Init the shader's texture parameter is located and the scale is
 * read; later GetOutputParams derives the output size and Process draws. An input must be set
 * before either of those two calls, and again before the next Process, since drawing gives it up.
 */
#include <cmath>

#include "gal/galGID.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/postprocess/CFilterFactory.h"
#include "gfx/postprocess/FilterDescription.h"
#include "gfx/postprocess/Filters.h"
#include "gfx/postprocess/ppGID.h"
#include "res/CResLock.h"

namespace qor::gfx {

// Rounds down to a whole even number: 1023 at 0.5 gives 511.5, which becomes 511 and then 510 once
// the lowest bit is cleared.
unsigned CScaledFilter::ScaledSide(unsigned size, float scale)
{
    // Settings are bounded by ReadSettings; the clamp keeps the conversion
    // defined whatever the size.
    const double scaled = static_cast<double>(size) * static_cast<double>(scale);
    const double bounded = scaled < 0.0 ? 0.0 : (scaled > 4294967295.0 ? 4294967295.0 : scaled);
    return static_cast<unsigned>(bounded) & ~1u;
}

bool CScaledFilter::FindParams()
{
    mTexture0 = FindParam<TTextureRef>(HStr(gal::gid_Texture0));
    return mTexture0 >= 0;
}

bool CScaledFilter::ReadSettings(const res::CResLock* params)
{
    mOutputScale = GVec2<float>(1.0f, 1.0f);
    const res::CResLock scale = params ? (*params)(gid_output_scale) : res::CResLock();
    if (scale.IsEmpty()) return true;
    // The zero fallback fails the test for positive values below, so a node that yields it is
    // refused rather than treated as a scale of 1.
    const GVec2<float> s = scale.AsVec2(GVec2<float>(0.0f, 0.0f));
    for (const float c : {s.x, s.y})
        if (!std::isfinite(c) || !(c > 0.0f) || c > TFilterDescLimits::kMaxScale) return false;
    mOutputScale = s;
    return true;
}

bool CScaledFilter::GetOutputParams(unsigned& width, unsigned& height, HStr& format) const
{
    const gal::CTextureBase* input = mInputs[0].get();
    if (!input) return false;
    width = ScaledSide(input->GetWidth(), mOutputScale.x);
    height = ScaledSide(input->GetHeight(), mOutputScale.y);
    format = input->mFormat;
    return true;
}

bool CScaledFilter::Process(const TRenderData& data)
{
    if (!mInputs[0]) return false;
    SetParam(mTexture0, mInputs[0]);
    const bool drawn = Draw(data);
    // Cleared even when the draw failed, so that the shader does not hold on to a texture that may
    // be reused elsewhere.
    SetParam(mTexture0, TTextureRef());
    ReleaseInputs();
    return drawn;
}

IFilter* CFilterBrightPass::Create(IGraphicsRoot* api, const res::CResLock* params)
{
    CFilterBrightPass* filter = NewFilter<CFilterBrightPass>();
    if (filter && !filter->Init(api, params)) {
        DestroyFilter(filter);
        return nullptr;
    }
    return filter;
}

bool CFilterBrightPass::Register()
{
    return CFilterFactory::RegisterFilter(
        HStr(gid_BrightPass), dtl::static_delegate<IFilter*(IGraphicsRoot*, const res::CResLock*), &Create>());
}

IFilter* CFilterCopy::Create(IGraphicsRoot* api, const res::CResLock* params)
{
    CFilterCopy* filter = NewFilter<CFilterCopy>();
    if (filter && !filter->Init(api, params)) {
        DestroyFilter(filter);
        return nullptr;
    }
    return filter;
}

bool CFilterCopy::Register()
{
    return CFilterFactory::RegisterFilter(
        HStr(gid_Copy), dtl::static_delegate<IFilter*(IGraphicsRoot*, const res::CResLock*), &Create>());
}

} // namespace qor::gfx
