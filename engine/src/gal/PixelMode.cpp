#include "gal/PixelMode.h"

#include <cmath>
#include <cstring>

#include "gal/galGID.h"
#include "res/CResLock.h"
#include "res/EditResRef.h"
#include "vyn/strings/crc32.h"

namespace qor::gal {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Value texts of each enumeration, by value.
TGalGid* const kFunctionIds[] = {&gid_Never, &gid_Less, &gid_Equal, &gid_NotEqual,
                                 &gid_LEqual, &gid_Greater, &gid_GEqual, &gid_Always};
TGalGid* const kBlendIds[] = {&gid_Modulate, &gid_Additive, &gid_Burn, &gid_None};
TGalGid* const kCullIds[] = {&gid_Back, &gid_Front, &gid_FrontAndBack, &gid_None};
TGalGid* const kOperationIds[] = {&gid_Keep, &gid_Zero, &gid_Replace, &gid_Incr,
                                  &gid_Incr_Wrap, &gid_Decr, &gid_Decr_Wrap, &gid_Invert};

template <std::size_t N>
const char* NameOf(TGalGid* const (&ids)[N], std::uint32_t value)
{
    return value < N ? ids[value]->c_str() : nullptr;
}

// The value whose id the node names. The node must be an id node: a text or
// any other kind is refused, as is an id naming no value.
template <std::size_t N>
bool ReadEnum(const res::CResLock& node, TGalGid* const (&ids)[N], std::uint32_t& value)
{
    if (node.GetType() != res::eId)
        return false;
    const HStr id = node.AsStrId(HStr());
    for (std::uint32_t i = 0; i < N; ++i) {
        if (id == *ids[i]) {
            value = i;
            return true;
        }
    }
    return false;
}

// Reads an enumeration key when present; false only for a present key
// whose value is not one of the enumeration's ids.
template <class E, std::size_t N>
bool ReadEnumKey(const res::CResLock& block, const HStr& key, TGalGid* const (&ids)[N], E& field)
{
    const res::CResLock node = block.DictFind(key);
    if (node.IsEmpty())
        return true;
    std::uint32_t value = 0;
    if (!ReadEnum(node, ids, value))
        return false;
    field = static_cast<E>(value);
    return true;
}

// "Value" and "Mask" count only when given as unsigned numbers.
std::uint32_t ReadStencilNumber(const res::CResLock& block, const HStr& key, std::uint32_t def)
{
    const res::CResLock node = block.DictFind(key);
    if (node.GetType() != res::eUnsigned)
        return def;
    return node.AsUnsigned(def);
}

// A stencil dictionary; absent keys take the stencil defaults. The fields
// are stored together once everything has been read.
bool LoadStencil(const res::CResLock& block, TPixelMode::TStencilMode& stencil)
{
    if (block.GetType() != res::eDict)
        return false;
    TPixelMode::TStencilMode read;
    if (!ReadEnumKey(block, gid_Func, kFunctionIds, read.mFunc) ||
        !ReadEnumKey(block, gid_StencilFail, kOperationIds, read.mStencilFail) ||
        !ReadEnumKey(block, gid_DepthFail, kOperationIds, read.mDepthFail) ||
        !ReadEnumKey(block, gid_DepthPass, kOperationIds, read.mDepthPass))
        return false;
    read.mValue = ReadStencilNumber(block, gid_Value, 0u);
    read.mMask = ReadStencilNumber(block, gid_Mask, 0xFFFFFFFFu);
    stencil = read;
    return true;
}

// An enumeration value as its id, or a null value when it is outside the
// enumeration.
template <std::size_t N>
bool AddEnumPair(res::EditResRef& dict, const HStr& key, TGalGid* const (&ids)[N], std::uint32_t value)
{
    if (value < N)
        return dict.AddPair(key, static_cast<const HStr&>(*ids[value])).mSuccess;
    if (!dict.mBase)
        return false;
    res::EditResRef null = dict.mBase->Create(res::eNull);
    return null.mBase && dict.AddPair(key, null).mSuccess;
}

bool AddBoolPair(res::EditResRef& dict, const HStr& key, bool value)
{
    // Booleans are stored as unsigned 0 or 1, which reads back as a boolean.
    return dict.AddPair(key, value ? 1u : 0u).mSuccess;
}

bool SaveStencil(res::EditResRef& dict, const HStr& key, const TPixelMode::TStencilMode& stencil)
{
    if (!dict.mBase)
        return false;
    res::EditResRef block = dict.mBase->Create(res::Dict());
    if (!block.mBase || !dict.AddPair(key, block).mSuccess)
        return false;
    return AddEnumPair(block, gid_Func, kFunctionIds, stencil.mFunc) &&
           AddEnumPair(block, gid_StencilFail, kOperationIds, stencil.mStencilFail) &&
           AddEnumPair(block, gid_DepthFail, kOperationIds, stencil.mDepthFail) &&
           AddEnumPair(block, gid_DepthPass, kOperationIds, stencil.mDepthPass) &&
           block.AddPair(static_cast<const HStr&>(gid_Value), stencil.mValue).mSuccess &&
           block.AddPair(static_cast<const HStr&>(gid_Mask), stencil.mMask).mSuccess;
}

void Put32(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

void PutStencil(unsigned char* at, const TPixelMode::TStencilMode& s)
{
    Put32(at + 0, s.mStencilFail);
    Put32(at + 4, s.mDepthFail);
    Put32(at + 8, s.mDepthPass);
    Put32(at + 12, s.mFunc);
    Put32(at + 16, s.mValue);
    Put32(at + 20, s.mMask);
}

} // namespace

std::uint32_t AlphaRefFromFloat(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;  // negatives and NaN
    if (scaled >= 4294967040.0f)
        return 0xFFFFFF00u;  // the largest float below 2^32
    return static_cast<std::uint32_t>(scaled);
}

const char* GetFunctionName(TPixelMode::EFunction value) { return NameOf(kFunctionIds, value); }
const char* GetBlendModeName(TPixelMode::EBlendMode value) { return NameOf(kBlendIds, value); }
const char* GetCullFaceName(TPixelMode::ECullFace value) { return NameOf(kCullIds, value); }
const char* GetOperationName(TPixelMode::EOperation value) { return NameOf(kOperationIds, value); }

TPixelMode::TPixelMode(bool depthWrite, EFunction depthFunc, EBlendMode blendMode, bool alphaTest,
                       EFunction alphaFunc, float alphaRef, ECullFace cullFace, std::uint32_t colorMask,
                       bool stencilEnabled, const TStencilMode& front, const TStencilMode& back, bool fog)
    : mDepthWrite(depthWrite),
      mDepthFunc(depthFunc),
      mBlendMode(blendMode),
      mAlphaTest(alphaTest),
      mAlphaFunc(alphaFunc),
      mAlphaRef(AlphaRefFromFloat(alphaRef)),
      mCullFace(cullFace),
      mColorMask(colorMask),
      mStencilEnabled(stencilEnabled),
      mFrontStencil(front),
      mBackStencil(back),
      mFog(fog)
{
    ComputeID();
}

void TPixelMode::ComputeImage(unsigned char (&image)[kImageSize]) const
{
    std::memset(image, 0, kImageSize);
    Put32(image + 0, mID);
    image[4] = mDepthWrite ? 1 : 0;
    Put32(image + 8, mDepthFunc);
    Put32(image + 12, mBlendMode);
    image[16] = mAlphaTest ? 1 : 0;
    Put32(image + 20, mAlphaFunc);
    Put32(image + 24, mAlphaRef);
    Put32(image + 28, mCullFace);
    Put32(image + 32, mColorMask);
    image[36] = mStencilEnabled ? 1 : 0;
    PutStencil(image + 40, mFrontStencil);
    PutStencil(image + 64, mBackStencil);
    image[88] = mFog ? 1 : 0;
}

void TPixelMode::ComputeID()
{
    mID = 0;
    unsigned char image[kImageSize];
    ComputeImage(image);
    vyn::CRC32 crc(0u);
    crc.Add(image, kImageSize);
    mID = ~crc.mCRC;
}

bool TPixelMode::Load(const res::CResLock& lock)
{
    if (lock.GetType() != res::eDict)
        return false;

    if (!ReadEnumKey(lock, gid_DepthFunc, kFunctionIds, mDepthFunc) ||
        !ReadEnumKey(lock, gid_BlendMode, kBlendIds, mBlendMode) ||
        !ReadEnumKey(lock, gid_AlphaFunc, kFunctionIds, mAlphaFunc) ||
        !ReadEnumKey(lock, gid_CullFace, kCullIds, mCullFace))
        return false;

    const res::CResLock both = lock.DictFind(gid_StencilMode);
    if (!both.IsEmpty()) {
        if (!LoadStencil(both, mFrontStencil))
            return false;
        mBackStencil = mFrontStencil;
    } else {
        const res::CResLock front = lock.DictFind(gid_StencilFront);
        if (!front.IsEmpty() && !LoadStencil(front, mFrontStencil))
            return false;
        const res::CResLock back = lock.DictFind(gid_StencilBack);
        if (!back.IsEmpty() && !LoadStencil(back, mBackStencil))
            return false;
    }

    mAlphaTest = lock.DictFind(gid_AlphaEnabled).AsBool(mAlphaTest);
    mFog = lock.DictFind(gid_Fog).AsBool(mFog);
    mAlphaRef = AlphaRefFromFloat(lock.DictFind(gid_AlphaRef).AsFloat(GetAlphaRefFloat()));
    mDepthWrite = lock.DictFind(gid_DepthWrite).AsBool(mDepthWrite);
    mStencilEnabled = lock.DictFind(gid_StencilEnabled).AsBool(mStencilEnabled);
    mColorMask = lock.DictFind(gid_ColorMask).AsUnsigned(mColorMask);

    ComputeID();
    return true;
}

bool TPixelMode::Save(res::EditResRef& ref) const
{
    if (!ref.SetVal(res::Dict()))
        return false;

    if (!AddEnumPair(ref, gid_DepthFunc, kFunctionIds, mDepthFunc) ||
        !AddEnumPair(ref, gid_BlendMode, kBlendIds, mBlendMode) ||
        !AddEnumPair(ref, gid_AlphaFunc, kFunctionIds, mAlphaFunc) ||
        !AddEnumPair(ref, gid_CullFace, kCullIds, mCullFace))
        return false;

    if (mFrontStencil == mBackStencil) {
        if (!SaveStencil(ref, gid_StencilMode, mFrontStencil))
            return false;
    } else if (!SaveStencil(ref, gid_StencilFront, mFrontStencil) ||
               !SaveStencil(ref, gid_StencilBack, mBackStencil)) {
        return false;
    }

    return AddBoolPair(ref, gid_AlphaEnabled, mAlphaTest) && AddBoolPair(ref, gid_Fog, mFog) &&
           ref.AddPair(static_cast<const HStr&>(gid_AlphaRef), GetAlphaRefFloat()).mSuccess &&
           AddBoolPair(ref, gid_DepthWrite, mDepthWrite) &&
           AddBoolPair(ref, gid_StencilEnabled, mStencilEnabled) &&
           ref.AddPair(static_cast<const HStr&>(gid_ColorMask), mColorMask).mSuccess;
}

} // namespace qor::gal
