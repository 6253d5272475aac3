// A linked program's parameter identity and uniform upload on a headless
// context: which values make two parameter sets different, which texture
// unit each sampler gets, and what reaches each uniform (read back from
// OpenGL ES).

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "GLRecorder.h"
#include "gal/BakedTexture.h"
#include "gal/base/Color.h"
#include "gal/OpenGL_ES/GLObjectNames.h"
#include "program_draw_fixture.h"

namespace {
namespace program_params_test {

using namespace programdraw;
using qor::GVec2;
using qor::GVec3;
using qor::GVec4;
using qor::gal::TColor;
using TTextureRef = qor::dtl::CRefPtrConst<qor::gal::CTextureBase>;
using TBakedRef = qor::dtl::CRefPtr<qor::gal::CBakedTexture>;

// Each uniform takes part in gl_Position. A GLSL compiler may drop a uniform that has no effect,
// and it would then have no location to upload to or read back from. The names are the bind names
// of the constants in kConstants: Scale of type Float becomes g_fScale.
const char kVS[] = "attribute vec3 g_vPosData;\n"
                   "uniform float g_fScale;\n"
                   "uniform float g_fLift;\n"
                   "uniform vec2 g_vOff;\n"
                   "uniform vec3 g_vDir;\n"
                   "uniform mat4 g_mM;\n"
                   "uniform mat4 g_mR;\n"
                   "void main() {\n"
                   "  gl_Position = g_mM * g_mR * vec4(g_vPosData * g_fScale + g_vDir + vec3(g_vOff, g_fLift), 1.0);\n"
                   "}\n";

// Colours and samplers are all combined into the output for the same reason: each has to stay
// active after linking. The precision line is needed because GLSL ES gives fragment shaders no
// default precision for float.
const char kFS[] = "precision mediump float;\n"
                   "uniform vec4 g_vTint;\n"
                   "uniform vec4 g_vShade;\n"
                   "uniform vec4 g_vHaze;\n"
                   "uniform sampler2D g_sA;\n"
                   "uniform sampler2D g_sB;\n"
                   "uniform sampler2D g_sG;\n"
                   "uniform sampler2D g_sK;\n"
                   "void main() {\n"
                   "  vec2 c = vec2(0.5);\n"
                   "  gl_FragColor = g_vTint * g_vShade * g_vHaze *\n"
                   "      (texture2D(g_sA, c) + texture2D(g_sB, c) + texture2D(g_sG, c) + texture2D(g_sK, c));\n"
                   "}\n";

// Declared with the baked and the global texture first: units follow the
// kinds and sides, not the declaration order.
const std::initializer_list<TConst> kConstants = {
    {"K", true, Data::BakedTexture2D}, {"G", false, Data::Texture2D}, {"A", true, Data::Texture2D},
    {"B", true, Data::Texture2D},      {"Scale", true, Data::Float},  {"Lift", false, Data::Float},
    {"Off", true, Data::Vec2},         {"Dir", true, Data::Vec3},     {"M", true, Data::OpenGLMtx},
    {"R", true, Data::Mat4x4},         {"Tint", true, Data::Vec4},    {"Shade", true, Data::Color},
    {"Haze", false, Data::Color},
};

// Sixteen different values, 100 to 115 for an offset of 100, so a transposed or shifted upload
// cannot pass for the right one.
GMat4x4<float> Rows4(float offset)
{
    GMat4x4<float> m{};
    for (unsigned i = 0; i < 16; ++i) m.m[i] = offset + static_cast<float>(i);
    return m;
}

// Splits the values of kConstants over their two sources. SetUp registers Lift, Haze and G as
// globals of the render manager and sets them; Table() holds the local ones. Tests link a program
// against such a table, bind it, then read the uniforms back from OpenGL ES or compare parameter
// ids.
class ProgramParamsTest : public programdraw::CProgramDrawFixture {
protected:
    void SetUp() override
    {
        CProgramDrawFixture::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only, so it has
        // to be asked for here before the manager is used.
        if (IsSkipped() || HasFatalFailure()) return;
        mTexA = MakeTexture(0xFF0000FFu);
        mTexB = MakeTexture(0xFF00FF00u);
        mTexG = MakeTexture(0xFFFF0000u);
        ASSERT_TRUE(mTexA && mTexB && mTexG);
        // The returned handles are kept because later changes to a global go through them, not
        // through its name.
        mLift = mManager->AddGlobal(qor::CPropDef(Name("Lift"), qor::PropTypeOf<float>()));
        mHaze = mManager->AddGlobal(qor::CPropDef(Name("Haze"), qor::PropTypeOf<TColor>()));
        mG = mManager->AddGlobal(qor::CPropDef(Name("G"), qor::PropTypeOf<TTextureRef>()));
        SetGlobal(mLift, 0.25f);
        SetGlobal(mHaze, TColor(0.5f, 0.25f, 1.0f, 1.0f));
        SetGlobal(mG, mTexG);
    }
    void TearDown() override
    {
        // The global keeps its texture: the manager must let go of it before
        // its texture pool goes.
        mTexA.reset();
        mTexB.reset();
        mTexG.reset();
        CProgramDrawFixture::TearDown();
    }

    template <class T> void SetGlobal(const qor::galGlobal& global, const T& value)
    {
        // Only an address is passed on, so T must be the type the global was registered with:
        // float for mLift, TColor for mHaze, a texture reference for mG.
        Target()->SetGlobalParam(global, &value);
    }

    // The shader's table for kConstants, in a layout of its own (entry
    // numbers differ from the globals').
    qor::CPropTable Table()
    {
        // The type of each added value becomes the type of its entry, which is why M is cast to
        // const void* and K is given as an empty baked reference. Lift, Haze and G are left out
        // since their values come from the globals.
        qor::CPropTable t = ParamTable();
        t.Add(Name("Scale"), 2.0f);
        t.Add(Name("Off"), GVec2<float>(0.5f, -0.5f));
        t.Add(Name("Dir"), GVec3<float>(1.0f, 2.0f, 3.0f));
        // The table stores the address, not the sixteen floats. The array has to live as long as
        // the table is in use, hence a fixture member.
        t.Add(Name("M"), static_cast<const void*>(mPointed.data()));
        t.Add(Name("R"), Rows4(100.0f));
        t.Add(Name("Tint"), GVec4<float>(0.1f, 0.2f, 0.3f, 0.4f));
        t.Add(Name("Shade"), TColor(0.6f, 0.7f, 0.8f, 0.9f));
        t.Add(Name("A"), mTexA);
        t.Add(Name("B"), mTexB);
        t.Add(Name("K"), TBakedRef());
        return t;
    }
    template <class T> static T& Value(qor::CPropTable& t, const char* name)
    {
        // The result of Find is used without a check, so the name must be in the table with
        // exactly type T. The reference writes straight into the entry.
        return *t.GetValueAs<T>(t.Find(Name(name), qor::PropTypeOf<T>()));
    }

    GLint Location(const CProgram& p, const char* name) const
    {
        // OpenGL ES answers -1 for a name that is not an active uniform of the program.
        return qor::sal::gles::GL().GetUniformLocation(p.GetProgramName(), name);
    }
    std::vector<float> Floats(const CProgram& p, const char* name, int count) const
    {
        // The buffer is always sixteen floats because the call writes as many as the uniform has,
        // whatever count says; a mat4 needs them all. The -99 filling shows where nothing was
        // written, and the result is cut to count afterwards.
        std::vector<float> v(16, -99.0f);
        qor::sal::gles::GL().GetUniformfv(p.GetProgramName(), Location(p, name), v.data());
        v.resize(static_cast<std::size_t>(count));
        return v;
    }

    // The values 1 to 16 are not symmetric as a matrix, so a transposed upload would be noticed.
    std::array<float, 16> mPointed{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    TTextureRef mTexA, mTexB, mTexG;
    qor::galGlobal mLift, mHaze, mG;
};

// Each case takes an id, changes one value and takes the id again. Global values and the baked
// texture do not take part in the identity; local values and the geometry do, and a matrix pointer
// counts by the floats it points to, not by its address.
TEST_F(ProgramParamsTest, IdentityFollowsLocalValuesOnly)
{
    qor::CPropTable shape = Table();
    CProgram p;
    ASSERT_TRUE(Link(p, kVS, kFS, kConstants, shape));
    auto geometry = Build(Geometry::TriangleList, 0x3, qor::gal::Buffer::Static, {{0, 0, 0}}, {0, 0, 0});
    // Built from the same data as the first geometry, so the "geometry buffer" case differs in the
    // object alone.
    auto other = Build(Geometry::TriangleList, 0x3, qor::gal::Buffer::Static, {{0, 0, 0}}, {0, 0, 0});
    ASSERT_TRUE(geometry && other);
    TBakedRef baked(mManager->CreateBakedTexture(Name("Baked"), qor::gal::TResourceLoader(), qor::dtl::any(), false));
    ASSERT_TRUE(baked);
    // An equal copy at another address, and a second copy that differs in its last float only,
    // which a comparison stopping early would miss.
    std::array<float, 16> samePointed = mPointed;
    std::array<float, 16> changedPointed = mPointed;
    changedPointed[15] = -1.0f;

    struct TCase {
        const char* mWhat;
        std::function<void(qor::CPropTable&)> mChange;
        bool mSame;
    };
    // The vector and colour cases change the last component for the same reason: Dir goes from (1,
    // 2, 3) to (1, 2, 7). The lambdas capture by reference, so what they use has to outlive the
    // loop.
    const TCase cases[] = {
        {"baked texture", [&](qor::CPropTable& t) { Value<TBakedRef>(t, "K") = baked; }, true},
        {"global float", [&](qor::CPropTable&) { SetGlobal(mLift, 9.0f); }, true},
        {"global texture", [&](qor::CPropTable&) { SetGlobal(mG, mTexA); }, true},
        {"matrix pointer to equal values", [&](qor::CPropTable& t) { Value<const void*>(t, "M") = samePointed.data(); },
         true},
        {"local float", [&](qor::CPropTable& t) { Value<float>(t, "Scale") = 3.0f; }, false},
        {"local texture", [&](qor::CPropTable& t) { Value<TTextureRef>(t, "A") = mTexB; }, false},
        {"pointed matrix", [&](qor::CPropTable& t) { Value<const void*>(t, "M") = changedPointed.data(); }, false},
        {"local 4x4 matrix", [&](qor::CPropTable& t) { Value<GMat4x4<float>>(t, "R").m[5] = 0.0f; }, false},
        {"vec2", [&](qor::CPropTable& t) { Value<GVec2<float>>(t, "Off").y = 7.0f; }, false},
        {"vec3", [&](qor::CPropTable& t) { Value<GVec3<float>>(t, "Dir").z = 7.0f; }, false},
        {"vec4", [&](qor::CPropTable& t) { Value<GVec4<float>>(t, "Tint").w = 7.0f; }, false},
        {"colour", [&](qor::CPropTable& t) { Value<TColor>(t, "Shade").a = 7.0f; }, false},
        {"geometry buffer", [&](qor::CPropTable& t) { SetGeometry(t, other.get()); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        // Globals live in the manager, not in the table. What an earlier case set would carry over
        // into this one, while the table is simply built anew.
        SetGlobal(mLift, 0.25f);
        SetGlobal(mG, mTexG);
        qor::CPropTable t = Table();
        SetGeometry(t, geometry.get());
        const std::uint32_t before = p.GetParamsID(*t.GetPTable(), {});
        // Asking twice with nothing changed must give the same id. Otherwise a different id after
        // the change would prove nothing.
        EXPECT_EQ(before, p.GetParamsID(*t.GetPTable(), {}));
        c.mChange(t);
        const std::uint32_t after = p.GetParamsID(*t.GetPTable(), {});
        if (c.mSame) {
            EXPECT_EQ(before, after);
        } else {
            EXPECT_NE(before, after);
        }
    }
}

// The constants are declared as K, G, A, B, yet A and B get units 0 and 1, G gets 2 and K gets 3.
// Each unit is checked in three places: the sampler uniform, the state cache's record and OpenGL
// ES itself.
TEST_F(ProgramParamsTest, TexturesTakeUnitsLocalThenGlobalThenBaked)
{
    qor::CPropTable t = Table();
    CProgram p;
    ASSERT_TRUE(Link(p, kVS, kFS, kConstants, t));
    ASSERT_TRUE(Bind(p, t));

    const auto& gl = qor::sal::gles::GL();
    const struct {
        const char* mSampler;
        GLint mUnit;
        GLuint mTexture;
    } expected[] = {
        {"g_sA", 0, qor::gal::GLES::TextureName(mTexA.get())},
        {"g_sB", 1, qor::gal::GLES::TextureName(mTexB.get())},
        {"g_sG", 2, qor::gal::GLES::TextureName(mTexG.get())},
        {"g_sK", 3, States()->GetErrorTextureName()}, // a null baked texture binds the error texture
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.mSampler);
        // Starts at -1 so that a failed read cannot be taken for unit 0.
        GLint unit = -1;
        gl.GetUniformiv(p.GetProgramName(), Location(p, e.mSampler), &unit);
        EXPECT_EQ(e.mUnit, unit);
        EXPECT_EQ(e.mTexture, States()->mTextures[static_cast<std::uint32_t>(e.mUnit)].mName);
        // Switches the unit behind the state cache's back, because the 2D binding can be queried
        // for the active unit only.
        gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(e.mUnit));
        GLint bound = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLint>(e.mTexture), bound);
    }
    // Puts OpenGL ES back on the unit the state cache believes to be active. Left out, the two
    // would disagree for whatever is drawn next.
    gl.ActiveTexture(GL_TEXTURE0 + States()->mActiveTexture);
    // With a name of 0, the check for K would also pass when no texture is bound at all.
    EXPECT_NE(0u, States()->GetErrorTextureName());
}

TEST_F(ProgramParamsTest, EveryKindReachesItsUniformFromItsSide)
{
    qor::CPropTable t = Table();
    CProgram p;
    ASSERT_TRUE(Link(p, kVS, kFS, kConstants, t));
    ASSERT_TRUE(Bind(p, t));

    // Collects the matrix column by column, the order in which OpenGL ES returns a mat4.
    std::vector<float> transposed;
    const GMat4x4<float> rows = Rows4(100.0f);
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned r = 0; r < 4; ++r) transposed.push_back(rows(r, c));
    EXPECT_EQ(Floats(p, "g_fScale", 1), std::vector<float>({2.0f}));
    // Lift, and Haze below, come from the globals set in SetUp; the other uniforms read here come
    // from the table.
    EXPECT_EQ(Floats(p, "g_fLift", 1), std::vector<float>({0.25f}));
    EXPECT_EQ(Floats(p, "g_vOff", 2), std::vector<float>({0.5f, -0.5f}));
    EXPECT_EQ(Floats(p, "g_vDir", 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(Floats(p, "g_vTint", 4), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(Floats(p, "g_vShade", 4), std::vector<float>({0.6f, 0.7f, 0.8f, 0.9f}));
    EXPECT_EQ(Floats(p, "g_vHaze", 4), std::vector<float>({0.5f, 0.25f, 1.0f, 1.0f}));
    // The two matrix types differ here: the pointed matrix keeps the order of its sixteen floats,
    // while the 4x4 value is turned for upload.
    EXPECT_EQ(Floats(p, "g_mM", 16), std::vector<float>(mPointed.begin(), mPointed.end())) << "sent as given";
    EXPECT_EQ(Floats(p, "g_mR", 16), transposed) << "rows become columns";

    // A null matrix pointer leaves the uniform as it was; the others follow.
    Value<const void*>(t, "M") = nullptr;
    Value<float>(t, "Scale") = 5.0f;
    // Created after the first Bind, so it holds the uploads of the second one alone. M's location
    // must be absent from it, and the uniform still reads 1 to 16 from the first Bind.
    CDrawCapture capture;
    ASSERT_TRUE(Bind(p, t));
    EXPECT_TRUE(capture.At(Location(p, "g_mM")).empty());
    EXPECT_EQ(Floats(p, "g_mM", 16), std::vector<float>(mPointed.begin(), mPointed.end()));
    EXPECT_EQ(Floats(p, "g_fScale", 1), std::vector<float>({5.0f}));
}

TEST_F(ProgramParamsTest, RefusesWhatTheStateCacheCannotServe)
{
    qor::CPropTable t = Table();
    CProgram p;
    ASSERT_TRUE(Link(p, kVS, kFS, kConstants, t));
    // A states object other than the render manager's own. The same program and table bind without
    // trouble in the tests above, so the states object is what gets refused.
    shadertest::CRecordingStates foreign;
    EXPECT_FALSE(p.SetConstants(*t.GetPTable(), {}, &foreign));

    // Nine samplers: one more than the state cache mirrors.
    std::string fs = "precision mediump float;\n";
    // Starting from a zero vector lets each sampler be appended with " + " and needs no special
    // first step. Sampling each one keeps all nine active.
    std::string sum = "vec4(0.0)";
    qor::CPropTable nine = ParamTable();
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back("T" + std::to_string(i));
    for (const std::string& n : names) {
        fs += "uniform sampler2D g_s" + n + ";\n";
        sum += " + texture2D(g_s" + n + ", vec2(0.5))";
        // One texture serves all nine entries: the number of units counts here, not the number of
        // textures.
        nine.Add(Name(n.c_str()), mTexA);
    }
    fs += "void main() { gl_FragColor = " + sum + "; }\n";
    GLint units = 0;
    qor::sal::gles::GL().GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // OpenGL ES 2.0 promises only eight units, and with fewer than nine the program below could
    // not be relied on to link. The check with the other states object has already run by then.
    if (units < 9) GTEST_SKIP() << "the device has fewer than nine texture units";
    CPPProgramDesc desc;
    desc.SetVariation(0)->mVS.append(
        "attribute vec3 g_vPosData;\nvoid main() { gl_Position = vec4(g_vPosData, 1.0); }\n");
    desc.SetVariation(0)->mFS.append(fs.c_str());
    for (const std::string& n : names)
        ASSERT_TRUE(
            desc.AddConstant(CPPProgramDesc::CConstant(CPPProgramDesc::HStrCS(n.c_str()), true, Data::Texture2D)));
    CProgram wide;
    // Linking succeeds with nine samplers; the refusal comes later, when the parameters are set.
    ASSERT_TRUE(wide.Init(2, mManager, nine, desc, 0));
    // Makes sure that all nine arrived as local textures, since a shorter list would not go past
    // the limit.
    ASSERT_EQ(9u, wide.GetConstants(CProgram::kTextures, CProgram::kLocal).size());
    // Starts recording after Init, so the counts belong to SetConstants. Zero calls of both kinds
    // mean that the refusal comes before any sampler or unit is touched, and no half-made binding
    // is left behind.
    qortest::CGLRecorder recorder;
    EXPECT_FALSE(wide.SetConstants(*nine.GetPTable(), {}, States()));
    EXPECT_EQ(0u, recorder.Count("Uniform1i"));
    EXPECT_EQ(0u, recorder.Count("ActiveTexture"));
}

} // namespace program_params_test
} // namespace
