#pragma once
// Names that tie the engine's data to GLSL programs: the program constant
// types, the bind names of uniforms and varyings, the vertex attribute of each
// stream slot and the semantic matrix uniforms.
//
//   Data::GetType("COLOR")                       -> Data::Color (8)
//   Data::GetUniformBindName("Texture", 0)      -> "g_sTexture"
//
// Every GLSL text of the engine declares its inputs under these names, so the
// generator, the compiled-program documents and the linked program agree
// without any table of their own.

#include <cstdint>

namespace qor {
class CPropType;
}

namespace qor::gal {

// The texture a texture constant falls back to while it has none of its own.
enum EDefaultTexture : int {
    eDefaultTexture_None = 0,
    eDefaultTexture_Error = 1,
    eDefaultTexture_White = 2,
    eDefaultTexture_Black = 3,
};

namespace Data {

// Program constant types; the value is stored in documents and keys, so the
// numbers never change. -1 (None) means no type.
enum Type : std::int32_t {
    None = -1,
    Texture2D = 0,
    TextureCUBE = 1,
    BakedTexture2D = 2,
    BakedTextureCUBE = 3,
    Float = 4,
    Vec2 = 5,
    Vec3 = 6,
    Vec4 = 7,
    Color = 8,
    Mat4x4 = 9,
    OpenGLMtx = 10,
};
constexpr std::int32_t kTypeCount = 11;

// The type names of resource documents ("Texture2D" ... "OpenGLMtx").
extern const char* const PropertyNames[kTypeCount];
// The GLSL type of each constant type ("sampler2D", "vec4", "mat4", ...).
extern const char* const GLSLNames[kTypeCount];

// True for 0 to 10.
inline bool IsValid(std::int32_t type) { return type >= 0 && type < kTypeCount; }

// The type whose property name equals `name` in any letter case; None for a
// null text or a name that matches none.
Type GetType(const char* name);

// Longest constant name the bind-name functions accept: the 256-byte buffer
// holds the three-letter prefix, the name and its terminator.
constexpr std::uint32_t kMaxBindNameLength = 252;

// The type's uniform prefix ("g_s", "g_f", "g_v", "g_m") followed by `name`,
// in one static buffer that the next call of the same function overwrites.
// Null for a type outside 0 to 10, a null name or a name longer than
// kMaxBindNameLength (nothing is written then).
const char* GetUniformBindName(const char* name, std::int32_t type);
// As GetUniformBindName with the varying prefixes ("v_s", "v_f", "v_v", "v_m").
const char* GetVaryingBindName(const char* name, std::int32_t type);

// The property type of the value that a parameter table holds for a constant
// of `type` (textures: CRefPtrConst<CTextureBase>; baked textures:
// CRefPtr<CBakedTexture>; float; GVec2/3/4<float>; TColor; GMat4x4<float>;
// const void* for OpenGLMtx). Null outside 0 to 10.
const CPropType* GetPropType(std::int32_t type);

} // namespace Data

namespace Precision {
// "lowp", "mediump", "highp" and the empty text (no qualifier).
extern const char* const GLSLNames[4];
} // namespace Precision

namespace Streams {
// The attribute of each vertex stream slot 0 to 10; slot 0 (indices) has the
// empty name and no attribute.
constexpr std::uint32_t kSlotCount = 11;
extern const char* const GLSLNames[kSlotCount];
} // namespace Streams

namespace Semantics {
// The four semantic matrix uniforms, all mat4 ("g_mSkinPal" an array of 32).
enum ESemantic : std::int32_t {
    Obj2World = 0,
    World2Cam = 1,
    World2View = 2,
    SkinPal = 3,
};
constexpr std::uint32_t kCount = 4;
extern const char* const GLSLNames[kCount];
} // namespace Semantics

} // namespace qor::gal
