// libFuzzer target: the texture resource reader and the checks that guard an
// upload, without a graphics context.
//
// An input is a binary resource file without its trailing digest; the digest
// is appended here, so that mutations reach the texture reader instead of
// stopping at the digest check. A document that loads is read as a texture
// resource; when the checks pass (with every optional format family on, and
// with the largest level skipped as well as not), every byte that OpenGL ES
// would read for each uploaded level is read here, and "R6G6B6A6B6I2" levels
// are converted as the upload converts them. Any read outside the document
// is a failure; so is a level view that does not lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzDoc.h"
#include "gal/OpenGL_ES/TextureFormat.h"
#include "gal/OpenGL_ES/TextureRes.h"
#include "res/CResLock.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor::gal;

// Inputs above this size only slow the run down.
constexpr std::size_t kMaxInput = 1u << 20;

using qorfuzz::Check;
using qorfuzz::CRawDoc;

volatile unsigned char gSink;

// Reads what an upload of the checked description would read.
void Upload(const TTextureResDesc& desc, std::uint32_t first)
{
    TFormat format;
    Check(FindTextureFormat(desc.mFormat, eTexExtAll, format));
    const bool cube = desc.mType == TTextureResDesc::eTextureCube;
    const std::uint32_t mips = desc.GetMipCount();
    const std::uint32_t sizeY = cube ? desc.mSizeX : desc.mSizeY;
    if (first >= mips) first = mips - 1;
    std::vector<unsigned char> scratch;
    for (std::uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
        for (std::uint32_t level = first; level < mips; ++level) {
            const qor::dtl::TBaseStrideIterator& view = desc.mEntries[face * mips + level];
            std::uint64_t bytes = 0;
            Check(
                TextureLevelBytes(format, TextureLevelSize(desc.mSizeX, level), TextureLevelSize(sizeY, level), bytes));
            Check(bytes <= static_cast<std::uint64_t>(view.mEnd - view.mBegin));
            unsigned char sum = 0;
            for (std::uint64_t i = 0; i < bytes; ++i) sum = static_cast<unsigned char>(sum + view.mBegin[i]);
            gSink = sum;
            if (IsR6G6B6A6B6I2(desc.mFormat)) {
                scratch.resize(static_cast<std::size_t>(bytes));
                ConvertR6G6B6A6B6I2(view.mBegin, scratch.data(), static_cast<std::size_t>(bytes / 4));
            }
        }
    }
    (void)TextureMemSize(desc.mSizeX, sizeY, mips, format.mBitsPerTexel, cube);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = qor::vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;

    CRawDoc raw;
    if (!qorfuzz::LoadWithDigest(data, size, raw)) return 0;
    const qor::res::CResLock root(&raw);
    TTextureResDesc desc;
    if (!ReadTextureRes(root, desc)) return 0;
    Check(desc.mEntryCount <= TTextureResDesc::kMaxEntries);
    const unsigned char* area = raw.GetDataArea();
    for (const qor::dtl::TBaseStrideIterator& view : desc.mEntries) {
        if (view.empty()) continue;
        Check(area && view.mBegin >= area && view.mEnd <= area + raw.GetDataSize());
    }
    for (std::uint32_t first : {0u, 1u})
        if (CheckTextureRes(desc, eTexExtAll, first)) Upload(desc, first);
    return 0;
}
