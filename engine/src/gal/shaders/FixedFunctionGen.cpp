// GLSL generation from fixed-function descriptions: the two fixed texts with
// #define lines in front and their placeholder uniforms renamed after the
// samplers' constants, plus the program constants that feed them.
#include <cstdarg>

#include "gal/FPProgramDesc.h"
#include "gal/PPProgramDesc.h"
#include "gal/galGID.h"
#include "gal/shaders/FixedFunctionGLSL.h"
#include "sal/libc/stringOps.h"

namespace qor::gal {

namespace {

using HStrCS = CPPProgramDesc::HStrCS;
using CSampler = CFPProgramDesc::CSampler;

// The most samplers the texts have stages for.
constexpr std::uint32_t kMaxStages = 2;

// Formats into one static buffer and returns it; the next call overwrites it,
// so the caller appends the result first. Longer results are cut (no line
// written here comes near the size).
const char* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* FormatText(const char* format, ...)
{
    static char sBuffer[2048];
    va_list args;
    va_start(args, format);
    sal::VSPrintf(sBuffer, sizeof sBuffer, format, args);
    va_end(args);
    return sBuffer;
}

const char* OperationName(std::uint32_t op)
{
    switch (op) {
    case TCombiner::Modulate: return "MODULATE";
    case TCombiner::Decal: return "DECAL";
    case TCombiner::Blend: return "BLEND";
    case TCombiner::Add: return "ADD";
    case TCombiner::AddSigned: return "ADDSIGNED";
    case TCombiner::Interpolate: return "INTERPOLATE";
    case TCombiner::Substract: return "SUBSTRACT";
    case TCombiner::Dot3: return "DOT3";
    default: return "REPLACE";
    }
}

const char* SourceName(std::uint32_t source)
{
    switch (source) {
    case TCombiner::Texture: return "TEXTURE";
    case TCombiner::Constant: return "CONSTANT";
    case TCombiner::PrimaryColor: return "VTXCOLOR";
    case TCombiner::Previous: return "PREVIOUS";
    default: return "NONE";
    }
}

// The vertex global a texture-coordinate slot reads; null for slots that
// cannot feed coordinates (indices, the colour stream, bones and above).
const char* StreamName(std::uint32_t slot)
{
    switch (slot) {
    case 1: return "PosData";
    case 2: return "NormalData";
    case 3: return "TangentData";
    case 4: return "BiTangentData";
    case 6: return "T0Data";
    case 7: return "T1Data";
    default: return nullptr;
    }
}

void AppendCombinerLines(dtl::string& defines, std::uint32_t i, const TCombiner& combiner)
{
    const TCombiner::TPartialCombiner rgb = combiner.RGB();
    const TCombiner::TPartialCombiner alpha = combiner.Alpha();
    defines.append(FormatText("#define RGB%u_OPERAND %s\n", i, OperationName(rgb.GetOperation())));
    defines.append(FormatText("#define RGB%u_SRC0    SRC_%s\n", i, SourceName(rgb.GetSource(0))));
    defines.append(FormatText("#define RGB%u_SRC1    SRC_%s\n", i, SourceName(rgb.GetSource(1))));
    defines.append(FormatText("#define RGB%u_SRC2    SRC_%s\n", i, SourceName(rgb.GetSource(2))));
    defines.append(FormatText("#define A%u_OPERAND %s\n", i, OperationName(alpha.GetOperation())));
    defines.append(FormatText("#define A%u_SRC0    SRC_%s\n", i, SourceName(alpha.GetSource(0))));
    defines.append(FormatText("#define A%u_SRC1    SRC_%s\n", i, SourceName(alpha.GetSource(1))));
    defines.append(FormatText("#define A%u_SRC2    SRC_%s\n", i, SourceName(alpha.GetSource(2))));
}

// Replaces the placeholder "<placeholder><i>" by the constant's bind name.
// False when the name has no bind name (too long for one).
bool Rename(dtl::string& text, const char* placeholder, std::uint32_t i, const char* name, Data::Type type)
{
    const char* bind = Data::GetUniformBindName(name, type);
    if (!bind) return false;
    // The bind name lives in a static buffer too: copy it before formatting.
    dtl::string to(bind);
    text.replaceall(FormatText("%s%u", placeholder, i), to.c_str());
    return true;
}

} // namespace

bool CPPProgramDesc::LoadFromFixedProgram(const CFPProgramDesc& fixed)
{
    const dtl::vector<CSampler>& samplers = fixed.GetSamplers();
    if (samplers.size() > kMaxStages) return false;

    dtl::string fs(UBERSHADER_11_FS);
    dtl::string vs(UBERSHADER_11_VS);
    dtl::string fsDefines;
    dtl::string vsDefines;
    bool result = true;
    std::uint32_t flags = 0;

    // A float or colour constant of a sampler, appended without looking for
    // an earlier one of the same name.
    auto appendConstant = [this, &result](const CSampler::CConstant& c, Data::Type type, const dtl::any& value) {
        if (!mConstants.push_back(CConstant(HStrCS(c.mName.c_str()), c.mLocal, type, value))) result = false;
    };
    auto floatConstant = [&](const CSampler::CTypedConstant<float>& c, dtl::string& text, const char* placeholder,
                             std::uint32_t i) {
        appendConstant(c, Data::Float, dtl::any(c.mValue));
        if (!Rename(text, placeholder, i, c.mName.c_str(), Data::Float)) result = false;
    };

    for (std::uint32_t i = 0; i < samplers.size(); ++i) {
        const CSampler& s = samplers[i];
        flags |= s.mFlags;
        AppendCombinerLines(fsDefines, i, s.mCombiner);

        if (s.mTexture.IsSet()) {
            const CConstant texture(HStrCS(s.mTexture.mName.c_str()), s.mTexture.mLocal, Data::Texture2D,
                                    dtl::any(eDefaultTexture_None));
            if (!AddConstant(texture)) result = false;
            if (!Rename(fs, "g_sTexture", i, s.mTexture.mName.c_str(), Data::Texture2D)) result = false;

            if (const char* stream = StreamName(s.mTexCoordSlot)) {
                vsDefines.append(FormatText("#define T%u_STREAM %s\n", i, stream));
                if (s.mLODBias.IsSet()) {
                    fsDefines.append(FormatText("#define LODBIAS%u\n", i));
                    floatConstant(s.mLODBias, fs, "g_fLODBias", i);
                }
                if (s.mUOffset.IsSet()) {
                    vsDefines.append(FormatText("#define UOFFSET%u\n", i));
                    floatConstant(s.mUOffset, vs, "g_fUOffset", i);
                }
                if (s.mVOffset.IsSet()) {
                    vsDefines.append(FormatText("#define VOFFSET%u\n", i));
                    floatConstant(s.mVOffset, vs, "g_fVOffset", i);
                }
                if (s.mTexGen.IsSet() && s.mTexGen.mValue == gid_Sphere)
                    vsDefines.append(FormatText("#define T%u_TEXGEN TEXGEN_SPHERE\n", i));
            } else {
                result = false;
            }
        }
        if (s.mConstant.IsSet()) {
            appendConstant(s.mConstant, Data::Color, dtl::any(s.mConstant.mValue));
            if (!Rename(fs, "g_vConstant", i, s.mConstant.mName.c_str(), Data::Color)) result = false;
        }
        if (s.mRGBScale.IsSet()) {
            fsDefines.append(FormatText("#define RGBSCALE%u\n", i));
            floatConstant(s.mRGBScale, fs, "g_fRGBScale", i);
        }
        if (s.mAlphaScale.IsSet()) {
            fsDefines.append(FormatText("#define ALPHASCALE%u\n", i));
            floatConstant(s.mAlphaScale, fs, "g_fAlphaScale", i);
        }
    }
    if (!samplers.empty() && (flags & CFPProgramDesc::kColorStreamBit)) vsDefines.append("#define VTXCOLOR\n");

    CVariation variation;
    variation.mFS.append(fsDefines.c_str(), fsDefines.length());
    variation.mFS.append(fs.c_str(), fs.length());
    variation.mVS.append(vsDefines.c_str(), vsDefines.length());
    variation.mVS.append(vs.c_str(), vs.length());
    if (!AddVariation(0, variation)) return false;
    return result;
}

} // namespace qor::gal
