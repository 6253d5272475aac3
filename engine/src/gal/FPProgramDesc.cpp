// Fixed-function program descriptions: reading and writing their resource
// form, and the key under which the program built from one is cached.
#include "gal/FPProgramDesc.h"

#include <cstdint>

#include "gal/ProgramTypes.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/galGID.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/CMD5.h"

namespace qor::gal {

namespace {

using HStrNS = CFPProgramDesc::HStrNS;
using CSampler = CFPProgramDesc::CSampler;

// Ids of the enumerations, indexed by value; entry 0 (unset) has none.
const TGalGid* const kOperationIds[] = {
    nullptr,  &gid_Replace,   &gid_Modulate,    &gid_Decal,     &gid_Blend,
    &gid_Add, &gid_AddSigned, &gid_Interpolate, &gid_Substract, &gid_Dot3,
};
const TGalGid* const kSourceIds[] = {nullptr,           &gid_Texture,  &gid_Constant,
                                     &gid_PrimaryColor, &gid_Previous, &gid_NotUsed};
// The array length is the bound both FindId and SaveId work with, so a new enumeration value needs
// its id at the matching position and no separate count.
const TGalGid* const kOperandIds[] = {nullptr, &gid_Std, &gid_Inv};
// Indexed by argument number, in step with the index given to SetSource, GetSource, SetOperand and
// GetOperand.
const TGalGid* const kSrcKeys[3] = {&gid_Src0, &gid_Src1, &gid_Src2};
const TGalGid* const kOperandKeys[3] = {&gid_Operand0, &gid_Operand1, &gid_Operand2};

// Texture-coordinate slots and their ids (the colour stream, slot 5, has none).
struct TSlotId {
    // Doubles as a bit number in the sampler flags: slot 6 sets bit 6, 0x40.
    std::uint32_t mSlot;
    const TGalGid* mId;
};
// Load searches this table by id and Save by slot, so both columns must stay free of duplicates
// for a sampler to read back as it was written.
const TSlotId kSlotIds[] = {
    {1, &gid_Position}, {2, &gid_Normal}, {3, &gid_Tangent}, {4, &gid_BiTangent}, {6, &gid_TexUV0}, {7, &gid_TexUV1},
};

template <std::uint32_t N> constexpr std::uint32_t Count(const TGalGid* const (&)[N]) { return N; }

// The value (1..N-1) whose id equals `id`, 0 when none does.
template <std::uint32_t N> std::uint32_t FindId(const TGalGid* const (&table)[N], const HStrNS& id)
{
    // ReadId answers the empty id for a node that holds no text, and that must count as "not
    // found" here.
    if (id.IsEmpty()) return 0;
    // Starts at 1 because entry 0 is a null pointer, which the comparison would dereference.
    for (std::uint32_t v = 1; v < N; ++v)
        if (id == *table[v]) return v;
    return 0;
}

// An id or a string node, read as an id; the empty id for anything else.
HStrNS ReadId(const res::CResLock& node)
{
    const char* text = node.AsChar(nullptr);
    return text ? HStrNS(text) : HStrNS();
}

// A constant entry is an array whose element 0 is the name; anything else is
// not readable in this format.
bool IsConstantArray(const res::CResLock& node) { return node.GetType() == res::eArray && node.GetCount() > 0; }

// Reads one half (RGB or alpha) of a combiner. The operation is required, while sources and
// operands are optional. Everything is gathered in a local part and copied to `out` only at the
// end, so a false return leaves `out` as it was.
bool GetPartialCombiner(const res::CResLock& node, TCombiner::TPartialCombiner& out)
{
    if (node.GetType() != res::eDict) return false;
    TCombiner::TPartialCombiner part;
    const std::uint32_t op = FindId(kOperationIds, ReadId(node.DictFind(gid_Operation)));
    if (op == 0) return false;
    part.SetOperation(static_cast<std::uint8_t>(op));
    for (unsigned i = 0; i < 3; ++i) {
        const res::CResLock src = node.DictFind(*kSrcKeys[i]);
        std::uint32_t value = TCombiner::NotUsed;
        // Absent and unreadable are different cases: without a Src1 entry the source stays
        // NotUsed, but a Src1 whose id is not in the table finds 0 and rejects the whole half.
        if (!src.IsEmpty() && (value = FindId(kSourceIds, ReadId(src))) == 0) return false;
        part.SetSource(i, static_cast<std::uint8_t>(value));
    }
    for (unsigned i = 0; i < 3; ++i) {
        const res::CResLock operand = node.DictFind(*kOperandKeys[i]);
        std::uint32_t value = TCombiner::Std;
        // The same rule as for sources, with Std as the value of an absent operand.
        if (!operand.IsEmpty() && (value = FindId(kOperandIds, ReadId(operand))) == 0) return false;
        part.SetOperand(i, static_cast<std::uint8_t>(value));
    }
    out = part;
    return true;
}

// Reads elements 0 (name) and 1 (local flag). False, constant unchanged, for
// an entry that is not a non-empty array.
bool LoadConstant(const res::CResLock& node, CSampler::CConstant& constant)
{
    if (!IsConstantArray(node)) return false;
    constant.mName = ReadId(node.ArrayVal(0));
    constant.mLocal = node.ArrayVal(1).AsBool(false);
    return true;
}

// Elements 0 to 2; a missing element 2 gives `def`. Integer values are
// converted, so "2" reads as 2.0 rather than as the float of those bits.
bool LoadFloatConstant(const res::CResLock& node, CSampler::CTypedConstant<float>& constant, float def)
{
    if (!LoadConstant(node, constant)) return false;
    constant.mValue = node.ArrayVal(2).AsFloat(def);
    return true;
}

// Writes one enumeration value as its id under `key`; false for a value
// outside the table (0 included).
template <std::uint32_t N>
bool SaveId(res::EditResRef& dict, const TGalGid& key, const TGalGid* const (&table)[N], std::uint32_t value)
{
    // The value is an index into the table, so it is checked before use. For the operands, N is 3
    // and only 1 and 2 pass.
    if (value == 0 || value >= N) return false;
    return dict.AddPair(HStrNS(key), HStrNS(*table[value])).mSuccess;
}

bool SaveSource(res::EditResRef& dict, unsigned i, std::uint32_t value)
{
    return SaveId(dict, *kSrcKeys[i], kSourceIds, value);
}

bool SaveOperand(res::EditResRef& dict, unsigned i, std::uint32_t value)
{
    return SaveId(dict, *kOperandKeys[i], kOperandIds, value);
}

bool SavePartialCombiner(res::EditResRef& dict, const TCombiner::TPartialCombiner& part)
{
    // All three sources and operands are written, NotUsed and Std included, so the result does not
    // lean on the defaults of GetPartialCombiner. A field still at 0 has no id and makes the save
    // fail.
    if (!SaveId(dict, gid_Operation, kOperationIds, part.GetOperation())) return false;
    for (unsigned i = 0; i < 3; ++i)
        if (!SaveSource(dict, i, part.GetSource(i))) return false;
    for (unsigned i = 0; i < 3; ++i)
        if (!SaveOperand(dict, i, part.GetOperand(i))) return false;
    return true;
}

// Elements 0 and 1 of a named constant.
bool SaveConstant(res::EditResRef& array, const CSampler::CConstant& constant)
{
    // Writes nothing for an unnamed constant and still reports success. Callers that append a
    // value afterwards must check IsSet first or go through SaveValueConstantHead.
    if (!constant.IsSet()) return true;
    return array.Add(constant.mName).mSuccess &&
           array.Add(static_cast<unsigned int>(constant.mLocal ? 1u : 0u)).mSuccess;
}

// A named float constant as [name, local, value]; nothing when unnamed.
bool SaveFloatConstant(res::EditResRef& dict, const TGalGid& key, const CSampler::CTypedConstant<float>& constant)
{
    // Leaving out the key is what marks the constant as unset: Load skips an absent entry, whereas
    // an entry that is present must be a non-empty array.
    if (!constant.IsSet()) return true;
    res::EditResRef::CAddPairResult entry = dict.AddPair(HStrNS(key), res::Array());
    return entry.mSuccess && SaveConstant(entry.mVal, constant) && entry.mVal.Add(constant.mValue).mSuccess;
}

// The name and flag of a texture or colour constant. Their arrays carry the
// value as element 2, so an unnamed one is written with the empty name and
// flag 0: the value must not slide into the name's place, or the entry would
// not read back.
bool SaveValueConstantHead(res::EditResRef& array, const CSampler::CConstant& constant)
{
    if (constant.IsSet()) return SaveConstant(array, constant);
    return array.Add(HStrNS()).mSuccess && array.Add(0u).mSuccess;
}

} // namespace

// ---- Samplers ---------------------------------------------------------------------

void CSampler::SetCombiner(const TCombiner& combiner)
{
    mCombiner = combiner;
    // ComputeID hashes the flags, so the need for the colour stream has to be recorded together
    // with the combiner that causes it.
    if (mCombiner.UsesSource(TCombiner::PrimaryColor)) mFlags |= CFPProgramDesc::kColorStreamBit;
}

// Reads one sampler entry. A combiner with both halves readable is required; without it the other
// entries are not looked at. After that a bad entry only turns the result false and reading goes
// on, so a failed load can leave the sampler partly filled and its contents should not be used.
bool CSampler::Load(const res::CResLock& node)
{
    mFlags = 0;
    bool ok = false;
    const res::CResLock combiner = node.DictFind(gid_Combiner);
    TCombiner::TPartialCombiner part;
    // The halves are stored as they are read: when RGB is good and alpha is not, the new RGB half
    // is already in mCombiner although the load fails.
    if (GetPartialCombiner(combiner.DictFind(gid_RGB), part)) {
        mCombiner.SetRGB(part);
        if (GetPartialCombiner(combiner.DictFind(gid_Alpha), part)) {
            mCombiner.SetAlpha(part);
            ok = true;
        }
    }

    if (ok) {
        const res::CResLock texture = node.DictFind(gid_Texture);
        const res::CResLock constant = node.DictFind(gid_Constant);
        const res::CResLock rgbScale = node.DictFind(gid_RGBScale);
        const res::CResLock alphaScale = node.DictFind(gid_AlphaScale);
        const res::CResLock lodBias = node.DictFind(gid_LODBias);
        const res::CResLock uOffset = node.DictFind(gid_UOffset);
        const res::CResLock vOffset = node.DictFind(gid_VOffset);
        const res::CResLock texGen = node.DictFind(gid_TexGen);

        // An entry no source refers to is ignored, even a malformed one. A source without its
        // entry is no error either; the texture then keeps its present state.
        if (!texture.IsEmpty() && mCombiner.UsesSource(TCombiner::Texture)) {
            // The array is [name, local flag, slot id], the order in which Save writes it.
            const HStrNS slotId = ReadId(texture.ArrayVal(2));
            bool matched = false;
            for (const TSlotId& s : kSlotIds) {
                // For the id of TexUV0 this sets slot 6 and adds 0x40 to the flags. The slot id
                // alone is not enough, as the entry must also be an array for the name and flag to
                // be read.
                if (!slotId.IsEmpty() && slotId == *s.mId && IsConstantArray(texture)) {
                    LoadConstant(texture, mTexture);
                    mTexCoordSlot = s.mSlot;
                    mFlags |= 1u << s.mSlot;
                    matched = true;
                    break;
                }
            }
            // Reached for a missing slot id as well as for one outside the table; the colour
            // stream has no id and so cannot be chosen as texture coordinates.
            if (!matched) ok = false;
        }
        if (!constant.IsEmpty() && mCombiner.UsesSource(TCombiner::Constant)) {
            if (LoadConstant(constant, mConstant)) {
                // Without element 2 the colour is opaque white, the neutral
                // factor of the combine operations.
                const res::CResLock value = constant.ArrayVal(2);
                const GVec4<float> v = value.AsVec4(GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f));
                mConstant.mValue = TColor(v.x, v.y, v.z, v.w);
            } else {
                ok = false;
            }
        }
        // Absent entries leave their constants alone. For an entry that has a name but no value,
        // the fallback is the one without effect: 1 for the scales, 0 for the offsets and the
        // bias.
        if (!rgbScale.IsEmpty() && !LoadFloatConstant(rgbScale, mRGBScale, 1.0f)) ok = false;
        if (!alphaScale.IsEmpty() && !LoadFloatConstant(alphaScale, mAlphaScale, 1.0f)) ok = false;
        if (!uOffset.IsEmpty() && !LoadFloatConstant(uOffset, mUOffset, 0.0f)) ok = false;
        if (!vOffset.IsEmpty() && !LoadFloatConstant(vOffset, mVOffset, 0.0f)) ok = false;
        if (!lodBias.IsEmpty() && !LoadFloatConstant(lodBias, mLODBias, 0.0f)) ok = false;
        if (!texGen.IsEmpty()) {
            // The mode id is element 2; an entry without it is not readable.
            if (texGen.GetType() == res::eArray && texGen.GetCount() >= 3 && LoadConstant(texGen, mTexGen))
                mTexGen.mValue = ReadId(texGen.ArrayVal(2));
            else
                ok = false;
        }
    }

    // The colour stream need holds whatever failed above.
    if (mCombiner.UsesSource(TCombiner::PrimaryColor)) mFlags |= CFPProgramDesc::kColorStreamBit;
    return ok;
}

// Writes the form Load reads, replacing what the node held. The node is filled step by step, so
// after a false return it may hold part of a sampler and should be discarded.
bool CSampler::Save(res::EditResRef& node) const
{
    if (!node.SetVal(res::Dict())) return false;

    res::EditResRef::CAddPairResult combiner = node.AddPair(HStrNS(gid_Combiner), res::Dict());
    if (!combiner.mSuccess) return false;
    res::EditResRef::CAddPairResult rgb = combiner.mVal.AddPair(HStrNS(gid_RGB), res::Dict());
    if (!rgb.mSuccess || !SavePartialCombiner(rgb.mVal, mCombiner.RGB())) return false;
    res::EditResRef::CAddPairResult alpha = combiner.mVal.AddPair(HStrNS(gid_Alpha), res::Dict());
    if (!alpha.mSuccess || !SavePartialCombiner(alpha.mVal, mCombiner.Alpha())) return false;

    // Entries are written by use, as Load reads them: a texture or colour no source refers to is
    // dropped.
    if (mCombiner.UsesSource(TCombiner::Texture)) {
        const TGalGid* slotId = nullptr;
        for (const TSlotId& s : kSlotIds)
            if (s.mSlot == mTexCoordSlot) slotId = s.mId;
        // A slot without an id, such as the colour stream, could not be read back, so the save
        // fails before a texture entry is added.
        if (!slotId) return false;
        res::EditResRef::CAddPairResult texture = node.AddPair(HStrNS(gid_Texture), res::Array());
        if (!texture.mSuccess || !SaveValueConstantHead(texture.mVal, mTexture) ||
            !texture.mVal.Add(HStrNS(*slotId)).mSuccess)
            return false;
        // The offsets, the bias and the generation mode go out only beside a texture source,
        // unlike the two scales at the end, which are written for any sampler that names them.
        if (!SaveFloatConstant(node, gid_UOffset, mUOffset)) return false;
        if (!SaveFloatConstant(node, gid_VOffset, mVOffset)) return false;
        if (!SaveFloatConstant(node, gid_LODBias, mLODBias)) return false;
        // The test matters because SaveConstant adds nothing for an unnamed constant: the mode
        // would become element 0, where Load expects the name, and the array would be too short
        // for it.
        if (mTexGen.IsSet()) {
            res::EditResRef::CAddPairResult texGen = node.AddPair(HStrNS(gid_TexGen), res::Array());
            if (!texGen.mSuccess || !SaveConstant(texGen.mVal, mTexGen) || !texGen.mVal.Add(mTexGen.mValue).mSuccess)
                return false;
        }
    }
    if (mCombiner.UsesSource(TCombiner::Constant)) {
        res::EditResRef::CAddPairResult constant = node.AddPair(HStrNS(gid_Constant), res::Array());
        // The colour is a single element 2, itself an array of four floats in the order r, g, b,
        // a, which Load takes back through AsVec4 as x, y, z, w.
        const float rgba[4] = {mConstant.mValue.r, mConstant.mValue.g, mConstant.mValue.b, mConstant.mValue.a};
        if (!constant.mSuccess || !SaveValueConstantHead(constant.mVal, mConstant) ||
            !constant.mVal.Add(res::TypedArray<float>(rgba, 4)).mSuccess)
            return false;
    }
    if (!SaveFloatConstant(node, gid_RGBScale, mRGBScale)) return false;
    return SaveFloatConstant(node, gid_AlphaScale, mAlphaScale);
}

// ---- Descriptions -----------------------------------------------------------------

bool CFPProgramDesc::Load(const res::CResLock& node)
{
    // The old samplers go first, so even a failed load does not keep the previous description.
    mSamplers.clear();
    const res::CResLock fixed = node.DictFind(gid_Fixed);
    // The samplers may sit under a Fixed entry or directly in the node. An empty Fixed entry
    // counts as absent, and the node itself is searched instead.
    const res::CResLock source = (!fixed.IsEmpty() && fixed.GetCount() > 0) ? fixed : node;
    const res::CResLock samplers = source.DictFind(gid_Samplers);
    // A missing or non-array Samplers entry gives a description without samplers, and the load
    // still succeeds.
    const std::uint32_t count = samplers.GetType() == res::eArray ? samplers.GetCount() : 0u;
    if (!mSamplers.resize(count)) return false;
    // Stops at the first bad sampler with the list already at full length, so the samplers after
    // it have not been read. The description is usable only when the result is true.
    for (std::uint32_t i = 0; i < count; ++i)
        if (!mSamplers[i].Load(samplers.ArrayVal(i))) return false;
    return true;
}

bool CFPProgramDesc::Save(res::EditResRef& node) const
{
    if (!node.SetVal(res::Dict())) return false;
    // The list goes directly into the node, without a Fixed entry around it; Load finds it there
    // through its fallback.
    res::EditResRef::CAddPairResult samplers = node.AddPair(HStrNS(gid_Samplers), res::Array());
    if (!samplers.mSuccess) return false;
    for (const CSampler& sampler : mSamplers) {
        res::EditResRef::CAddResult element = samplers.mVal.Add(res::Dict());
        if (!element.mSuccess || !sampler.Save(element.mRef)) return false;
    }
    return true;
}

// ---- Program key ----------------------------------------------------------------------

const CPropType* CFPProgramDesc::GetTexturePropType() { return PropTypeOf<TTextureRef>(); }
// The lookup in a property table takes name and type together, so these accessors decide which
// entry a constant resolves to: the same name asked for as a float and as a colour are separate
// questions.
const CPropType* CFPProgramDesc::GetTexGenPropType() { return PropTypeOf<ETexGen>(); }
const CPropType* CFPProgramDesc::GetFloatPropType() { return PropTypeOf<float>(); }
const CPropType* CFPProgramDesc::GetColorPropType() { return PropTypeOf<TColor>(); }

namespace {

// The digest of ComputeID with the two tables it looks constants up in.
class CIDBuilder {
public:
    // The tables are borrowed and must outlive the builder. Either may be null, in which case
    // every constant that refers to it counts as absent.
    CIDBuilder(const CPropTableConst* local, const CPropTableConst* global) : mLocal(local), mGlobal(global) {}

    void AddU32(std::uint32_t v)
    {
        // Low byte first whatever the machine's own order: 0x01020304 enters the digest as 04 03
        // 02 01.
        const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        mMD5.AddData(bytes, 4);
    }
    void AddBytes(const unsigned char* bytes, unsigned size) { mMD5.AddData(bytes, size); }

    // Name identity (the interned text's address), local flag and the entry
    // index of (name, type) in the table the flag chooses, -1 when absent.
    void AddConstant(const CSampler::CConstant& c, const CPropType* type)
    {
        // Comparing by address is cheap but ties the key to this run of the program: the same name
        // may be interned elsewhere next time, so a key must not be stored and compared later.
        const auto identity = reinterpret_cast<std::uintptr_t>(c.mName.c_str());
        unsigned char bytes[sizeof identity];
        for (unsigned k = 0; k < sizeof identity; ++k) bytes[k] = static_cast<unsigned char>(identity >> (8 * k));
        mMD5.AddData(bytes, sizeof bytes);
        const unsigned char flag = c.mLocal ? 1 : 0;
        mMD5.AddData(&flag, 1);
        const CPropTableConst* table = c.mLocal ? mLocal : mGlobal;
        // The index makes the key depend on the layout of the table. Two shaders holding the same
        // constant at different places get different keys, while an absent constant gives the same
        // index whichever table was asked.
        const std::uint32_t found = table ? table->Find(c.mName, type) : CPropTableConst::INVALID_PROPERTY;
        AddU32(found);
    }

    vyn::THashValue<4> Finish()
    {
        vyn::THashValue<4> key;
        mMD5.GetHash(key);
        return key;
    }

private:
    vyn::CMD5 mMD5;
    const CPropTableConst* mLocal;
    const CPropTableConst* mGlobal;
};

} // namespace

// Digests the samplers in order, each as flags, combiner, texture group, colour constant and
// scales. Names, flags and table indices enter the key, but the constants' own values do not, so
// descriptions that differ only in a default colour or scale share a key. A description without
// samplers gives the same key for any shader.
vyn::THashValue<4> CFPProgramDesc::ComputeID(const CShader* shader) const
{
    // Local constants resolve in the shader's own table and the others in the globals of its
    // render manager. Without a shader both tables are null and no constant is found.
    const CPropTableConst* local = shader ? &static_cast<const CPropTableConst&>(shader->GetConstants()) : nullptr;
    const CRenderManager* manager = shader ? shader->GetRenderManager() : nullptr;
    const CPropTableConst* global = manager ? &static_cast<const CPropTableConst&>(manager->GetGlobals()) : nullptr;
    CIDBuilder id(local, global);

    for (const CSampler& s : mSamplers) {
        id.AddU32(s.mFlags);
        std::uint8_t combiner[8];
        s.mCombiner.GetBytes(combiner);
        id.AddBytes(combiner, 8);
        // The generation mode, offsets and bias count only beside a named texture; on a sampler
        // without one they leave the key unchanged.
        if (s.mTexture.IsSet()) {
            // Written out instead of calling AddConstant because the coordinate slot goes in
            // between the local flag and the table index.
            const auto identity = reinterpret_cast<std::uintptr_t>(s.mTexture.mName.c_str());
            unsigned char bytes[sizeof identity];
            for (unsigned k = 0; k < sizeof identity; ++k) bytes[k] = static_cast<unsigned char>(identity >> (8 * k));
            id.AddBytes(bytes, sizeof bytes);
            const unsigned char flag = s.mTexture.mLocal ? 1 : 0;
            id.AddBytes(&flag, 1);
            id.AddU32(s.mTexCoordSlot);
            const CPropTableConst* table = s.mTexture.mLocal ? local : global;
            id.AddU32(table ? table->Find(s.mTexture.mName, GetTexturePropType()) : CPropTableConst::INVALID_PROPERTY);
            if (s.mTexGen.IsSet()) id.AddConstant(s.mTexGen, GetTexGenPropType());
            if (s.mUOffset.IsSet()) id.AddConstant(s.mUOffset, GetFloatPropType());
            if (s.mVOffset.IsSet()) id.AddConstant(s.mVOffset, GetFloatPropType());
            if (s.mLODBias.IsSet()) id.AddConstant(s.mLODBias, GetFloatPropType());
        }
        // Unnamed constants add no bytes at all, not even a placeholder, so naming one changes the
        // length of the digested data as well as its content.
        if (s.mConstant.IsSet()) id.AddConstant(s.mConstant, GetColorPropType());
        if (s.mRGBScale.IsSet()) id.AddConstant(s.mRGBScale, GetFloatPropType());
        if (s.mAlphaScale.IsSet()) id.AddConstant(s.mAlphaScale, GetFloatPropType());
    }
    return id.Finish();
}

} // namespace qor::gal

namespace {
// The four property types exist from start-up on, before any shader asks.
[[maybe_unused]] const qor::CPropType* const sTexGenTypeAtStart = qor::gal::CFPProgramDesc::GetTexGenPropType();
[[maybe_unused]] const qor::CPropType* const sTextureTypeAtStart = qor::gal::CFPProgramDesc::GetTexturePropType();
} // namespace
