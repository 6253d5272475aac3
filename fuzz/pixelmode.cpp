// libFuzzer target: pixel-mode blocks of shader resources. The bytes are
// read as a text resource document; its root and every dictionary value of
// it are read as a pixel-mode block. A block that loads is written back and
// read again: the record (id included) must come back equal whenever its
// alpha reference lies on the 0..255 scale that saving preserves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gal/PixelMode.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;

void Check(const res::CResLock& block)
{
    gal::TPixelMode mode;
    if (!gal::LoadPixelMode(mode, block)) return;
    res::EditRes edit;
    res::EditResRef root = edit.GetRoot();
    if (!gal::SavePixelMode(mode, root)) std::abort();
    res::CUnmanagedRes saved;
    if (!edit.Binarize(saved)) std::abort();
    gal::TPixelMode back;
    if (!gal::LoadPixelMode(back, res::CResLock(&saved))) std::abort();
    if (mode.mAlphaRef <= 255 && !(back == mode)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool started = vyn::CHStrMgr::mHolder.Init();
    if (!started) return 0;
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    res::CUnmanagedRes doc;
    if (!res::CTextParser::Load(&in, doc)) return 0;
    const res::CResLock root(&doc);
    Check(root);
    for (std::uint32_t i = 0; i < root.GetCount() && i < 64; ++i) Check(root.DictVal(i));
    return 0;
}
