// One scene built in memory, walked from its root frame through every
// reference as an inspector walks it: each opened table's keys, value types
// and values against the golden table kept beside it
// (scene_walk.golden.txt).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ObjectFixture.h"
#include "gal/base/Color.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnReflector.h"
#include "numeric/quaternion.h"
#include "res/resFileId.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

namespace {
namespace scene_walk_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

std::string Floats(const float* f, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char b[32];
        std::snprintf(b, sizeof(b), "%s%.3g", i ? " " : "", double(f[i]) == 0.0 ? 0.0 : double(f[i]));
        s += b;
    }
    return s;
}

// "type value" of one entry; references give their kind only.
std::string Entry(const CPropType* type, const void* p)
{
    char text[256] = "";
    const auto* f = static_cast<const float*>(p);
    if (IsPropTypeOf<bool>(type)) return std::string("bool ") + (*static_cast<const bool*>(p) ? "true" : "false");
    if (IsPropTypeOf<unsigned>(type)) return "unsigned " + std::to_string(*static_cast<const unsigned*>(p));
    if (IsPropTypeOf<unsigned char>(type)) return "u8 " + std::to_string(*static_cast<const unsigned char*>(p));
    if (IsPropTypeOf<int>(type)) return "int " + std::to_string(*static_cast<const int*>(p));
    if (IsPropTypeOf<float>(type)) return "real " + Floats(f, 1);
    if (IsPropTypeOf<GVec2<float>>(type)) return "vec2 " + Floats(f, 2);
    if (IsPropTypeOf<GVec3<float>>(type)) return "vec3 " + Floats(f, 3);
    if (IsPropTypeOf<GVec4<float>>(type)) return "vec4 " + Floats(f, 4);
    if (IsPropTypeOf<numeric::TQuaternion<float>>(type)) return "quat " + Floats(f, 4);
    if (IsPropTypeOf<gal::TColor>(type)) return "rgba " + Floats(f, 4);
    if (IsPropTypeOf<HStr>(type)) return std::string("name ") + static_cast<const HStr*>(p)->c_str();
    if (IsPropTypeOf<resFileId>(type)) {
        char name[512] = "";
        (void)static_cast<const resFileId*>(p)->GetFullName(name, sizeof(name));
        return std::string("file ") + name;
    }
    if (IsPropTypeOf<vynBindedObj>(type)) {
        const auto* b = static_cast<const vynBindedObj*>(p);
        return std::string("object") + (b->GetOwner() ? " held" : "") + (b->GetBindedPtr() ? "" : " read-only");
    }
    if (IsPropTypeOf<CPropTable>(type)) return "table";
    type->ToStr(text, sizeof(text), p);
    return std::string("other ") + text;
}

class SceneWalk : public qortest::CObjectTest {
protected:
    // Appends "path: key type value" for each entry of the object's table,
    // then walks each reference not met before (depth first, in order).
    void Walk(const vynBindedObj& obj, const std::string& path, std::vector<std::string>& out, int depth)
    {
        CPropTable t;
        ASSERT_TRUE(obj.GetProperties(t)) << path;
        EXPECT_FALSE(t.IsAnyModified()) << path;
        std::vector<std::pair<std::string, vynBindedObj>> next;
        for (std::uint32_t i = 0; i < t.GetSize(); ++i) {
            const void* p = static_cast<const CPropTableConst&>(t).GetValuePtr(i);
            std::string line = path + ": " + t.GetName(i).c_str() + " " + Entry(t.GetType(i), p);
            for (std::size_t at; (at = line.find(mFolder)) != std::string::npos;) line.replace(at, mFolder.size(), "");
            // Names are interned ignoring case (the first spelling wins): the
            // table is compared in lower case.
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.push_back(line);
            if (!IsPropTypeOf<vynBindedObj>(t.GetType(i))) continue;
            const auto* ref = static_cast<const vynBindedObj*>(p);
            // A nested table lives only as long as the table holding it, so
            // its address can come back for a later one: nested tables form
            // no cycles and are always walked; objects are met once.
            const bool nested = ref->GetBindedType() == dtl::TypeId<TPropTableImp>();
            if (nested || mSeen.insert(ref->GetBindedConstPtr()).second) {
                next.emplace_back(path + "/" + t.GetName(i).c_str(), *ref);
                // Views a table makes for itself (a shader instance's passes)
                // go with it: kept here, no later view can take the address
                // of one already met.
                mKept.push_back(*ref);
            }
        }
        if (depth < 6)
            for (const auto& n : next) Walk(n.second, n.first, out, depth + 1);
    }
    // The kept views go before the fixture checks that the world is empty.
    void TearDown() override
    {
        mKept.clear();
        qortest::CObjectTest::TearDown();
    }
    std::set<const void*> mSeen;
    std::vector<vynBindedObj> mKept;
};

// An object with two visuals and a child; beside the child a particle
// system, a lens flare, a camera, the three kinds of light and a reflector.
TEST_F(SceneWalk, EveryTableOfASmallSceneAsTheGoldenOne)
{
    // A particle system with one emitter.
    const std::string c1 = "{ .values [ [ 1 1 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
    const std::string c0 = "{ .values [ [ 0 0 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
    const std::string ps = WriteDoc(
        "ps.vis",
        "{ .Type 'visPS' .Materials { .Spark { .ShaderType @\"" + mShader +
            "\" } } .emitter { .emissions_per_second 10 .particles_per_emission [ 3 3 ] .emmision_area_min [ 0 0 0 ] "
            ".emmision_area_max [ 0 0 0 ] .particles { .lifetime [ 5 5 ] .start_speed [ 1 1 ] .direction [ 0 1 0 ] "
            ".dir_rand_x [ 0 0 ] .dir_rand_y [ 0 0 ] .dir_rand_z [ 0 0 ] .size " +
            c1 + " .color { .values [ [ [ 1 1 1 ] [ 1 1 1 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] " +
            "[ [ 0 0 0 ] [ 0 0 0 ] ] ] .enabled [ 0 0 0 ] } .alpha " + c1 + " .acceleration " + c0 +
            " .rotation_speed " + c0 + " } } .max_particles 20 .gravity 0 .sorting_type 0 .material 'Spark' }");
    const std::string flare =
        WriteDoc("flare.vis", "{ .Type 'visLENSFLARE' .Materials { .Glow { .ShaderType @\"" + mShader +
                                  "\" } } .flares [ { .pos 0 .size 0.25 .color [ 1 0.5 0 1 ] .texture_index 0 } ] "
                                  ".size [ 1 1 1 ] .texture_columns 4 .texture_rows 2 }");
    gfxScnObj root = Object("{ .Type 'Object' .Properties { .Position [ 1 0 0 ] } .Visuals { .body " + Ref(mQuad) +
                            " .plate " + Ref(mWide) +
                            " } .Childs { .kid { .Type 'Object' .Properties { .Position [ 0 2 0 ] } } "
                            ".sparks { .Type 'Object' .Visuals { .ps " +
                            Ref(ps) + " } } .glow { .Type 'Object' .Visuals { .f " + Ref(flare) + " } } } }");
    ASSERT_TRUE(root.IsOk());
    CHierarchyNode* at = root.Get()->GetNode();
    gfxScnCam cam(mWorld->CreateCamera(THStr("cam"), res::CResLock(), at, false));
    ASSERT_TRUE(cam.IsOk());
    cam.Get()->SetProjectionFOV(1.f, 1.5f, 0.5f, 80.f, true);
    gfxScnFrame lights[3];
    const char* names[] = {"sun", "spot", "bulb"};
    const ELightType kinds[] = {eLightType_Directional, eLightType_Spot, eLightType_Point};
    for (int i = 0; i < 3; ++i) {
        CScnLight* light = mWorld->CreateLight(THStr(names[i]), res::CResLock(), at, false);
        ASSERT_NE(light, nullptr);
        lights[i] = gfxScnFrame(light);
        light->SetLightType(kinds[i]);
        light->SetDiffuse(gal::TColor(0.5f, 0.25f, 1.f, 1.f));
    }
    gfxScnFrame mirror(mWorld->CreateReflector(THStr("mirror"), res::CResLock(), at, false));
    ASSERT_TRUE(mirror.IsOk());

    vynBindedObj top;
    top._init(dtl::TypeId<CScnFrame>(), root.Get(), root.Get(), root.Get());
    std::vector<std::string> lines;
    mSeen.insert(root.Get());
    Walk(top, "obj", lines, 0);

    std::vector<std::string> golden;
    std::ifstream in(QOR_SOURCE_DIR "/engine/tests/gfx/scene_walk.golden.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') golden.push_back(line);
    ASSERT_FALSE(golden.empty()) << "the golden table beside the test";
    EXPECT_EQ(lines, golden) << [&] {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }();
}

} // namespace scene_walk_test
} // namespace
