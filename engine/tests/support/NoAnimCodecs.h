#pragma once
// Channel codecs that build nothing: animations load and play, but have no
// codec manager and sample nothing. For tests of the animation module that
// do not decode channels.

#include "anm/util/IAnimCodecs.h"

namespace qortest {

class CNoAnimCodecs : public qor::anm::IAnimCodecs {
public:
    qor::anm::CCodecMgr* CreateCodecMgr(qor::anm::CAnimRes&, qor::anm::IAnimParts&) override { return nullptr; }
    void DestroyCodecMgr(qor::anm::CCodecMgr*) override {}
    bool SampleChannel(qor::anm::CCodecMgr&, std::uint32_t, std::uint32_t, std::uint32_t, const qor::CPropType*,
                       void*) override
    {
        return false;
    }
    qor::anm::TCodecCreators BuiltinRawCodecs(const qor::CPropType*) override { return {}; }
};

// One shared instance: it holds no state.
inline qor::anm::IAnimCodecs& NoAnimCodecs()
{
    static CNoAnimCodecs sCodecs;
    return sCodecs;
}

} // namespace qortest
