/*
 * Turns a pixel mode into a resource dictionary and back, and names its enumeration values. One
 * table of ids per enumeration, indexed by value, serves naming, loading and saving, so a saved
 * value reads back as itself. Loading keeps the mode's current value for an absent top-level key,
 * refuses an unknown enumeration id and ends by computing the mode's ID. Saving writes the whole
 * mode, with equal stencil sides merged under one key.
 */
#include "gal/PixelMode.h"

#include <cstddef>

#include "gal/galGID.h"
#include "res/CResLock.h"
#include "res/EditResRef.h"

namespace qor::gal {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Value texts of each enumeration, by value.
TGalGid* const kFunctionIds[] = {&gid_Never,  &gid_Less,    &gid_Equal,  &gid_NotEqual,
                                 &gid_LEqual, &gid_Greater, &gid_GEqual, &gid_Always};
// The position in the array is the stored value: gid_Burn at index 2 loads as blend mode 2, and
// blend mode 2 saves as gid_Burn. Reordering the ids changes what values mean without a compile
// error, so array and enumeration must change together.
TGalGid* const kBlendIds[] = {&gid_Modulate, &gid_Additive, &gid_Burn, &gid_None};
TGalGid* const kCullIds[] = {&gid_Back, &gid_Front, &gid_FrontAndBack, &gid_None};
TGalGid* const kStencilOperationIds[] = {&gid_Keep,      &gid_Zero, &gid_Replace,   &gid_Incr,
                                         &gid_Incr_Wrap, &gid_Decr, &gid_Decr_Wrap, &gid_Invert};

template <std::size_t N> const char* NameOf(TGalGid* const (&ids)[N], std::uint32_t value)
{
    // The value is unsigned, so one bound check also catches a negative enumerator, which has
    // become a large number; both give null.
    return value < N ? ids[value]->c_str() : nullptr;
}

// The value whose id the node names. The node must be an id node: a text or
// any other kind is refused, as is an id naming no value.
template <std::size_t N> bool ReadEnum(const res::CResLock& node, TGalGid* const (&ids)[N], std::uint32_t& value)
{
    if (node.GetType() != res::eId) return false;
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
    // An absent key succeeds and leaves the field as the caller set it, which is how defaults
    // survive; a present key of the wrong kind fails in ReadEnum.
    if (node.IsEmpty()) return true;
    std::uint32_t value = 0;
    if (!ReadEnum(node, ids, value)) return false;
    field = static_cast<E>(value);
    return true;
}

// "Value" and "Mask" count only when given as unsigned numbers.
std::uint32_t ReadStencilNumber(const res::CResLock& block, const HStr& key, std::uint32_t def)
{
    const res::CResLock node = block.DictFind(key);
    // The type is tested first, so a signed or float node yields the default instead of a
    // converted number.
    if (node.GetType() != res::eUnsigned) return def;
    return node.AsUnsigned(def);
}

// A stencil dictionary; absent keys take the stencil defaults. The fields
// are stored together once everything has been read.
bool LoadStencil(const res::CResLock& block, TPixelMode::TStencilMode& stencil)
{
    if (block.GetType() != res::eDict) return false;
    // Reading starts from a default-built stencil, not the caller's, so a block holding only
    // gid_Func resets the other fields. The top-level keys of LoadPixelMode differ: they keep the
    // mode's current values.
    TPixelMode::TStencilMode read;
    if (!ReadEnumKey(block, gid_Func, kFunctionIds, read.mFunc) ||
        !ReadEnumKey(block, gid_StencilFail, kStencilOperationIds, read.mStencilFail) ||
        !ReadEnumKey(block, gid_DepthFail, kStencilOperationIds, read.mDepthFail) ||
        !ReadEnumKey(block, gid_DepthPass, kStencilOperationIds, read.mDepthPass))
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
    if (value < N) return dict.AddPair(key, static_cast<const HStr&>(*ids[value])).mSuccess;
    if (!dict.mBase) return false;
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
    if (!dict.mBase) return false;
    res::EditResRef block = dict.mBase->Create(res::Dict());
    // The block is attached while still empty and its pairs are added through `block` afterwards,
    // so a failure midway leaves the key already in the dictionary.
    if (!block.mBase || !dict.AddPair(key, block).mSuccess) return false;
    return AddEnumPair(block, gid_Func, kFunctionIds, stencil.mFunc) &&
           AddEnumPair(block, gid_StencilFail, kStencilOperationIds, stencil.mStencilFail) &&
           AddEnumPair(block, gid_DepthFail, kStencilOperationIds, stencil.mDepthFail) &&
           AddEnumPair(block, gid_DepthPass, kStencilOperationIds, stencil.mDepthPass) &&
           block.AddPair(static_cast<const HStr&>(gid_Value), stencil.mValue).mSuccess &&
           block.AddPair(static_cast<const HStr&>(gid_Mask), stencil.mMask).mSuccess;
}

} // namespace

const char* GetFunctionName(TPixelMode::EFunction value) { return NameOf(kFunctionIds, value); }
const char* GetBlendModeName(TPixelMode::EBlendMode value) { return NameOf(kBlendIds, value); }
const char* GetCullFaceName(TPixelMode::ECullFace value) { return NameOf(kCullIds, value); }
const char* GetOperationName(TPixelMode::EOperation value) { return NameOf(kStencilOperationIds, value); }

// False means that the lock is no dictionary or that an enumeration or stencil block was refused.
// Fields are written as they are read, so after a failure earlier ones may already hold new values
// and ComputeID has not run.
bool LoadPixelMode(TPixelMode& mode, const res::CResLock& lock)
{
    if (lock.GetType() != res::eDict) return false;

    if (!ReadEnumKey(lock, gid_DepthFunc, kFunctionIds, mode.mDepthFunc) ||
        !ReadEnumKey(lock, gid_BlendMode, kBlendIds, mode.mBlendMode) ||
        !ReadEnumKey(lock, gid_AlphaFunc, kFunctionIds, mode.mAlphaFunc) ||
        !ReadEnumKey(lock, gid_CullFace, kCullIds, mode.mCullFace))
        return false;

    const res::CResLock both = lock.DictFind(gid_StencilMode);
    // gid_StencilMode sets both sides, and the front and back keys are then not looked at. Without
    // it each side is read alone, and a side whose key is absent keeps the mode's values.
    if (!both.IsEmpty()) {
        if (!LoadStencil(both, mode.mFrontStencil)) return false;
        mode.mBackStencil = mode.mFrontStencil;
    } else {
        const res::CResLock front = lock.DictFind(gid_StencilFront);
        if (!front.IsEmpty() && !LoadStencil(front, mode.mFrontStencil)) return false;
        const res::CResLock back = lock.DictFind(gid_StencilBack);
        if (!back.IsEmpty() && !LoadStencil(back, mode.mBackStencil)) return false;
    }

    mode.mAlphaTest = lock.DictFind(gid_AlphaEnabled).AsBool(mode.mAlphaTest);
    mode.mFog = lock.DictFind(gid_Fog).AsBool(mode.mFog);
    // The dictionary holds the reference as a float while the mode keeps a converted form, so the
    // fallback goes through the float as well.
    mode.mAlphaRef = AlphaRefFromFloat(lock.DictFind(gid_AlphaRef).AsFloat(mode.GetAlphaRefFloat()));
    mode.mDepthWrite = lock.DictFind(gid_DepthWrite).AsBool(mode.mDepthWrite);
    mode.mStencilEnabled = lock.DictFind(gid_StencilEnabled).AsBool(mode.mStencilEnabled);
    mode.mColorMask = lock.DictFind(gid_ColorMask).AsUnsigned(mode.mColorMask);

    // This comes last, when the fields have their final values: CRenderPrimitive::Bind compares
    // mID alone to decide whether a mode has to be set.
    mode.ComputeID();
    return true;
}

bool SavePixelMode(const TPixelMode& mode, res::EditResRef& ref)
{
    if (!ref.SetVal(res::Dict())) return false;

    if (!AddEnumPair(ref, gid_DepthFunc, kFunctionIds, mode.mDepthFunc) ||
        !AddEnumPair(ref, gid_BlendMode, kBlendIds, mode.mBlendMode) ||
        !AddEnumPair(ref, gid_AlphaFunc, kFunctionIds, mode.mAlphaFunc) ||
        !AddEnumPair(ref, gid_CullFace, kCullIds, mode.mCullFace))
        return false;

    // Equal sides share one key, which LoadPixelMode expands by copying front to back; otherwise
    // each side gets a full block of its own.
    if (mode.mFrontStencil == mode.mBackStencil) {
        if (!SaveStencil(ref, gid_StencilMode, mode.mFrontStencil)) return false;
    } else if (!SaveStencil(ref, gid_StencilFront, mode.mFrontStencil) ||
               !SaveStencil(ref, gid_StencilBack, mode.mBackStencil)) {
        return false;
    }

    return AddBoolPair(ref, gid_AlphaEnabled, mode.mAlphaTest) && AddBoolPair(ref, gid_Fog, mode.mFog) &&
           ref.AddPair(static_cast<const HStr&>(gid_AlphaRef), mode.GetAlphaRefFloat()).mSuccess &&
           AddBoolPair(ref, gid_DepthWrite, mode.mDepthWrite) &&
           AddBoolPair(ref, gid_StencilEnabled, mode.mStencilEnabled) &&
           ref.AddPair(static_cast<const HStr&>(gid_ColorMask), mode.mColorMask).mSuccess;
}

} // namespace qor::gal
