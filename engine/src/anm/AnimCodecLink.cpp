#include "anm/AnimCodecLink.h"

namespace qor::anm {

namespace {
CCodecMgr* NoCodecMgr(CAnimRes&) { return nullptr; }
void NoDestroy(CCodecMgr*) {}
bool NoSample(CCodecMgr&, std::uint32_t, std::uint32_t, std::uint32_t, const CPropType*, void*) { return false; }
TCodecCreators NoCodecs(const CPropType*) { return {}; }
} // namespace

TAnimCodecLink DefaultAnimCodecLink()
{
    return {&NoCodecMgr, &NoDestroy, &NoSample, &NoCodecs};
}

// Constant-initialised, so that it is usable from any static initialiser.
constinit TAnimCodecLink gAnimCodecLink = {&NoCodecMgr, &NoDestroy, &NoSample, &NoCodecs};

} // namespace qor::anm
