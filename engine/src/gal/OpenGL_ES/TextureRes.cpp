/*
 * Reads a texture description from a resource tree and checks that its level data is large enough
 * for its format. ReadTextureRes fills a TTextureResDesc with type, format, sizes, sampling modes
 * and one byte span per level. CheckTextureRes then resolves the format name against the device's
 * extensions and has CheckTextureLevels measure the spans. The spans point at the resource's own
 * bytes, so they are valid only as long as those bytes stay in place.
 */
#include "gal/OpenGL_ES/TextureRes.h"

#include "gal/galGID.h"
#include "res/CResData.h"

namespace qor::gal {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// An id value, or `def` for a missing key or another node type.
HStr ReadId(const res::CResLock& root, const HStr& key, const HStr& def)
{
    const res::CResLock v = root(key);
    return v.GetType() == res::eId ? v.AsStrId(def) : def;
}

// A single unsigned value, or 0.
std::uint32_t ReadUnsigned(const res::CResLock& root, const HStr& key)
{
    const res::CResLock v = root(key);
    return v.GetType() == res::eUnsigned && v.GetCount() == 0 ? v.AsUnsigned(0) : 0u;
}

// An unknown id falls back to Linear here, and to Repeat in ToWrap, instead of failing the read.
EFilterType ToFilter(const HStr& id) { return id == gid_Nearest ? Nearest : Linear; }

EWrapType ToWrap(const HStr& id)
{
    if (id == gid_Clamp) return Clamp;
    if (id == gid_Mirror) return Mirror;
    return Repeat;
}

} // namespace

// The type and the entry count are checked before the first write, so a false return leaves `out`
// untouched. A missing type counts as Texture2D.
bool ReadTextureRes(const res::CResLock& root, TTextureResDesc& out)
{
    const HStr type = ReadId(root, gid_Type, gid_Texture2D);
    TTextureResDesc::EType kind;
    if (type == gid_Texture2D)
        kind = TTextureResDesc::eTexture2D;
    else if (type == gid_TextureCube)
        kind = TTextureResDesc::eTextureCube;
    else
        return false;

    const res::CResLock mips = root(gid_Mips);
    // A typed or binary array is one value, not a list of levels.
    const bool isList = mips.GetType() == res::eArray && mips.GetSize() == 0;
    // Mips that are no list give a count of 0, and the read still succeeds.
    const std::uint32_t count = isList ? mips.GetCount() : 0u;
    if (count > TTextureResDesc::kMaxEntries) return false;

    out.mType = kind;
    out.mFormat = ReadId(root, gid_Format, HStr());
    out.mSizeX = ReadUnsigned(root, gid_SizeX);
    out.mSizeY = ReadUnsigned(root, gid_SizeY);
    out.mMinFilter = ToFilter(ReadId(root, gid_MinFilter, gid_Linear));
    out.mMagFilter = ToFilter(ReadId(root, gid_MagFilter, gid_Linear));
    out.mWrapS = ToWrap(ReadId(root, gid_WrapS, gid_Repeat));
    out.mWrapT = ToWrap(ReadId(root, gid_WrapT, gid_Repeat));
    out.mEntryCount = count;
    // Runs over the whole table, not just `count`, so that a reused description keeps no old
    // spans. An entry that cannot be read stays empty but holds its place.
    for (std::uint32_t i = 0; i < TTextureResDesc::kMaxEntries; ++i) {
        dtl::TBaseStrideIterator& level = out.mEntries[i];
        level = dtl::TBaseStrideIterator();
        if (i >= count) continue;
        const res::CResLock entry = mips.ArrayVal(i);
        // A binary array: element size in the size field, never 0.
        if (entry.GetType() != res::eArray || entry.GetSize() == 0) continue;
        const res::BinArray bytes = entry.AsBinArray(res::BinArray());
        if (!bytes.mData) continue;
        const auto* begin = static_cast<const unsigned char*>(bytes.mData);
        // 256 elements of 4 bytes end 1024 bytes after begin. The count is widened to pointer size
        // before the multiplication.
        level = dtl::TBaseStrideIterator(dtl::TypeId<const unsigned char>(), begin,
                                         begin + std::uintptr_t(bytes.mCount) * bytes.mElemSize, bytes.mElemSize, 1);
    }
    return true;
}

bool CheckTextureLevels(const TFormat& format, std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t mips,
                        std::uint32_t faces, std::uint32_t first, const dtl::TBaseStrideIterator* levels)
{
    if (mips == 0 || !levels) return false;
    // Levels past 1 x 1 are refused by OpenGL ES; refuse them before any upload.
    if (mips > TextureFullMipCount(sizeX, sizeY)) return false;
    // `first` must be below `mips`, or no level is looked at and the check passes.
    for (std::uint32_t face = 0; face < faces; ++face) {
        for (std::uint32_t level = first; level < mips; ++level) {
            // Faces follow one another with `mips` spans each, skipped levels included: face 2,
            // level 1 of 4 is span 9.
            const dtl::TBaseStrideIterator& data = levels[face * mips + level];
            const std::size_t bytes = data.empty() ? 0u : static_cast<std::size_t>(data.mEnd - data.mBegin);
            if (!TextureLevelFits(format, sizeX, sizeY, level, bytes)) return false;
        }
    }
    return true;
}

bool CheckTextureRes(const TTextureResDesc& desc, std::uint32_t extensions, std::uint32_t first)
{
    TFormat format;
    if (!FindTextureFormat(desc.mFormat, extensions, format)) return false;
    const std::uint32_t mips = desc.GetMipCount();
    if (mips == 0) return false;
    const bool cube = desc.mType == TTextureResDesc::eTextureCube;
    // Cube faces are square, so the X size serves for both edges and the description's Y size is
    // ignored.
    const std::uint32_t sizeY = cube ? desc.mSizeX : desc.mSizeY;
    // Clamps to the last level: with 3 levels, a `first` of 5 becomes 2. The zero test above keeps
    // mips - 1 from wrapping.
    return CheckTextureLevels(format, desc.mSizeX, sizeY, mips, cube ? 6 : 1, first < mips ? first : mips - 1,
                              desc.mEntries);
}

} // namespace qor::gal
