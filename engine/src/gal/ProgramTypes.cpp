/*
 * Holds the name tables of program constant types, precisions, vertex streams and semantics, and
 * builds the shader-side names of uniforms and varyings. A type is an index into parallel tables,
 * so a name resolved by GetType selects the GLSL type and the bind prefix at the same position.
 */
#include "gal/ProgramTypes.h"

#include <cstring>

#include "sal/libc/stringOps.h"

namespace qor::gal {

namespace Data {

// The order must match that of the GLSL names, both prefix tables and the array in GetPropType; a
// new type needs an entry at the same index in each.
const char* const PropertyNames[kTypeCount] = {
    "Texture2D", "TextureCUBE", "BakedTexture2D", "BakedTextureCUBE", "float",     "vec2",
    "vec3",      "vec4",        "color",          "mat4x4",           "OpenGLMtx",
};

const char* const GLSLNames[kTypeCount] = {
    "sampler2D", "samplerCube", "sampler2D", "samplerCube", "float", "vec2", "vec3", "vec4", "vec4", "mat4", "mat4",
};

namespace {

const char* const kUniformPrefixes[kTypeCount] = {
    "g_s", "g_s", "g_s", "g_s", "g_f", "g_v", "g_v", "g_v", "g_v", "g_m", "g_m",
};
const char* const kVaryingPrefixes[kTypeCount] = {
    "v_s", "v_s", "v_s", "v_s", "v_f", "v_v", "v_v", "v_v", "v_v", "v_m", "v_m",
};

constexpr std::uint32_t kBindBufferSize = 256;
constexpr std::uint32_t kPrefixLength = 3;
static_assert(kPrefixLength + kMaxBindNameLength + 1 == kBindBufferSize);

// Writes prefix and name into `buffer`; the length check comes first so that
// a name from a document can never run past the buffer.
const char* ComposeBindName(char* buffer, const char* const* prefixes, const char* name, std::int32_t type)
{
    if (!IsValid(type) || !name) return nullptr;
    const std::size_t length = std::strlen(name);
    // With a 256-byte buffer the limit is 252: 3 prefix bytes, 252 of name and the terminator fill
    // it exactly. A shorter case: "FogColor" with type 8 (color) becomes "g_vFogColor".
    if (length > kMaxBindNameLength) return nullptr;
    std::memcpy(buffer, prefixes[type], kPrefixLength);
    std::memcpy(buffer + kPrefixLength, name, length + 1);
    return buffer;
}

} // namespace

Type GetType(const char* name)
{
    if (!name) return None;
    for (std::int32_t i = 0; i < kTypeCount; ++i)
        if (sal::StrCaseCompare(name, PropertyNames[i], -1) == 0) return static_cast<Type>(i);
    return None;
}

const char* GetUniformBindName(const char* name, std::int32_t type)
{
    // The result points into this buffer and lasts until the next call, so copy it to keep it.
    // Varyings have a buffer of their own.
    static char sBuffer[kBindBufferSize];
    return ComposeBindName(sBuffer, kUniformPrefixes, name, type);
}

const char* GetVaryingBindName(const char* name, std::int32_t type)
{
    static char sBuffer[kBindBufferSize];
    return ComposeBindName(sBuffer, kVaryingPrefixes, name, type);
}

} // namespace Data

namespace Precision {
const char* const GLSLNames[4] = {"lowp", "mediump", "highp", ""};
} // namespace Precision

namespace Streams {
const char* const GLSLNames[kSlotCount] = {
    "",
    "g_vPosData",
    "g_vNormalData",
    "g_vTangentData",
    "g_vBiTangentData",
    "g_vColor0Data",
    "g_vTexUV0Data",
    "g_vTexUV1Data",
    "g_vBones",
    "g_vWeights",
    "g_vSkinRot0",
};
} // namespace Streams

namespace Semantics {
const char* const GLSLNames[kCount] = {"g_mObj2World", "g_mWorld2Cam", "g_mWorld2View", "g_mSkinPal"};
} // namespace Semantics

} // namespace qor::gal
