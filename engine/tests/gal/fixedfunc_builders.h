#pragma once
// Builders of fixed-function descriptions for the GLSL generation tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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
    for (const auto& s : samplers) EXPECT_TRUE(d.GetSamplers().push_back(s));
    return d;
}

// The combiner table: every RGB operation with every alpha operation, each
// over two source patterns, as one stage and as the second of two stages,
// with textures, a constant colour and scales named on every stage. A
// description whose alpha operation is Dot3 has no GLSL form.
struct TTableEntry {
    std::string mLabel;
    qor::gal::CFPProgramDesc mDesc;
    bool mGenerates;
};

inline std::vector<TTableEntry> CombinerTable()
{
    using qor::gal::TCombiner;
    using TPart = TCombiner::TPartialCombiner;
    using HStrNS = qor::gal::CFPProgramDesc::HStrNS;
    const TCombiner::ESources patterns[2][3] = {
        {TCombiner::Texture, TCombiner::Constant, TCombiner::PrimaryColor},
        {TCombiner::Previous, TCombiner::NotUsed, TCombiner::Texture},
    };
    auto stage = [&](std::uint32_t rgb, std::uint32_t alpha, int pattern, std::uint32_t i) {
        const auto* p = patterns[pattern];
        const auto op = [](std::uint32_t o) { return static_cast<TCombiner::EOperations>(o); };
        auto s = Sampler(TPart(op(rgb), p[0], p[1], p[2]), TPart(op(alpha), p[2], p[0], p[1]));
        const std::string n = std::to_string(i);
        SetTexture(s, ("Tex" + n).c_str(), i == 0 ? 6 : 7);
        s.mConstant.mName = HStrNS(("Tint" + n).c_str());
        s.mRGBScale.mName = HStrNS(("Scale" + n).c_str());
        s.mAlphaScale.mName = HStrNS(("AScale" + n).c_str());
        s.mUOffset.mName = HStrNS(("U" + n).c_str());
        return s;
    };
    std::vector<TTableEntry> table;
    for (std::uint32_t rgb = TCombiner::Replace; rgb <= TCombiner::Dot3; ++rgb)
        for (std::uint32_t alpha = TCombiner::Replace; alpha <= TCombiner::Dot3; ++alpha)
            for (int pattern = 0; pattern < 2; ++pattern) {
                const std::string label = "rgb " + std::to_string(rgb) + " alpha " + std::to_string(alpha) +
                                          " sources " + std::to_string(pattern);
                const bool generates = alpha != TCombiner::Dot3;
                table.push_back({label, Desc({stage(rgb, alpha, pattern, 0)}), generates});
                table.push_back(
                    {label + " as stage 1",
                     Desc({stage(TCombiner::Modulate, TCombiner::Modulate, 0, 0), stage(rgb, alpha, pattern, 1)}),
                     generates});
            }
    return table;
}

} // namespace programtest
