// libFuzzer target: the lens-flare part of a visual document (text when the
// input opens with '{' past any comments, else binary with its digest appended): the texture
// grid, the flares and the culling size are read and checked as the visual
// does before it builds anything, without a graphics context.
#include <cstdint>

#include "FuzzDoc.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;

    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    gfx::CVisualLensFlare::TDesc desc;
    if (!gfx::CVisualLensFlare::ReadDesc(res::CResLock(&doc), desc)) return 0;
    // What was accepted stays inside the grid and the flare bound.
    qorfuzz::Check(desc.mColumns >= 1 && desc.mRows >= 1);
    qorfuzz::Check(desc.mFlares.size() <= gfx::CVisualLensFlare::kMaxFlares);
    for (const auto& flare : desc.mFlares) qorfuzz::Check(flare.texture_index < desc.mColumns * desc.mRows);
    return 0;
}
