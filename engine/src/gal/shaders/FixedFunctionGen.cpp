// GLSL generation from fixed-function descriptions: the two fixed texts with
// #define lines in front and their placeholder uniforms renamed after the
// samplers' constants, plus the program constants that feed them.
#include <cstdarg>

#include "gal/FPProgramDesc.h"
#include "gal/PPProgramDesc.h"
#include "gal/galGID.h"
#include "gal/shaders/FixedFunctionGLSL.h"
#include "sal/libc/stringOps.h"
#include "vyn/Notify.h"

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

// The placeholder uniforms of the two texts, each followed by a stage digit.
enum EPlaceholder : std::uint32_t {
    kSamplerPlaceholder,
    kConstant,
    kRGBScale,
    kAlphaScale,
    kLODBias,
    kUOffset,
    kVOffset,
    kPlaceholderCount
};
const char* const kPlaceholders[kPlaceholderCount] = {"g_sTexture", "g_vConstant", "g_fRGBScale", "g_fAlphaScale",
                                                      "g_fLODBias", "g_fUOffset",  "g_fVOffset"};

// A name GLSL ES 1.00 takes as a user identifier: letters, digits and '_',
// not starting with a digit, no "__" (reserved) and no "gl_" prefix.
bool IsGlslIdentifier(const char* name)
{
    if (!name || !*name || (name[0] >= '0' && name[0] <= '9')) return false;
    if (name[0] == 'g' && name[1] == 'l' && name[2] == '_') return false;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok || (c == '_' && p[1] == '_')) return false;
    }
    return true;
}

// Every placeholder uniform of the two texts is renamed in two steps: first
// to a marker no bind name can hold, then to its final name. Renaming in
// one step would let a final name that equals a later stage's placeholder
// (a texture named "Texture1" on stage 0) be renamed again.
class CRenames {
public:
    CRenames(dtl::string& vs, dtl::string& fs) : mVS(vs), mFS(fs)
    {
        for (std::uint32_t k = 0; k < kPlaceholderCount; ++k)
            for (std::uint32_t i = 0; i < kMaxStages; ++i) {
                const dtl::string from(FormatText("%s%u", kPlaceholders[k], i));
                const char* marker = Marker(k, i);
                mVS.replaceall(from.c_str(), marker);
                mFS.replaceall(from.c_str(), marker);
            }
    }

    // The placeholder k of stage i becomes the bind name of the constant
    // `name` of `type`. False, with a message, for a name that gives no GLSL
    // identifier.
    bool Set(std::uint32_t k, std::uint32_t i, const char* name, Data::Type type)
    {
        const char* bind = Data::GetUniformBindName(name, type);
        if (!QOR_CHECK(bind && IsGlslIdentifier(bind),
                       "fixed-function program: the constant name '%s' gives no GLSL identifier", name))
            return false;
        mNames[k][i] = dtl::string(bind);
        return true;
    }

    // Puts the final names in place: bind names where set, else the
    // placeholder itself.
    void Apply()
    {
        for (std::uint32_t k = 0; k < kPlaceholderCount; ++k)
            for (std::uint32_t i = 0; i < kMaxStages; ++i) {
                const dtl::string marker(Marker(k, i));
                const dtl::string to(mNames[k][i].empty() ? FormatText("%s%u", kPlaceholders[k], i)
                                                          : mNames[k][i].c_str());
                mVS.replaceall(marker.c_str(), to.c_str());
                mFS.replaceall(marker.c_str(), to.c_str());
            }
    }

    const dtl::string& Name(std::uint32_t k, std::uint32_t i) const { return mNames[k][i]; }

private:
    static const char* Marker(std::uint32_t k, std::uint32_t i) { return FormatText("$%u$%u$", k, i); }

    dtl::string& mVS;
    dtl::string& mFS;
    dtl::string mNames[kPlaceholderCount][kMaxStages];
};

// Drops every "uniform ..." line that repeats an earlier one: two stages
// that name one constant declare it once. Lines are compared whole, so a
// name declared with two types stays twice (and was refused before).
void DropRepeatedUniforms(dtl::string& text)
{
    dtl::string out;
    dtl::vector<dtl::string> seen;
    const char* p = text.c_str();
    while (*p) {
        const char* end = p;
        while (*end && *end != '\n') ++end;
        const char* first = p;
        while (first < end && (*first == ' ' || *first == '\t')) ++first;
        const std::uint32_t length = static_cast<std::uint32_t>(end - first);
        bool keep = true;
        if (length > 8 && sal::StrCompare(first, "uniform ", 8) == 0) {
            dtl::string line;
            line.append(first, length);
            for (const dtl::string& s : seen)
                if (s == line) keep = false;
            // A line without room in the list is not known again: a later
            // copy stays, and the shader compiler names the repeat.
            if (keep) (void)seen.push_back(line);
        }
        if (keep) out.append(p, static_cast<std::uint32_t>(end - p) + (*end ? 1u : 0u));
        p = *end ? end + 1 : end;
    }
    text = out;
}

} // namespace

bool CPPProgramDesc::LoadFromFixedProgram(const CFPProgramDesc& fixed)
{
    const dtl::vector<CSampler>& samplers = fixed.GetSamplers();
    if (!QOR_CHECK(samplers.size() <= kMaxStages, "fixed-function program: %u samplers, the texts have %u stages",
                   samplers.size(), kMaxStages))
        return false;
    // An alpha combiner computes one number; Dot3 gives a vector, which no
    // GLSL compiler would take for it.
    for (std::uint32_t i = 0; i < samplers.size(); ++i)
        if (!QOR_CHECK(samplers[i].mCombiner.Alpha().GetOperation() != TCombiner::Dot3,
                       "fixed-function program: stage %u asks for a Dot3 alpha combiner, which has no GLSL form", i))
            return false;

    dtl::string fs(UBERSHADER_11_FS);
    dtl::string vs(UBERSHADER_11_VS);
    dtl::string fsDefines;
    dtl::string vsDefines;
    CRenames renames(vs, fs);
    bool result = true;
    bool refused = false;
    std::uint32_t flags = 0;

    // One program constant per name: two stages that name the same constant
    // share it. The same name with another type or scope is refused, as the
    // uniform could only be fed one way.
    auto addConstant = [this, &refused](const CSampler::CConstant& c, Data::Type type, const dtl::any& value) {
        const HStrCS name(c.mName.c_str());
        const CConstant* existing = FindConstant(name);
        if (existing) {
            if (!QOR_CHECK(existing->mType == type && existing->mLocal == c.mLocal,
                           "fixed-function program: the constant '%s' is named twice with another type or scope",
                           c.mName.c_str()))
                refused = true;
            return;
        }
        if (!AddConstant(CConstant(name, c.mLocal, type, value))) refused = true;
    };
    auto rename = [&](EPlaceholder k, std::uint32_t i, const CSampler::CConstant& c, Data::Type type) {
        if (!renames.Set(k, i, c.mName.c_str(), type)) refused = true;
    };
    auto floatConstant = [&](const CSampler::CTypedConstant<float>& c, EPlaceholder k, std::uint32_t i) {
        addConstant(c, Data::Float, dtl::any(c.mValue));
        rename(k, i, c, Data::Float);
    };

    for (std::uint32_t i = 0; i < samplers.size(); ++i) {
        const CSampler& s = samplers[i];
        flags |= s.mFlags;
        AppendCombinerLines(fsDefines, i, s.mCombiner);

        if (s.mTexture.IsSet()) {
            addConstant(s.mTexture, Data::Texture2D, dtl::any(eDefaultTexture_None));
            rename(kSamplerPlaceholder, i, s.mTexture, Data::Texture2D);

            if (const char* stream = StreamName(s.mTexCoordSlot)) {
                vsDefines.append(FormatText("#define T%u_STREAM %s\n", i, stream));
                if (s.mLODBias.IsSet()) {
                    fsDefines.append(FormatText("#define LODBIAS%u\n", i));
                    floatConstant(s.mLODBias, kLODBias, i);
                }
                if (s.mUOffset.IsSet()) {
                    vsDefines.append(FormatText("#define UOFFSET%u\n", i));
                    floatConstant(s.mUOffset, kUOffset, i);
                }
                if (s.mVOffset.IsSet()) {
                    vsDefines.append(FormatText("#define VOFFSET%u\n", i));
                    floatConstant(s.mVOffset, kVOffset, i);
                }
                if (s.mTexGen.IsSet() && s.mTexGen.mValue == gid_Sphere)
                    vsDefines.append(FormatText("#define T%u_TEXGEN TEXGEN_SPHERE\n", i));
            } else {
                result = false;
            }
        }
        if (s.mConstant.IsSet()) {
            addConstant(s.mConstant, Data::Color, dtl::any(s.mConstant.mValue));
            rename(kConstant, i, s.mConstant, Data::Color);
        }
        if (s.mRGBScale.IsSet()) {
            fsDefines.append(FormatText("#define RGBSCALE%u\n", i));
            floatConstant(s.mRGBScale, kRGBScale, i);
        }
        if (s.mAlphaScale.IsSet()) {
            fsDefines.append(FormatText("#define ALPHASCALE%u\n", i));
            floatConstant(s.mAlphaScale, kAlphaScale, i);
        }
    }
    if (refused) return false;
    renames.Apply();
    DropRepeatedUniforms(vs);
    DropRepeatedUniforms(fs);

    // A float uniform declared by both texts would have two precisions (the
    // fragment text's default is lowp, the vertex text's highp), which the
    // two stages cannot link with.
    for (EPlaceholder k : {kRGBScale, kAlphaScale, kLODBias})
        for (std::uint32_t i = 0; i < kMaxStages; ++i) {
            const dtl::string& name = renames.Name(k, i);
            if (name.empty()) continue;
            const dtl::string declaration(FormatText("uniform float %s;", name.c_str()));
            if (!QOR_CHECK(!sal::StrStr(vs.c_str(), declaration.c_str()),
                           "fixed-function program: '%s' is a uniform of both the vertex and the fragment text",
                           name.c_str()))
                return false;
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
