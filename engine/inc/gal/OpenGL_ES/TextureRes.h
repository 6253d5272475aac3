#pragma once
// Reading and checking a texture resource document, before anything reaches
// OpenGL ES.
//
// A texture resource is a dictionary:
//   "Type"       id        "Texture2D" (default) or "TextureCube"; anything else fails
//   "Format"     id        a format name of TextureFormat.h (default: empty, which fails)
//   "SizeX"      unsigned  width; the edge of a cube map (default 0)
//   "SizeY"      unsigned  height; not used for a cube map (default 0)
//   "Mips"       array     binary data values, one per level, largest first; a cube
//                          map holds its levels face by face (+X, -X, +Y, -Y, +Z, -Z)
//   "MinFilter", "MagFilter"  id  "Nearest", anything else Linear
//   "WrapS", "WrapT"          id  "Clamp", "Mirror", anything else Repeat
// A value of another node type than the one listed counts as absent.
//
//   TTextureResDesc desc;
//   if (ReadTextureRes(root, desc) && CheckTextureResLevels(desc, extensions)) ...
//
// The level views point into the locked resource: keep the resource locked
// while they are used.

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "gal/OpenGL_ES/TextureFormat.h"
#include "gal/base/TextureBase.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {

struct TTextureResDesc {
    // More "Mips" entries than this make the document invalid.
    static constexpr std::uint32_t kMaxEntries = 64;

    enum EType : std::uint32_t { eTexture2D = 0, eTextureCube = 1 };

    EType mType = eTexture2D;
    vyn::HashString<vyn::CHStrMgrNS> mFormat;
    std::uint32_t mSizeX = 0;
    std::uint32_t mSizeY = 0;
    EFilterType mMinFilter = Linear;
    EFilterType mMagFilter = Linear;
    EWrapType mWrapS = Repeat;
    EWrapType mWrapT = Repeat;
    // Entries of "Mips"; an entry that is not a binary array is an empty view.
    std::uint32_t mEntryCount = 0;
    // Views over each entry's bytes (element type const unsigned char, the
    // value's element size as stride, element size 1).
    dtl::TBaseStrideIterator mEntries[kMaxEntries];

    // Levels per face: the entry count for a 2D texture, a sixth of it
    // (rounded down) for a cube map.
    std::uint32_t GetMipCount() const { return mType == eTextureCube ? mEntryCount / 6 : mEntryCount; }
};

// Reads the dictionary at `root` into `out`. False, `out` unchanged, when
// "Type" is neither "Texture2D" nor "TextureCube" or "Mips" holds more than
// kMaxEntries entries. Nothing else is checked here.
[[nodiscard]] bool ReadTextureRes(const res::CResLock& root, TTextureResDesc& out);

// The checks an upload relies on, for level data given per level (one view
// per level and face, largest level first, faces one after another):
//  - the format has a row under `extensions`;
//  - at least one level, and no more than a full chain down to 1 x 1;
//  - each uploaded level (from `first` on) holds at least the bytes that
//    OpenGL ES reads for it.
// `faces` is 1 or 6; `levels` holds faces x mips views.
[[nodiscard]] bool CheckTextureLevels(const TFormat& format, std::uint32_t sizeX, std::uint32_t sizeY,
                                      std::uint32_t mips, std::uint32_t faces, std::uint32_t first,
                                      const dtl::TBaseStrideIterator* levels);

// ReadTextureRes's result checked as Init would upload it, without a context.
[[nodiscard]] bool CheckTextureRes(const TTextureResDesc& desc, std::uint32_t extensions, std::uint32_t first);

} // namespace qor::gal
