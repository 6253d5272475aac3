// The compiled-program document: reading it into a programmable description
// and writing a description back.
//
//   Programable {
//       .Variations { .alphatest_none_fog_none { .FS "..." .VS "..." } ... }
//       .Constants [ [ "Texture" Texture2D 1 None ] [ "FogStart" float 0 0. ] ]
//   }
#include <cstring>

#include "gal/PPProgramDesc.h"
#include "gal/galGID.h"
#include "gal/base/Color.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace qor::gal {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Default-texture ids by EDefaultTexture value.
const HStrNS& DefaultTextureId(int code)
{
    switch (code) {
    case eDefaultTexture_None: return gid_None;
    case eDefaultTexture_Error: return gid_Error;
    case eDefaultTexture_White: return gid_White;
    default: return gid_Black;
    }
}

// Alpha tokens in the order the reader tries them, with the bits each sets.
struct TAlphaToken {
    const char* mToken;
    std::uint32_t mBits;
};
const TAlphaToken kAlphaTokens[] = {
    {"alphatest_never", 0x01},   {"alphatest_equal", 0x21},  {"alphatest_notequal", 0x31}, {"alphatest_lequal", 0x41},
    {"alphatest_greater", 0x51}, {"alphatest_gequal", 0x61}, {"alphatest_always", 0x71},
};

// The writer's alpha token of each function; "less" has none, so a variation
// with alpha function "less" reads back without alpha test.
const char* const kAlphaWriteTokens[8] = {
    "alphatest_never_",  nullptr,
    "alphatest_equal_",  "alphatest_notequal_",
    "alphatest_lequal_", "alphatest_greater_",
    "alphatest_gequal_", "alphatest_always_",
};
const char* const kFogWriteTokens[4] = {"fog_none", "fog_linear", "fog_exp", "fog_exp2"};

// Variation names are ids, which the engine interns without regard to case:
// a name may come back spelt as another id of the same letters was first
// met ("Skinning"), so tokens are searched without regard to case too.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Contains(const char* text, const char* token)
{
    for (const char* start = text; *start; ++start) {
        const char* t = start;
        const char* k = token;
        while (*k && *t && Lower(*t) == *k) {
            ++t;
            ++k;
        }
        if (!*k) return true;
    }
    return false;
}

EDefaultTexture ReadDefaultTexture(const res::CResLock& node)
{
    const HStrNS id = node.AsStrId(HStrNS());
    if (!id.IsEmpty()) {
        for (int i = 0; i < 4; ++i)
            if (id == DefaultTextureId(i)) return static_cast<EDefaultTexture>(i);
    }
    return eDefaultTexture_Error;
}

bool AddFloats(res::EditResRef& element, const float* values, std::uint32_t count)
{
    return element.Add(res::TypedArray<float>(values, count)).mSuccess;
}

} // namespace

// ---- Variation names ----------------------------------------------------------

std::uint32_t CPPProgramDesc::GetVariationKey(const char* name)
{
    if (!name) return 0;
    std::uint32_t key = 0;
    if (!Contains(name, "alphatest_none")) {
        for (const TAlphaToken& t : kAlphaTokens) {
            if (Contains(name, t.mToken)) {
                key = t.mBits;
                break;
            }
        }
    }
    if (Contains(name, "skinning")) key |= 0x02;
    // "fog_exp2" before "fog_exp": the second is part of the first.
    if (Contains(name, "fog_linear"))
        key |= 0x04;
    else if (Contains(name, "fog_exp2"))
        key |= 0x0C;
    else if (Contains(name, "fog_exp"))
        key |= 0x08;
    return key;
}

dtl::basic_string<char> CPPProgramDesc::GetVariationName(std::uint32_t key)
{
    const TVariationData data = TVariationData::FromKey(key);
    dtl::basic_string<char> name;
    if (!data.mAlphaTest)
        name.append("alphatest_none_");
    else if (const char* token = kAlphaWriteTokens[data.mAlphaFunc])
        name.append(token);
    if (data.mSkinning) name.append("skinning_");
    name.append(kFogWriteTokens[data.mFog]);
    return name;
}

// ---- Constants ------------------------------------------------------------------

bool CPPProgramDesc::CConstant::Load(const res::CResLock& element)
{
    mName = HStrCS(element.ArrayVal(0).AsChar(nullptr));
    mType = Data::GetType(element.ArrayVal(1).AsChar(nullptr));
    mLocal = element.ArrayVal(2).AsBool(false);
    mDefault.reset();

    const res::CResLock value = element.ArrayVal(3);
    switch (mType) {
    case Data::Texture2D:
    case Data::TextureCUBE: mDefault = ReadDefaultTexture(value); break;
    case Data::BakedTexture2D:
    case Data::BakedTextureCUBE:
        // The writer stores the id it holds; read it back when it is there.
        if (!value.IsEmpty()) mDefault = value.AsStrId(HStrNS());
        break;
    case Data::Float: mDefault = value.AsFloat(0.0f); break;
    case Data::Vec2:
        if (!value.IsEmpty()) mDefault = value.AsVec2(GVec2<float>(0.0f, 0.0f));
        break;
    case Data::Vec3: mDefault = value.AsVec3(GVec3<float>(0.0f, 0.0f, 0.0f)); break;
    case Data::Vec4: mDefault = value.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f)); break;
    case Data::Color: {
        const GVec4<float> v = value.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
        TColor c;
        c.r = v.x;
        c.g = v.y;
        c.b = v.z;
        c.a = v.w;
        mDefault = c;
        break;
    }
    default: break; // matrices and None take no default
    }
    return true;
}

bool CPPProgramDesc::CConstant::Save(res::EditResRef& element) const
{
    if (!element.SetVal(res::Array())) return false;
    bool ok = element.Add(res::StrData(mName.c_str(), mName.GetLength())).mSuccess;
    // A constant without a type has no type name: the empty id reads back as None.
    ok = ok && element.Add(Data::IsValid(mType) ? HStrNS(Data::PropertyNames[mType]) : HStrNS()).mSuccess;
    ok = ok && element.Add(static_cast<unsigned int>(mLocal ? 1u : 0u)).mSuccess;
    if (!ok || mDefault.empty()) return ok;

    switch (mType) {
    case Data::Texture2D:
    case Data::TextureCUBE: {
        const EDefaultTexture* t = mDefault.get<EDefaultTexture>();
        const bool known = t && *t >= eDefaultTexture_None && *t <= eDefaultTexture_Black;
        return element.Add(known ? HStrNS(DefaultTextureId(*t)) : HStrNS()).mSuccess;
    }
    case Data::BakedTexture2D:
    case Data::BakedTextureCUBE: {
        const HStrNS* id = mDefault.get<HStrNS>();
        return element.Add(id ? *id : HStrNS()).mSuccess;
    }
    case Data::Float:
        if (const float* f = mDefault.get<float>()) return element.Add(*f).mSuccess;
        return true;
    case Data::Vec2:
        if (const auto* v = mDefault.get<GVec2<float>>()) return AddFloats(element, &v->x, 2);
        return true;
    case Data::Vec3:
        if (const auto* v = mDefault.get<GVec3<float>>()) return AddFloats(element, &v->x, 3);
        return true;
    case Data::Vec4:
        if (const auto* v = mDefault.get<GVec4<float>>()) return AddFloats(element, &v->x, 4);
        return true;
    case Data::Color:
        if (const TColor* c = mDefault.get<TColor>()) {
            const float rgba[4] = {c->r, c->g, c->b, c->a};
            return AddFloats(element, rgba, 4);
        }
        return true;
    default: return true;
    }
}

// ---- Programs ---------------------------------------------------------------------

bool CPPProgramDesc::LoadFromCompiledProgram(const res::CResLock& entry)
{
    const res::CResLock programable = entry.DictFind(gid_Programable);
    const res::CResLock variations = programable.DictFind(gid_Variations);
    if (variations.GetType() == res::eDict) {
        const std::uint32_t count = variations.GetCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t key = GetVariationKey(variations.DictKey(i).AsChar(nullptr));
            const res::CResLock value = variations.DictVal(i);
            const char* fs = value.DictFind(gid_FS).AsChar(nullptr);
            const char* vs = value.DictFind(gid_VS).AsChar(nullptr);
            if (!fs || !vs) return false;
            CVariation variation;
            variation.mFS.append(fs);
            variation.mVS.append(vs);
            if (!AddVariation(key, variation)) return false;
        }
    }

    const res::CResLock constants = programable.DictFind(gid_Constants);
    bool result = true;
    const std::uint32_t count = constants.GetType() == res::eArray ? constants.GetCount() : 0u;
    for (std::uint32_t i = 0; i < count; ++i) {
        CConstant constant;
        // Every constant is offered even after one was refused; one that
        // does not read is refused, not added with default fields.
        if (!constant.Load(constants.ArrayVal(i)) || !AddConstant(constant)) result = false;
    }
    return result;
}

bool CPPProgramDesc::Save(res::EditResRef node) const
{
    if (!node.SetVal(res::Dict())) return false;
    res::EditResRef::CAddPairResult variations = node.AddPair(HStrNS(gid_Variations), res::Dict());
    if (!variations.mSuccess) return false;
    for (const TVariationPair& pair : mVariations) {
        const dtl::basic_string<char> name = GetVariationName(pair.first);
        res::EditResRef::CAddPairResult entry = variations.mVal.AddPair(HStrNS(name.c_str()), res::Dict());
        if (!entry.mSuccess) return false;
        const CVariation& v = pair.second;
        if (!entry.mVal.AddPair(HStrNS(gid_FS), res::StrData(v.mFS.c_str(), v.mFS.length())).mSuccess) return false;
        if (!entry.mVal.AddPair(HStrNS(gid_VS), res::StrData(v.mVS.c_str(), v.mVS.length())).mSuccess) return false;
    }
    res::EditResRef::CAddPairResult constants = node.AddPair(HStrNS(gid_Constants), res::Array());
    if (!constants.mSuccess) return false;
    for (const CConstant& c : mConstants) {
        res::EditResRef::CAddResult element = constants.mVal.Add(res::Array());
        if (!element.mSuccess || !c.Save(element.mRef)) return false;
    }
    return true;
}

} // namespace qor::gal
