#pragma once
// A program described in fixed-function terms: an ordered list of texture
// stages (samplers), each with a texture, a texture-coordinate source, an RGB
// and an alpha combiner and a few named constants. OpenGL ES 2.0 draws none
// of this directly: GLSL is generated from it
// (CPPProgramDesc::LoadFromFixedProgram) and compiled as any other program.
//
//   CFPProgramDesc desc;
//   desc.Load(lock);                              // { .Samplers [ { .Combiner {...} ... } ] }
//   CFPProgramDesc::CSampler& s = desc.GetSamplers()[0];
//   s.SetCombiner(combiner);                      // also records the colour stream need
//   THashValue<4> key = desc.ComputeID(shader);   // the program cache key
//
// Document form (ids compare without regard to case):
//   { .Fixed { .Samplers [ {
//       .Combiner { .RGB { .Operation Modulate .Src0 Texture .Src1 PrimaryColor }
//                   .Alpha { .Operation Replace .Src0 Texture } }
//       .Texture [ Diffuse 1 TexUV0 ]       // name, local, slot id
//       .UOffset [ UOff 1 0.25 ]            // also VOffset, LODBias, RGBScale, AlphaScale
//       .TexGen [ Gen 1 Sphere ]            // mode id: None or Sphere
//       .Constant [ Tint 0 < 1. 0.5 0.25 1. > ]
//   } ] } }
// "Fixed" is optional; Save writes the "Samplers" level only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gal/Combiner.h"
#include "gal/base/TextureBase.h"
#include "vyn/strings/HashString.h"
#include "vyn/utils/HashValue.h"

namespace qor {
class CPropType;
}

namespace qor::res {
class CResLock;
class EditResRef;
} // namespace qor::res

namespace qor::gal {

class CShader;

// Texture-coordinate generation of a sampler: 0 coordinates taken from the
// slot as they are, 1 sphere mapping. Stored as its id ("None", "Sphere");
// readers take "Sphere" as 1 and anything else as 0.
enum ETexGen : std::uint32_t {
    eTexGen_None = 0,
    eTexGen_Sphere = 1,
};

class CFPProgramDesc {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using TTextureRef = dtl::CRefPtrConst<CTextureBase>;

    // Vertex-format bit of the colour stream (slot 5).
    static constexpr std::uint32_t kColorStreamBit = 1u << 5;

    class CSampler {
    public:
        // A shader constant that supplies a sampler value at draw time. An
        // empty name means the sampler has no such constant.
        class CConstant {
        public:
            bool IsSet() const { return !mName.IsEmpty(); }

            HStrNS mName;
            bool mLocal = false; // true: shader's own table; false: global table
        };
        // A constant with its default value.
        template <class T> class CTypedConstant : public CConstant {
        public:
            CTypedConstant() = default;
            explicit CTypedConstant(const T& value) : mValue(value) {}
            T mValue{};
        };

        CSampler() = default;

        // Reads one sampler dictionary. False for a missing or unreadable
        // combiner or an unknown texture slot id (what could be read stays).
        [[nodiscard]] bool Load(const res::CResLock& node);
        // Makes `node` a dictionary and writes this sampler into it. False at
        // the first invalid enumeration or failed edit (what was written stays).
        [[nodiscard]] bool Save(res::EditResRef& node) const;
        // Copies the combiner and sets the colour stream bit when any source
        // is PrimaryColor (never clears it).
        void SetCombiner(const TCombiner& combiner);

        std::uint32_t mFlags = 0;             // vertex-format bits this sampler needs
        TCombiner mCombiner;                  // RGB and alpha combiners
        CTypedConstant<TTextureRef> mTexture; // value is always null in a description
        std::uint32_t mTexCoordSlot = 0;      // Geometry::EDataSlot of the coordinates
        CTypedConstant<HStrNS> mTexGen;       // value: the mode id
        CTypedConstant<TColor> mConstant;     // combiner constant colour
        CTypedConstant<float> mRGBScale{1.0f};
        CTypedConstant<float> mAlphaScale{1.0f};
        CTypedConstant<float> mUOffset{0.0f};
        CTypedConstant<float> mVOffset{0.0f};
        CTypedConstant<float> mLODBias{0.0f};
    };

    CFPProgramDesc() = default;

    // Replaces the samplers by those of the node (or of its "Fixed" child
    // when that is present and not empty). Samplers after a failing one stay
    // fresh; true when every sampler loaded (true for none).
    [[nodiscard]] bool Load(const res::CResLock& node);
    // Makes `node` a dictionary holding "Samplers". The result of the last
    // sampler written (true for none); writing stops at the first failure.
    [[nodiscard]] bool Save(res::EditResRef& node) const;
    // The program key of this description for `shader`: MD5 over the
    // samplers' flags, combiners and, for every named constant, its name
    // identity, local flag and entry index in the shader's table (local) or
    // the render manager's global table (global), -1 when absent. Default
    // values are not part of the key. A null shader looks up nothing (-1).
    vyn::THashValue<4> ComputeID(const CShader* shader) const;

    dtl::vector<CSampler>& GetSamplers() { return mSamplers; }
    const dtl::vector<CSampler>& GetSamplers() const { return mSamplers; }

    // The property types of the constants' value types, found in parameter
    // tables by name and type: texture reference, ETexGen, float, TColor.
    static const CPropType* GetTexturePropType();
    static const CPropType* GetTexGenPropType();
    static const CPropType* GetFloatPropType();
    static const CPropType* GetColorPropType();

private:
    dtl::vector<CSampler> mSamplers; // in stage order
};

} // namespace qor::gal
