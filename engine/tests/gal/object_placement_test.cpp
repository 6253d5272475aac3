// Reading whether a program's object matrix only places its positions: the
// plain products pass, every other use of the matrix or of the raw position
// refuses, whatever the spacing.
#include <gtest/gtest.h>

#include <string>

#include "fixedfunc_builders.h"
#include "gal/ObjectPlacement.h"
#include "gal/PPProgramDesc.h"
#include "gal/Variation.h"
#include "program_fixture.h"

namespace {

using qor::gal::ObjectMatrixOnlyPlacesPositions;

// Put in front of each body, so the cases start from the same position attribute and the same two
// matrices and add just the varyings or uniforms they need.
constexpr char kDecl[] = "attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; ";
// Does not mention the object matrix, so the answer in the table depends on the vertex source
// alone.
constexpr char kPlainFS[] = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";

// The accepted form is the object matrix directly times vec4(g_vPosData, 1.0). Spacing, line
// breaks and brackets around that product do not matter, and it may occur more than once. Brackets
// that join the matrix to the view matrix first are refused, although the result is equal in
// mathematics, because the matrix is then not followed by the position.
TEST(ObjectPlacement, OnlyPlainPlacementsOfThePositionAreFolded)
{
    struct TCase {
        const char* mBody;
        // True when the matrix could be applied to the vertex data beforehand without changing the
        // result. A fourth component of 0.0 drops the translation, and a raw read of g_vPosData
        // would see moved values, so both are refused.
        bool mFolds;
    };
    // Conditionals count by what they leave in. With RAW undefined the raw read is dropped and the
    // program passes, and with RAW defined it stays and the program is refused. A condition on the
    // unknown name UNDECIDED is refused even though its branch reads neither the matrix nor the
    // position.
    const TCase cases[] = {
        {"void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }", true},
        {"void main() { gl_Position = g_mWorld2View*(g_mObj2World*vec4( g_vPosData ,\n 1.0 )); }", true},
        {"varying vec4 w; void main() { w = g_mObj2World * vec4(g_vPosData, 1.0); gl_Position = g_mWorld2View * "
         "g_mObj2World * vec4(g_vPosData, 1.0); }",
         true},
        // The raw position read besides the product.
        {"varying vec3 p; void main() { p = g_vPosData; gl_Position = g_mWorld2View * g_mObj2World * "
         "vec4(g_vPosData, 1.0); }",
         false},
        // A direction turned by the matrix, its origin read, the matrix grouped.
        {"void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 0.0); }", false},
        {"void main() { gl_Position = g_mWorld2View * (g_mObj2World[3] + vec4(g_vPosData, 0.0)); }", false},
        {"void main() { gl_Position = (g_mWorld2View * g_mObj2World) * vec4(g_vPosData, 1.0); }", false},
        {"void main() { gl_Position = vec4(g_vPosData, 1.0) * g_mObj2World; }", false},
        // The matrix used after the product as a plain statement's end.
        {"varying vec4 q; void main() { q = vec4(1.0) * g_mObj2World; gl_Position = g_mWorld2View * g_mObj2World * "
         "vec4(g_vPosData, 1.0); }",
         false},
        // No placement at all, or through a macro; switches that drop the
        // other uses, or leave them.
        {"#define M g_mObj2World\nvoid main() { gl_Position = g_mWorld2View * M * vec4(g_vPosData, 1.0); }", false},
        {"\n#define P g_vPosData\nvoid main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); "
         "}",
         true},
        {"varying vec3 p; void main() {\n#ifdef RAW\np = g_vPosData;\n#endif\ngl_Position = g_mWorld2View * "
         "g_mObj2World * vec4(g_vPosData, 1.0); }",
         true},
        {"\n#define RAW\nvarying vec3 p; void main() {\n#ifdef RAW\np = g_vPosData;\n#endif\ngl_Position = "
         "g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }",
         false},
        {"varying vec3 p; void main() {\n#if UNDECIDED\np = vec3(0.0);\n#endif\ngl_Position = g_mWorld2View * "
         "g_mObj2World * vec4(g_vPosData, 1.0); }",
         false},
        {"void main() { gl_Position = g_mWorld2View * vec4(g_vPosData, 1.0); }", false},
        // Longer names are other names.
        {"uniform mat4 g_mObj2WorldInv; void main() { gl_Position = g_mWorld2View * g_mObj2World * "
         "vec4(g_vPosData, 1.0) + g_mObj2WorldInv[0]; }",
         true},
    };
    for (const TCase& c : cases) {
        const std::string vs = std::string(kDecl) + c.mBody;
        EXPECT_EQ(c.mFolds, ObjectMatrixOnlyPlacesPositions(vs.c_str(), kPlainFS)) << c.mBody;
    }

    // The first case is known to pass, so each refusal below comes from the other argument.
    const std::string plain = std::string(kDecl) + cases[0].mBody;
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(
        plain.c_str(), "precision mediump float; uniform mat4 g_mObj2World; void main() { gl_FragColor = "
                       "g_mObj2World[0]; }"))
        << "the pixel stage reads the matrix";
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(nullptr, kPlainFS));
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(plain.c_str(), nullptr));
    // The cast selects the overload that takes a program. A null program is refused just as a null
    // source is.
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(static_cast<const qor::gal::CProgramBase*>(nullptr)));
}

// The programs generated from fixed-function descriptions: without
// skinning, sphere mapping or the raw position as texture coordinates they
// place positions only; each of those turns it off.
class ObjectPlacementFixed : public ::testing::Test {
protected:
    // The descriptions below are built from hashed names, so the runtime has to be up before the
    // test body makes them.
    void SetUp() override { ASSERT_TRUE(mRuntime.Start()); }
    void TearDown() override { mRuntime.Stop(); }
    programtest::CRuntime mRuntime;
};

TEST_F(ObjectPlacementFixed, GeneratedProgramsFoldUnlessTheyTurnOrReadTheRawPosition)
{
    using namespace qor::gal;
    using programtest::Sampler;
    using programtest::SetTexture;
    using TPart = TCombiner::TPartialCombiner;
    // Takes the vertex colour and reads no texture, so this stage needs no coordinates.
    const TPart colour(TCombiner::Replace, TCombiner::PrimaryColor);
    const TPart texture(TCombiner::Modulate, TCombiner::Texture, TCombiner::Previous);
    // Builds a texture stage whose coordinates come from the given slot. As the case labels show,
    // 6 and 7 are the two texture coordinate sets, 2 the normals and 1 the raw position.
    auto textured = [&](std::uint32_t slot, bool sphere) {
        CFPProgramDesc::CSampler s = Sampler(texture, texture);
        SetTexture(s, slot == 7 ? "Detail" : "Diffuse", slot);
        s.mUOffset.mName = CFPProgramDesc::HStrNS("Scroll");
        // Sphere mapping is asked for through a named generator and its value. The sphere cases
        // use slot 2, which passes without the generator, so the refusal is due to the mapping and
        // not to the normals.
        if (sphere) {
            s.mTexGen.mName = CFPProgramDesc::HStrNS("Gen");
            s.mTexGen.mValue = CFPProgramDesc::HStrNS("Sphere");
        }
        return s;
    };
    struct TCase {
        const char* mLabel;
        CFPProgramDesc mDesc;
        bool mFolds;
    };
    // The refusing stage is tried alone and behind a harmless one on slot 6, which shows that a
    // later stage is examined too.
    const TCase cases[] = {
        {"no stage", CFPProgramDesc(), true},
        {"vertex colour", programtest::Desc({Sampler(colour, colour)}), true},
        {"texture coordinates 0 and 1", programtest::Desc({textured(6, false), textured(7, false)}), true},
        {"normals as coordinates", programtest::Desc({textured(2, false)}), true},
        {"the raw position as coordinates", programtest::Desc({textured(1, false)}), false},
        {"the raw position on the second stage", programtest::Desc({textured(6, false), textured(1, false)}), false},
        {"sphere mapping", programtest::Desc({textured(2, true)}), false},
        {"sphere mapping on the second stage", programtest::Desc({textured(6, false), textured(2, true)}), false},
    };
    for (const TCase& c : cases) {
        CPPProgramDesc d;
        ASSERT_TRUE(d.LoadFromFixedProgram(c.mDesc)) << c.mLabel;
        // Variation 0 is there after loading, without a call to GenerateVariation.
        const CPPProgramDesc::CVariation* base = d.FindVariation(0);
        ASSERT_NE(nullptr, base) << c.mLabel;
        EXPECT_EQ(c.mFolds, ObjectMatrixOnlyPlacesPositions(base->mVS.c_str(), base->mFS.c_str())) << c.mLabel;
        // Fog and alpha test keep the answer; skinning always refuses.
        for (std::uint32_t fog = 0; fog < 4; ++fog)
            for (const bool skinning : {false, true}) {
                // Four fog values with and without skinning give eight keys per description. The
                // first flag is set for fog value 2 alone, so both of its states are met without a
                // further loop.
                const std::uint32_t key = CVariation::ComputeBits(fog == 2, skinning, fog, 3u);
                // Has to come before the lookup, which would otherwise have no such variation to
                // find.
                d.GenerateVariation(key);
                const CPPProgramDesc::CVariation* v = d.FindVariation(key);
                ASSERT_NE(nullptr, v) << c.mLabel << " key " << key;
                // Skinning overrides the table: a description that folds must be refused once
                // skinned, and one that does not fold stays refused either way.
                EXPECT_EQ(c.mFolds && !skinning, ObjectMatrixOnlyPlacesPositions(v->mVS.c_str(), v->mFS.c_str()))
                    << c.mLabel << " key " << key;
            }
    }
}

} // namespace
