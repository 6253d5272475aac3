#pragma once
// Builders of fixed-function descriptions for the GLSL generation tests.
#include <cstdint>
#include <initializer_list>

#include "gal/Combiner.h"
#include "gal/FPProgramDesc.h"

namespace programtest {

// A sampler that combines with `rgb` and `alpha`.
inline qor::gal::CFPProgramDesc::CSampler Sampler(const qor::gal::TCombiner::TPartialCombiner& rgb,
                                                  const qor::gal::TCombiner::TPartialCombiner& alpha)
{
    qor::gal::CFPProgramDesc::CSampler s;
    qor::gal::TCombiner c;
    c.SetRGB(rgb);
    c.SetAlpha(alpha);
    s.SetCombiner(c);
    return s;
}

// Gives the sampler a local texture constant `name` read with texture
// coordinates `slot`.
inline void SetTexture(qor::gal::CFPProgramDesc::CSampler& s, const char* name, std::uint32_t slot)
{
    s.mTexture.mName = qor::gal::CFPProgramDesc::HStrNS(name);
    s.mTexture.mLocal = true;
    s.mTexCoordSlot = slot;
    s.mFlags |= 1u << slot;
}

inline qor::gal::CFPProgramDesc Desc(std::initializer_list<qor::gal::CFPProgramDesc::CSampler> samplers)
{
    qor::gal::CFPProgramDesc d;
    for (const auto& s : samplers) d.GetSamplers().push_back(s);
    return d;
}

} // namespace programtest
