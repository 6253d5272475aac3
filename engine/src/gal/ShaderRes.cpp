// Shader resource documents (".shd"): constants, programs, pixel modes,
// variations and pass scripts, read into a shader.
//
// The document comes from outside: every section, entry and default is
// checked for its node type and size before it is used, and a document that
// breaks the format fails the load (the shader is then emptied) instead of
// being read past its nodes.
#include "gal/Shader.h"

#include <cstring>

#include "dtl/vector.h"
#include "gal/BakedTexture.h"
#include "gal/PixelMode.h"
#include "gal/base/Color.h"
#include "gal/RenderManager.h"
#include "gal/base/TextureBase.h"
#include "gal/galGID.h"
#include "gal/MatrixConstants.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "res/CResLock.h"

namespace qor::gal {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// The 32-bit payload of a single number node, whatever its kind: defaults
// are stored bit for bit ("Float" 1 stored as an integer is the smallest
// denormal, not 1.0).
bool Payload(const res::CResLock& node, std::uint32_t& bits)
{
    if (node.IsEmpty() || node.GetType() > res::eFloat || node.GetCount() != 0) return false;
    bits = node.GetNode()->GetValue();
    return true;
}

float PayloadFloat(const res::CResLock& node, float def)
{
    std::uint32_t bits = 0;
    if (!Payload(node, bits)) return def;
    float f;
    static_assert(sizeof f == sizeof bits);
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Reads `count` float components of a default array into `out`. A plain
// array of number nodes (each taken by its payload) or a typed array of
// 32-bit numbers; an absent element leaves `out` as it was. False for any
// other node, or an array with fewer elements than the type has components.
bool ReadFloats(const res::CResLock& node, float* out, std::uint32_t count)
{
    if (node.IsEmpty()) return true;
    if (node.GetType() == res::eArray && node.GetSize() == 0) {
        if (node.GetCount() < count) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t bits = 0;
            if (!Payload(node.ArrayVal(i), bits)) return false;
            std::memcpy(&out[i], &bits, sizeof bits);
        }
        return true;
    }
    if (node.GetType() <= res::eFloat && node.GetCount() > 0) {
        const res::BinArray array = node.AsBinArray(res::BinArray());
        if (!array.mData || array.mElemSize != 4 || array.mCount < count) return false;
        std::memcpy(out, array.mData, std::size_t(count) * 4u);
        return true;
    }
    return false;
}

// A (name, pixel mode) pair of the "PixelModes" section.
struct TNamedMode {
    HStr mName;
    TPixelMode mMode;
};

} // namespace

bool CShader::_AddConstants(const res::CResLock& constants)
{
    if (constants.IsEmpty()) return true;
    if (constants.GetType() != res::eDict) return false;
    const std::uint32_t pairs = constants.GetCount();
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const res::CResLock key = constants.DictKey(i);
        const res::CResLock entry = constants.DictVal(i);
        if (key.GetType() != res::eId) return false;
        const HStr name = key.AsStrId(HStr());
        // Type and scope are required; a missing default takes the type's.
        if (entry.GetType() != res::eArray || entry.GetSize() != 0 || entry.GetCount() < 2) return false;
        const res::CResLock typeNode = entry.ArrayVal(0);
        if (typeNode.GetType() != res::eId) return false;
        const HStr type = typeNode.AsStrId(HStr());
        std::uint32_t scope = 0;
        if (!Payload(entry.ArrayVal(1), scope)) return false;
        const bool local = scope != 0;
        const res::CResLock def = entry.ArrayVal(2); // empty when left out

        TConstant added;
        if (type == gid_Float) {
            added = AddConstant(local, name, PayloadFloat(def, 0.0f), false);
        } else if (type == gid_Unsigned) {
            std::uint32_t value = 0;
            if (!def.IsEmpty() && !Payload(def, value)) return false;
            added = AddConstant(local, name, value, false);
        } else if (type == gid_Color) {
            float c[4] = {0, 0, 0, 0};
            if (!ReadFloats(def, c, 4)) return false;
            added = AddConstant(local, name, TColor{c[0], c[1], c[2], c[3]}, false);
        } else if (type == gid_Vec3) {
            float v[3] = {0, 0, 0};
            if (!ReadFloats(def, v, 3)) return false;
            added = AddConstant(local, name, GVec3<float>(v[0], v[1], v[2]), false);
        } else if (type == gid_Vec4) {
            float v[4] = {0, 0, 0, 0};
            if (!ReadFloats(def, v, 4)) return false;
            added = AddConstant(local, name, GVec4<float>(v[0], v[1], v[2], v[3]), false);
        } else if (type == gid_Mat4x4) {
            GMat4x4<float> m = IdentityMatrix();
            if (!ReadFloats(def, m.m, 16)) return false;
            added = AddConstant(local, name, m, false);
        } else if (type == gid_Texture2D || type == gid_TextureCube) {
            added = AddConstant(local, name, dtl::CRefPtrConst<CTextureBase>(), false);
        } else if (type == gid_OpenGLMtx) {
            added = AddConstant(local, name, static_cast<const void*>(nullptr), false);
        } else if (type == gid_StrId) {
            if (!def.IsEmpty() && def.GetType() != res::eId) return false;
            added = AddConstant(local, name, def.AsStrId(HStr()), false);
        } else if (type == gid_BakedTexture2D || type == gid_BakedTextureCUBE) {
            added = AddConstant(local, name, dtl::CRefPtr<CBakedTexture>(), false);
            const HStr passName =
                (def.GetType() == res::eId || def.GetType() == res::eString) ? def.AsStrId(HStr()) : HStr();
            if (passName.IsEmpty()) return false;
            CRenderManager* manager = GetRenderManager();
            if (!manager) return false;
            galPass pass = manager->FindPass(passName);
            if (pass.mIndex < 0) pass = manager->AddPass(passName);
            // Only the passes an instance tracks can have a baked texture; a
            // global constant has no slot in the instances.
            if (pass.mIndex < 0 || static_cast<std::uint32_t>(pass.mIndex) >= kMaxPasses || !local) return false;
            if (added.mSlot < 0) return false;
            mBakedSlots[pass.mIndex] = added.mSlot;
            mBakedPasses |= 1u << pass.mIndex;
        } else {
            return false;
        }
        if (added.mSlot < 0) return false;
    }
    return true;
}

bool CShader::Init(const res::CResLock& root)
{
    if (!Init()) return false;
    _ClearPasses();
    if (mPassScripts) {
        for (std::uint32_t p = 0; p < kMaxPasses; ++p) {
            mPassScripts->mScriptParams[p].clear();
            mPassScripts->mScriptGlobals[p].clear();
        }
    }
    if (root.IsEmpty()) return false;

    bool ok = root.GetType() == res::eDict;
    dtl::svector<TNamedMode> modes;
    if (ok) ok = _AddConstants(root.DictFind(gid_Constants));

    const res::CResLock programs = root.DictFind(gid_Programs);
    if (ok) ok = programs.GetType() == res::eDict;

    if (ok) {
        const res::CResLock section = root.DictFind(gid_PixelModes);
        ok = section.GetType() == res::eDict;
        for (std::uint32_t i = 0; ok && i < section.GetCount(); ++i) {
            const res::CResLock key = section.DictKey(i);
            TNamedMode named;
            named.mName = key.GetType() == res::eId ? key.AsStrId(HStr()) : HStr();
            ok = LoadPixelMode(named.mMode, section.DictVal(i)) && modes.push_back(named) != nullptr;
        }
    }

    if (ok) {
        const res::CResLock section = root.DictFind(gid_Variations);
        ok = section.GetType() == res::eArray && section.GetSize() == 0;
        for (std::uint32_t i = 0; ok && i < section.GetCount(); ++i) {
            const res::CResLock entry = section.ArrayVal(i);
            ok = entry.GetType() == res::eArray && entry.GetSize() == 0 && entry.GetCount() >= 2;
            if (!ok) break;
            const res::CResLock programName = entry.ArrayVal(0);
            const res::CResLock modeName = entry.ArrayVal(1);
            ok = programName.GetType() == res::eId && modeName.GetType() == res::eId;
            if (!ok) break;
            const res::CResLock program = programs.DictFind(programName.AsStrId(HStr()));
            const HStr wanted = modeName.AsStrId(HStr());
            const TNamedMode* mode = nullptr;
            for (const TNamedMode& named : modes) {
                if (named.mName == wanted) {
                    mode = &named;
                    break;
                }
            }
            ok = !program.IsEmpty() && mode;
            if (!ok) break;
            const CVariation variation(this, program, mode->mMode);
            ok = AddVariation(variation) >= 0;
        }
    }

    if (ok) {
        const res::CResLock section = root.DictFind(gid_Passes);
        ok = section.GetType() == res::eDict;
        for (std::uint32_t i = 0; ok && i < section.GetCount(); ++i) {
            const res::CResLock key = section.DictKey(i);
            ok = key.GetType() == res::eId && AddPass(key.AsStrId(HStr()), section.DictVal(i));
        }
    }

    if (!ok) End();
    return ok;
}

} // namespace qor::gal
