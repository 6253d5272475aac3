// Shader resource documents (".shd"): written as text into a temporary
// folder, built into a binary document by the engine's text parser and
// binarizer, read back from the file and loaded into a shader, which then
// picks variations by script and draws. Also: every section's rules and the
// failures that leave the shader empty.
#include "shader_draw.h"

#include <cstring>
#include <string>

#include "../files/TempFolder.h"
#include "gal/galGID.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "res/util_io_edit.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace shadertest {
namespace {

using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// The colour passes through both programs unlit, so a pixel shows the triangle's own colour as
// changed by the blend mode alone.
const char kVS[] = "attribute vec3 g_vPosData; attribute vec4 g_vColor0Data; uniform mat4 g_mWorld2View; "
                   "varying vec4 vp_vColor; void main() { vp_vColor = g_vColor0Data; gl_Position = g_mWorld2View * "
                   "vec4(g_vPosData, 1.0); }";
const char kFS[] = "precision mediump float; varying vec4 vp_vColor; void main() { gl_FragColor = vp_vColor; }";

// A program entry in the compiled-program form, declaring `constants`.
std::string Program(const std::string& constants = "")
{
    // `constants` is pasted between the brackets as it stands, so the default gives an empty list
    // and each entry brings its own brackets, as in [ "Shine" float 1 0.75 ]. The program sources
    // sit inside quoted strings and must not contain a double quote.
    return std::string("{ .Programable { .Variations { .alphatest_none_fog_none { .FS \"") + kFS + "\" .VS \"" + kVS +
           "\" } } .Constants [ " + constants + " ] } }";
}

// The document the sections below are varied from.
struct TDoc {
    // The default of 1 makes an instance without parameters of its own pick variation 1 through
    // the script in mPasses.
    std::string mConstants = ".Constants { .Mode [ Unsigned 1 1 ] }";
    std::string mPrograms = ".Programs { .Plain " + Program() + " }";
    std::string mPixelModes = ".PixelModes { .Solid { } .Glow { .BlendMode Additive .DepthWrite 0 } }";
    // The order matters: scripts return a position in this list, so 0 is Plain with Solid and 1 is
    // Plain with Glow.
    std::string mVariations = ".Variations [ [ Plain Solid ] [ Plain Glow ] ]";
    // Mode 0 returns 0, Mode 1 returns 1, and other values fall through to the last branch, -1.
    std::string mPasses = ".Passes { .DiffuseOpaque (Switch (Get Mode) 0 (Return +0) 1 (Return +1) (Return -1)) }";

    // An emptied member drops its whole section from the document, which is how the tests express
    // a missing section as opposed to an empty one such as ".Passes { }".
    std::string Text() const
    {
        return "{ " + mConstants + " " + mPrograms + " " + mPixelModes + " " + mVariations + " " + mPasses + " }";
    }
};

// Each load goes into a fresh shader on which Init() has already run, so a refused document has
// something to clear and a good one starts from the same state.
class ShaderRes : public CDrawFixture {
protected:
    // Parses the text and loads it into a fresh shader.
    bool Load(const std::string& text, CRefPtr<CShader>& shader)
    {
        qor::res::CUnmanagedRes doc;
        // Text that does not parse returns before `shader` is set. A null shader therefore means a
        // mistake in the test's text, while a shader with a false result means the loader refused
        // the document.
        if (!ParseText(text, doc)) return false;
        shader = MakeShader("Doc");
        // `doc` ends with this call, so whatever the tests read afterwards must be held by the
        // shader itself.
        return shader->Init(qor::res::CResLock(&doc));
    }
    // A load that must fail and leave the shader empty and not loaded.
    void ExpectRefused(const std::string& text, const char* why)
    {
        CRefPtr<CShader> shader;
        EXPECT_FALSE(Load(text, shader)) << why;
        ASSERT_TRUE(shader) << why;
        EXPECT_FALSE(shader->IsLoaded()) << why;
        EXPECT_EQ(0u, shader->GetVariationCount()) << why;
        // MakeShader() left the "Geometry" constant in the table, so a size of 0 proves that the
        // refusal emptied the shader and did not merely add nothing.
        EXPECT_EQ(0u, shader->GetConstants().GetSize()) << why;
    }
    // Call this after the document that introduces the pass is loaded: an unknown name has index
    // -1, which the cast would turn into 4294967295.
    std::uint32_t Pass(const char* name) { return static_cast<std::uint32_t>(mManager->FindPass(Name(name)).mIndex); }
};

// Takes the whole route of a shader document: source file, edit tree, compressed binary, file
// again, shader, script, pixels.
TEST_F(ShaderRes, BuiltFromTextIntoAFileLoadsPicksAndDraws)
{
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    TDoc doc;
    const std::string source = folder / "glow.shd.txt";
    CTempFolder::Write(source, doc.Text());

    // Text to binary with the engine's parser and binarizer, as the data
    // tools build it, written beside the source.
    qor::res::EditRes edit;
    {
        // The scope ends the text and its stream before SaveRes() runs, so the edit tree has to
        // stand without them.
        const std::string text = CTempFolder::Read(source);
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        ASSERT_TRUE(qor::res::CTextParser::Load(&in, edit));
    }
    qor::vyn::CDynamicMemOutputStream out;
    ASSERT_TRUE(qor::res::SaveRes(&out, edit, qor::res::eCompressionZlib, true));
    // The length is passed explicitly because binary data can hold zero bytes, at which a plain C
    // string would stop.
    CTempFolder::Write(folder / "glow.shd", std::string(reinterpret_cast<const char*>(out.mData), out.mSize));

    // The bytes come back from the disk and not from `out`, so the file written above is what gets
    // loaded.
    const std::string bytes = CTempFolder::Read(folder / "glow.shd");
    qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
    qor::res::CUnmanagedRes binary;
    ASSERT_TRUE(qor::res::LoadRes(&in, binary));
    CRefPtr<CShader> shader = MakeShader("Glow");
    ASSERT_TRUE(shader->Init(qor::res::CResLock(&binary)));
    EXPECT_TRUE(shader->IsLoaded());
    ASSERT_EQ(2u, shader->GetVariationCount());
    EXPECT_EQ(TPixelMode::Additive, shader->GetVariationAt(1).GetPixelMode().mBlendMode);
    EXPECT_FALSE(shader->GetVariationAt(1).GetPixelMode().mDepthWrite);

    const std::uint32_t pass = Pass("DiffuseOpaque");
    // An empty table leaves Mode at its default 1, which selects Glow.
    const CRefPtrConst<CShaderInstance> glow = shader->GetInstance(qor::CPropTable());
    // The value must be unsigned (0u): With() finds the constant by name and type, so a plain 0
    // would look for an int called Mode.
    const CRefPtrConst<CShaderInstance> solid = shader->GetInstance(With(*shader, "Mode", 0u));
    ASSERT_TRUE(glow && solid);
    EXPECT_EQ(1, glow->GetPassVariation(pass));
    EXPECT_EQ(0, solid->GetPassVariation(pass));

    Clear(0.0f, 0.0f, 0.0f, 1.0f);
    // Solid blue goes first so that the additive green has something to add to.
    ASSERT_TRUE(Draw(*solid, pass, Triangle(0.0f, 0.0f, 0.0f, 1.0f, 1.0f)));
    ASSERT_TRUE(Draw(*glow, pass, Triangle(-0.5f, 0.0f, 1.0f, 0.0f, 1.0f)));
    const auto px = Pixel(10, 10);
    // Red stays 0 while green and blue are both near full. Blue would be lost if Glow replaced the
    // colour; the limit of 250 leaves room for rounding.
    EXPECT_EQ(0, px[0]);
    EXPECT_GE(px[1], 250) << "green added over the blue";
    EXPECT_GE(px[2], 250);
}

TEST_F(ShaderRes, ConstantsSection)
{
    TDoc doc;
    // An entry is the type, the scope (1 for the shader's table, 0 for the global one) and an
    // optional default. Vectors are written with square or angle brackets, and both forms occur
    // here.
    doc.mConstants =
        ".Constants { .Mode [ Unsigned 1 1 ] .Scale [ Float 1 1 ] .Half [ Float 1 0.5 ] .Tint [ Color 1 ] "
        ".Bones [ Mat4x4 1 ] .Dir [ Vec3 1 [ 1.0 2.0 3.0 4.0 ] ] .Label [ StrId 1 Hello ] .Map [ Texture2D 1 ] "
        ".Ambient [ Vec4 0 < 0.25 0.5 0.75 1.0 > ] .Mtx [ OpenGLMtx 1 ] }";
    // The program declares Mode again, as a vec3. Constants are told apart by name and type
    // together, so it must get a slot beside the unsigned Mode and not replace it.
    doc.mPrograms = ".Programs { .Plain " + Program("[ \"Shine\" float 1 0.75 ] [ \"Mode\" vec3 1 ]") + " }";
    CRefPtr<CShader> shader;
    ASSERT_TRUE(Load(doc.Text(), shader));
    const qor::CPropTable& c = shader->GetConstants();
    auto slot = [&c](const char* name, const qor::CPropType* type) { return c.Find(Name(name), type); };

    // "Geometry" from Init() takes slot 0, so the first declared constant lands in slot 1.
    EXPECT_EQ(1u, slot("Mode", qor::PropTypeOf<std::uint32_t>()));
    EXPECT_EQ(1u, *c.GetValueAs<std::uint32_t>(1));
    std::uint32_t bits = 0;
    const float scale = *c.GetValueAs<float>(slot("Scale", qor::PropTypeOf<float>()));
    // The default was written as the integer 1, whose bits read as a float are a tiny denormal.
    // Comparing bits tells this from a converted 1.0f, which would be 0x3F800000.
    std::memcpy(&bits, &scale, 4);
    EXPECT_EQ(1u, bits) << "an integer default is taken bit for bit";
    EXPECT_EQ(0.5f, *c.GetValueAs<float>(slot("Half", qor::PropTypeOf<float>())));
    const qor::gal::TColor tint = *c.GetValueAs<qor::gal::TColor>(slot("Tint", qor::PropTypeOf<qor::gal::TColor>()));
    EXPECT_EQ(0.0f, tint.r + tint.g + tint.b + tint.a);
    const auto& bones = *c.GetValueAs<qor::GMat4x4<float>>(slot("Bones", qor::PropTypeOf<qor::GMat4x4<float>>()));
    // A matrix without a default is the identity: i % 5 == 0 holds for elements 0, 5, 10 and 15,
    // the diagonal.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, bones.m[i]);
    const auto& dir = *c.GetValueAs<qor::GVec3<float>>(slot("Dir", qor::PropTypeOf<qor::GVec3<float>>()));
    EXPECT_EQ(3.0f, dir.z) << "a longer array gives its first elements";
    EXPECT_EQ(Name("Hello"), *c.GetValueAs<HStrNS>(slot("Label", qor::PropTypeOf<HStrNS>())));
    EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY, slot("Map", qor::PropTypeOf<TTextureRef>()));
    EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY, slot("Mtx", qor::PropTypeOf<const void*>()));
    EXPECT_EQ(qor::CPropTableConst::INVALID_PROPERTY, slot("Ambient", qor::PropTypeOf<qor::GVec4<float>>()))
        << "scope 0 goes to the global table";
    const std::uint32_t ambient = mManager->GetGlobals().Find(Name("Ambient"), qor::PropTypeOf<qor::GVec4<float>>());
    ASSERT_NE(qor::CPropTableConst::INVALID_PROPERTY, ambient);
    EXPECT_EQ(0.75f, mManager->GetGlobals().GetValueAs<qor::GVec4<float>>(ambient)->z);
    EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY, slot("Shine", qor::PropTypeOf<float>()))
        << "the program's constants follow";
    EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY, slot("Mode", qor::PropTypeOf<qor::GVec3<float>>()));

    // A global already there keeps its value.
    CRefPtr<CShader> again;
    doc.mConstants = ".Constants { .Mode [ Unsigned 1 1 ] .Ambient [ Vec4 0 [ 9.0 9.0 9.0 9.0 ] ] }";
    ASSERT_TRUE(Load(doc.Text(), again));
    // The second document asks for 9.0 but the first one's 0.75 stays. The slot found earlier is
    // used again, so the global table must also keep its order across loads.
    EXPECT_EQ(0.75f, mManager->GetGlobals().GetValueAs<qor::GVec4<float>>(ambient)->z);
}

TEST_F(ShaderRes, OptionalAndEmptySections)
{
    TDoc doc;
    doc.mConstants = "";
    // Without Constants there is no unsigned Mode to read, so the script returns a fixed
    // variation.
    doc.mPasses = ".Passes { .DiffuseOpaque (Return +0) }";
    CRefPtr<CShader> shader;
    ASSERT_TRUE(Load(doc.Text(), shader));
    EXPECT_EQ(1u, shader->GetConstants().GetSize()) << "only Geometry without Constants and program constants";

    TDoc empty;
    // These sections may be empty but not absent; the malformed cases below refuse documents that
    // lack them.
    empty.mPixelModes = ".PixelModes { }";
    empty.mVariations = ".Variations [ ]";
    empty.mPasses = ".Passes { }";
    ASSERT_TRUE(Load(empty.Text(), shader));
    EXPECT_EQ(0u, shader->GetVariationCount());

    TDoc twice;
    twice.mVariations = ".Variations [ [ Plain Glow ] [ Plain Glow ] ]";
    twice.mPasses = ".Passes { .DiffuseOpaque (Return +1) }";
    ASSERT_TRUE(Load(twice.Text(), shader));
    ASSERT_EQ(2u, shader->GetVariationCount()) << "each entry its own variation";
    // Both entries combine the same program and pixel mode and so share an ID, yet the script's +1
    // still selects the second one: passes store the position, not the ID.
    EXPECT_EQ(shader->GetVariationAt(0).GetID(), shader->GetVariationAt(1).GetID());
    const CRefPtrConst<CShaderInstance> instance = shader->GetInstance(qor::CPropTable());
    EXPECT_EQ(1, instance->GetPassVariation(Pass("DiffuseOpaque")));

    CRefPtr<CShader> none = MakeShader("None");
    // The call reports failure, but unlike a refused document it keeps the shader loaded, with
    // "Geometry" as its one constant.
    EXPECT_FALSE(none->Init(qor::res::CResLock()));
    EXPECT_TRUE(none->IsLoaded()) << "an empty lock leaves the shader as Init() made it";
    EXPECT_EQ(1u, none->GetConstants().GetSize());
}

TEST_F(ShaderRes, BakedTextureConstantsNameTheirPass)
{
    TDoc doc;
    doc.mConstants = ".Constants { .Mode [ Unsigned 1 0 ] .Mirror [ BakedTexture2D 1 \"WaterReflection\" ] }";
    CRefPtr<CShader> shader;
    // The pass is unknown beforehand, so finding it after the load shows that the constant's
    // declaration created it.
    ASSERT_EQ(-1, mManager->FindPass(Name("WaterReflection")).mIndex);
    ASSERT_TRUE(Load(doc.Text(), shader));
    const std::uint32_t pass = Pass("WaterReflection");
    // mBakedPasses has one bit for each pass index, and mBakedSlots maps a pass index to a
    // constant slot. Mirror is in slot 2, after Geometry in 0 and Mode in 1.
    EXPECT_EQ(1u << pass, shader->mBakedPasses);
    EXPECT_EQ(2, shader->mBakedSlots[pass]);

    doc.mConstants = ".Constants { .Mirror [ BakedTexture2D 1 \"\" ] }";
    ExpectRefused(doc.Text(), "an empty pass name");
    doc.mConstants = ".Constants { .Mirror [ BakedTextureCUBE 1 ] }";
    ExpectRefused(doc.Text(), "a missing pass name");
}

TEST_F(ShaderRes, MalformedDocumentsAreRefusedAndLeaveTheShaderEmpty)
{
    // Shadow is declared by the program alone, with no entry in the Constants section.
    const std::string programWithBaked = ".Programs { .Plain " + Program("[ \"Shadow\" BakedTexture2D 1 ]") + " }";
    struct {
        const char* mWhy;
        // The number indexes `sections` in the loop below, so the two orders must stay the same.
        // Each text must still parse, or ExpectRefused() stops at the null shader.
        int mSection; // 0 constants, 1 programs, 2 pixel modes, 3 variations, 4 passes
        std::string mText;
    } const kCases[] = {
        {"unknown constant type", 0, ".Constants { .X [ Quaternion 1 ] }"},
        {"constant entry without scope", 0, ".Constants { .X [ Float ] }"},
        {"constant type not an id", 0, ".Constants { .X [ \"Float\" 1 ] }"},
        {"constant entry not an array", 0, ".Constants { .X 5 }"},
        {"short colour default", 0, ".Constants { .X [ Color 1 [ 1.0 2.0 ] ] }"},
        {"StrId default not an id", 0, ".Constants { .X [ StrId 1 \"text\" ] }"},
        {"Constants not a dictionary", 0, ".Constants [ ]"},
        {"no Programs", 1, ""},
        {"program baked texture not declared", 1, programWithBaked},
        {"no PixelModes", 2, ""},
        {"a pixel mode with an unknown blend mode", 2, ".PixelModes { .Solid { .BlendMode Sparkle } }"},
        {"no Variations", 3, ""},
        {"a variation naming a missing pixel mode", 3, ".Variations [ [ Plain Shiny ] ]"},
        {"a variation naming a missing program", 3, ".Variations [ [ Fancy Solid ] ]"},
        {"a variation of one element", 3, ".Variations [ [ Plain ] ]"},
        {"a variation of strings", 3, ".Variations [ [ \"Plain\" \"Solid\" ] ]"},
        {"Variations not an array", 3, ".Variations { }"},
        {"no Passes", 4, ""},
        {"a script reading a missing constant", 4, ".Passes { .DiffuseOpaque (Return (Get Missing)) }"},
    };
    for (const auto& c : kCases) {
        TDoc doc;
        // The pointers refer to this round's `doc`, so the array is made anew for each case and no
        // change carries over to the next.
        std::string* sections[] = {&doc.mConstants, &doc.mPrograms, &doc.mPixelModes, &doc.mVariations, &doc.mPasses};
        *sections[c.mSection] = c.mText;
        ExpectRefused(doc.Text(), c.mWhy);
    }
    // This replaces the whole document, which swapping one section cannot do.
    ExpectRefused("[ 1 2 3 ]", "a root that is not a dictionary");
}

} // namespace
} // namespace shadertest
