// Constant types and the names that bind engine data to GLSL programs.
#include <gtest/gtest.h>

#include <string>

#include "gal/ProgramTypes.h"

using namespace qor::gal;

// The expected numbers are written out, so a change in the order of the types shows up here. Empty
// text, a bare beginning such as "vec", an extra letter as in "Texture2DX" and a null pointer give
// -1, the same as an unknown name.
TEST(ProgramNames, TypeNamesMatchWithoutRegardToCase)
{
    const struct {
        const char* text;
        int type;
    } cases[] = {
        {"Texture2D", 0}, {"texturecube", 1}, {"BAKEDTEXTURE2D", 2}, {"BakedTextureCUBE", 3},
        {"float", 4},     {"Vec2", 5},        {"vec3", 6},           {"VEC4", 7},
        {"COLOR", 8},     {"mat4x4", 9},      {"openglmtx", 10},     {"int", -1},
        {"", -1},         {"vec", -1},        {"Texture2DX", -1},    {nullptr, -1},
    };
    // A null text is replaced in the failure message, because a null character pointer must not be
    // streamed.
    for (const auto& c : cases) EXPECT_EQ(Data::GetType(c.text), c.type) << (c.text ? c.text : "(null)");
}

TEST(ProgramNames, BindNamesTakeTheTypePrefix)
{
    // The letter after "g_" or "v_" follows the type: s for textures, f for float, v for vectors
    // and colours, m for matrices. "UV" with type 5 gives g_vUV and v_vUV; an empty name is
    // accepted and leaves the bare prefix.
    const struct {
        const char* name;
        int type;
        const char* uniform;
        const char* varying;
    } cases[] = {
        {"Texture", 0, "g_sTexture", "v_sTexture"},
        {"Env", 1, "g_sEnv", "v_sEnv"},
        {"Baked", 3, "g_sBaked", "v_sBaked"},
        {"FogStart", 4, "g_fFogStart", "v_fFogStart"},
        {"UV", 5, "g_vUV", "v_vUV"},
        {"Constant0", 7, "g_vConstant0", "v_vConstant0"},
        {"FogColor", 8, "g_vFogColor", "v_vFogColor"},
        {"Bones", 9, "g_mBones", "v_mBones"},
        {"Obj2World", 10, "g_mObj2World", "v_mObj2World"},
        {"", 6, "g_v", "v_v"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(Data::GetUniformBindName(c.name, c.type), c.uniform);
        EXPECT_STREQ(Data::GetVaryingBindName(c.name, c.type), c.varying);
    }
}

TEST(ProgramNames, EachBindNameFunctionReusesItsOwnBuffer)
{
    // The second call overwrites the text behind the first pointer, which then reads g_fB. A
    // caller has to use or copy a name before asking for the next one; a uniform and a varying
    // name can be held together.
    const char* first = Data::GetUniformBindName("A", 4);
    const char* second = Data::GetUniformBindName("B", 4);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "g_fB");
    EXPECT_NE(Data::GetVaryingBindName("A", 4), first);
}

TEST(ProgramNames, OverlongNamesAndUnknownTypesGiveNoName)
{
    // The limit counts the name without its prefix, so the longest result is three characters
    // longer than kMaxBindNameLength.
    const std::string longest(Data::kMaxBindNameLength, 'x');
    const char* ok = Data::GetUniformBindName(longest.c_str(), 4);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(std::string(ok), "g_f" + longest);

    const std::string tooLong(Data::kMaxBindNameLength + 1, 'x');
    EXPECT_EQ(Data::GetUniformBindName(tooLong.c_str(), 4), nullptr);
    EXPECT_EQ(Data::GetVaryingBindName(std::string(4096, 'y').c_str(), 7), nullptr);
    // Types run from 0 to 10; -1 and 11 are the nearest values outside.
    EXPECT_EQ(Data::GetUniformBindName("x", -1), nullptr);
    EXPECT_EQ(Data::GetUniformBindName("x", 11), nullptr);
    EXPECT_EQ(Data::GetUniformBindName(nullptr, 0), nullptr);
}

TEST(ProgramNames, StreamAndSemanticNames)
{
    // The tables are read by index and must stay in step with their enumerations. Entries without
    // a name are empty strings, not null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(Streams::GLSLNames[0], "");
    EXPECT_STREQ(Streams::GLSLNames[1], "g_vPosData");
    EXPECT_STREQ(Streams::GLSLNames[8], "g_vBones");
    EXPECT_STREQ(Streams::GLSLNames[10], "g_vSkinRot0");
    EXPECT_STREQ(Semantics::GLSLNames[Semantics::World2View], "g_mWorld2View");
    EXPECT_STREQ(Semantics::GLSLNames[Semantics::SkinPal], "g_mSkinPal");
    EXPECT_STREQ(Precision::GLSLNames[3], "");
    EXPECT_STREQ(Data::GLSLNames[Data::Color], "vec4");
    EXPECT_STREQ(Data::GLSLNames[Data::OpenGLMtx], "mat4");
}
