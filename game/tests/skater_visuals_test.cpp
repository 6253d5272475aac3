// A skater's levels built as scene objects on a headless graphics root.
#include <gtest/gtest.h>

#include <string>

#include "../../engine/tests/gfx/ObjectFixture.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/SkaterVisuals.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gfx/api/gfxWorld.h"
#include "gui/game/Settings.h"

namespace skater_visuals_test {

namespace {

using qor::gfxScnObj;
using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

class CTestSkater : public qor::CHumanEntity {
public:
    HStrNS GetType() const override { return HStrNS("CPlayer"); }
};

// Makes a 1 x 1 texture per entry and remembers the names it was given.
class CSolidCustomizer : public qor::ITextureCustomizer {
public:
    explicit CSolidCustomizer(qor::gal::CRenderManager* render) : mRender(render) {}
    qor::galTexture GeneratePlayerTexture(const qor::res::CResLock&, unsigned team, unsigned skin,
                                          const char* name) override
    {
        mNames.push_back(std::string(name) + "/" + std::to_string(team) + "/" + std::to_string(skin));
        qor::gal::CTextureBase* t =
            mRender->CreateTexture(HStrNS(name),
                                   qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&),
                                                             &qor::gal::CRenderManager::LoadColoredTexture>(),
                                   qor::dtl::any(std::uint32_t(0xFF0000FFu)), true);
        mMade.emplace_back(t);
        return mMade.back();
    }
    qor::gal::CRenderManager* mRender;
    std::vector<std::string> mNames;
    std::vector<qor::galTexture> mMade;
};

class SkaterVisualsTest : public qortest::CObjectTest {
protected:
    void SetUp() override
    {
        CObjectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The skater shader: a "lod" parameter the levels write.
        std::string shader = qortest::ObjShaderDoc();
        shader.replace(shader.find(".Mode"), 5, ".lod");
        shader.replace(shader.find(".Constants { "), 13, ".Constants { .diffuse [ Texture2D 1 ] ");
        const std::string lodShader = WriteDoc("skater.shd", shader);
        const std::string visual =
            WriteDoc("skater.vis",
                     "{ .Mesh " + Ref(mQuadMesh) + " .Materials { .Skin { .ShaderType " + Ref(lodShader) + " } } }");
        // A body with a stick below it: both objects' materials are written.
        mLevel = WriteDoc("skater.obj", "{ .Type 'Object' .Visuals { .body " + Ref(visual) +
                                            " } .Childs { .stick { .Type 'Object' .Visuals { .stick " + Ref(visual) +
                                            " } } } }");
        mScene = qor::gfxWorld(mWorld).CreateScene(HStrNS("rink"));
        ASSERT_TRUE(mScene.IsOk());
    }
    void TearDown() override
    {
        mScene.Reset(); // the objects go with the scene, before the root
        CObjectTest::TearDown();
    }

    // The "lod" value of the first material of the object's first visual
    // (-1: none).
    static long LODValue(const gfxScnObj& o)
    {
        qor::gfxMaterial m = o.GetVisual(0).GetMaterial(0);
        const unsigned i = m.Find(qor::CPropDef(HStrNS("lod"), qor::PropTypeOf<std::uint32_t>()));
        const std::uint32_t* v =
            m.IsOk() && i != qor::gfxMaterial::kInvalid ? m.Get()->GetParam<std::uint32_t>(i) : nullptr;
        return v ? static_cast<long>(*v) : -1;
    }

    // A customiser entry putting texture number n on the "body" visual's
    // "Skin" material.
    static qor::TCharacterTexture BodySkin(std::uint32_t n = 0)
    {
        qor::TCharacterTexture t;
        t.mVisual = HStrNS("body");
        t.mMaterial = HStrNS("Skin");
        t.mTexture = n;
        return t;
    }

    qor::TCharacterDesc Desc(const char* name, unsigned levels) const
    {
        qor::TCharacterDesc d;
        std::snprintf(d.mName, sizeof d.mName, "%s", name);
        for (unsigned i = 0; i < levels; ++i) {
            qor::TCharacterLOD lod;
            lod.mBinary = qor::resFileId(mLevel.c_str());
            (void)d.mLODs.push_back(lod);
        }
        return d;
    }

    static qor::galTexture Diffuse(const gfxScnObj& o)
    {
        const qor::gfxMaterial m = o.GetVisual(0).GetMaterial(0);
        return m.GetTexture(m.FindTexture(HStrNS("diffuse")));
    }

    std::string mLevel;
    qor::gfxScene mScene;
};

TEST_F(SkaterVisualsTest, LevelsAreNamedObjectsOfCharactersWithTheirLODWritten)
{
    CTestSkater skater;
    skater.SetVisible(true);
    qor::CSkaterVisuals visuals(mScene, qor::gfxManager(mManager));
    ASSERT_TRUE(visuals.LoadVisuals(skater, Desc("Player", 5), nullptr, 0, 0));
    ASSERT_EQ(visuals.GetLODCount(), 5u);
    EXPECT_EQ(skater.GetLODCount(), 5u);
    EXPECT_EQ(skater.mCurrentLOD, 0u);

    const qor::gfxScnGrp group = mScene.FindGroup(HStrNS("Characters"));
    ASSERT_TRUE(group.IsOk());
    EXPECT_EQ(mScene.GetGroupCount(), 1u);
    const long expected[] = {0, 1, 2, 3, 3};
    for (unsigned i = 0; i < 5; ++i) {
        const gfxScnObj o = visuals.GetObject(i);
        EXPECT_EQ(std::string(o.GetName().c_str()), "Player-LOD" + std::to_string(i));
        EXPECT_EQ(o.GetParentGroup().Get(), group.Get());
        EXPECT_EQ(LODValue(o), expected[i]) << i;
        // The child object's materials too.
        const qor::gfxScnFrame child = o.GetFrame().FindChild(qor::gfx::eFrameType_Object);
        ASSERT_TRUE(child.IsOk());
        EXPECT_EQ(LODValue(gfxScnObj(static_cast<qor::gfx::CScnObj*>(child.Get()))), expected[i]) << i;
        EXPECT_EQ(o.IsEnabled(), i == 0) << i;
    }

    // A second skater finds the group and adds to it; a long name is cut.
    CTestSkater other;
    qor::CSkaterVisuals more(mScene, qor::gfxManager(mManager));
    ASSERT_TRUE(more.LoadVisuals(other, Desc("GoalkeeperXY", 1), nullptr, 0, 0));
    EXPECT_EQ(mScene.GetGroupCount(), 1u);
    EXPECT_EQ(std::string(more.GetObject(0).GetName().c_str()), "GoalkeeperXY-LO");

    // Level switching reaches the real objects.
    skater.SetCurrentLOD(7);
    EXPECT_FALSE(visuals.GetObject(0).IsEnabled());
    EXPECT_TRUE(visuals.GetObject(4).IsEnabled());
}

TEST_F(SkaterVisualsTest, NothingIsPutWhereTheVisualMaterialOrTextureIsMissing)
{
    CTestSkater skater;
    qor::CSkaterVisuals visuals(mScene, qor::gfxManager(mManager));
    ASSERT_TRUE(visuals.LoadVisuals(skater, Desc("Player", 1), nullptr, 0, 0));
    const gfxScnObj o = visuals.GetObject(0);
    EXPECT_EQ(qor::AssignTextureToObject(o, HStrNS("body"), HStrNS("Skin"), qor::galTexture()), 0u);
    // Level 1 was never built: nothing, no crash.
    visuals.AssignTextureToVisual(1, HStrNS("body"), HStrNS("Skin"), qor::galTexture());
    EXPECT_FALSE(visuals.GetObject(1).IsOk());
}

TEST_F(SkaterVisualsTest, GeneratedTexturesGoOnTheNamedMaterialsOfEveryObject)
{
    // Two textures to generate; level 0 puts texture 1 on "body"/"Skin",
    // level 1 names a texture beyond the list and a visual it lacks.
    qortest::CSceneDoc textures("[ { .kind a } { .kind b } ]");
    qor::TCharacterDesc d = Desc("Player", 2);
    d.mTextures = textures.Root();
    qor::TCharacterTexture body = BodySkin(1);
    (void)d.mLODs[0].mCustomizer.push_back(body);
    qor::TCharacterTexture beyond = body;
    beyond.mTexture = 2;
    (void)d.mLODs[1].mCustomizer.push_back(beyond);
    qor::TCharacterTexture absent = body;
    absent.mVisual = HStrNS("helmet");
    (void)d.mLODs[1].mCustomizer.push_back(absent);

    CSolidCustomizer customizer(mRender->GetRenderManager());
    {
        CTestSkater skater;
        qor::CSkaterVisuals visuals(mScene, qor::gfxManager(mManager));
        ASSERT_TRUE(visuals.LoadVisuals(skater, d, &customizer, 3, 1));
        EXPECT_EQ(customizer.mNames, (std::vector<std::string>{"CPlayer-LOD0/3/1", "CPlayer-LOD1/3/1"}));
        const gfxScnObj level0 = visuals.GetObject(0);
        ASSERT_FALSE(customizer.mMade[1].IsEmpty());
        EXPECT_EQ(Diffuse(level0).Get(), customizer.mMade[1].Get());
        // The stick object below has a "body"-less visual: left alone.
        const qor::gfxScnFrame child = level0.GetFrame().FindChild(qor::gfx::eFrameType_Object);
        EXPECT_TRUE(Diffuse(gfxScnObj(static_cast<qor::gfx::CScnObj*>(child.Get()))).IsEmpty());
        EXPECT_TRUE(Diffuse(visuals.GetObject(1)).IsEmpty());
    }
    customizer.mMade.clear();
}

TEST_F(SkaterVisualsTest, ALevelWhoseObjectCannotBeMadeStopsTheLoad)
{
    CTestSkater skater;
    qor::CSkaterVisuals visuals(mScene, qor::gfxManager(mManager));
    qor::TCharacterDesc d = Desc("Player", 2);
    d.mLODs[1].mBinary = qor::resFileId((mFolder + "missing.obj").c_str());
    EXPECT_FALSE(visuals.LoadVisuals(skater, d, nullptr, 0, 0));
    EXPECT_EQ(visuals.GetLODCount(), 1u);
    EXPECT_EQ(skater.GetLODCount(), 1u);
}

// The defenders' jerseys are made once and shared: every defender's levels
// take the one list, and an entry whose number lies beyond it (a document
// asking for a texture nobody made) is skipped rather than read past it.
TEST_F(SkaterVisualsTest, SharedJerseysGoOnEveryDefenderAndNumbersBeyondTheListAreSkipped)
{
    qortest::CSceneDoc textures("[ { .kind jersey } ]");
    qor::TCharacterDesc d = Desc("Defender", 2);
    d.mTextures = textures.Root();
    qor::TCharacterTexture body = BodySkin();
    (void)d.mLODs[0].mCustomizer.push_back(body);
    for (std::uint32_t beyond : {1u, 7u, 0xFFFFFFFFu}) {
        qor::TCharacterTexture far = body;
        far.mTexture = beyond;
        (void)d.mLODs[1].mCustomizer.push_back(far);
    }

    CSolidCustomizer customizer(mRender->GetRenderManager());
    {
        const qor::dtl::svector<qor::galTexture> jerseys = qor::GenerateJerseys(d, "CDefender", &customizer, 4, 0);
        ASSERT_EQ(jerseys.size(), 1u);
        EXPECT_EQ(customizer.mNames, (std::vector<std::string>{"CDefender-LOD0/4/0"}));
        CTestSkater first, second;
        qor::CSkaterVisuals a(mScene, qor::gfxManager(mManager)), b(mScene, qor::gfxManager(mManager));
        ASSERT_TRUE(a.LoadVisuals(first, d, nullptr, 4, 0));
        ASSERT_TRUE(b.LoadVisuals(second, d, nullptr, 4, 0));
        EXPECT_EQ(a.AssignJerseys(d, jerseys), 3u);
        EXPECT_EQ(b.AssignJerseys(d, jerseys), 3u);
        EXPECT_EQ(Diffuse(a.GetObject(0)).Get(), jerseys[0].Get());
        EXPECT_EQ(Diffuse(b.GetObject(0)).Get(), jerseys[0].Get()) << "one texture for every defender";
        EXPECT_TRUE(Diffuse(a.GetObject(1)).IsEmpty());
        // No jerseys made: every entry is beyond the list.
        EXPECT_EQ(a.AssignJerseys(d, qor::dtl::svector<qor::galTexture>()), 4u);
        EXPECT_TRUE(qor::GenerateJerseys(d, "CDefender", nullptr, 4, 0).empty());
    }
    customizer.mMade.clear();
}

// A skater dressed from its bundle wears one figure, its only level: the
// jerseys go on that object for the level-0 entries, and the entries of the
// levels it lacks are still checked against the list made; an undressed
// skater gets nothing put but the same check.
TEST_F(SkaterVisualsTest, JerseysGoOnAFiguresOneLevelAndEveryEntryIsChecked)
{
    qortest::CSceneDoc textures("[ { .kind jersey } ]");
    qor::TCharacterDesc d = Desc("Defender", 3);
    d.mTextures = textures.Root();
    qor::TCharacterTexture body = BodySkin();
    for (unsigned level = 0; level < 3; ++level) (void)d.mLODs[level].mCustomizer.push_back(body);
    qor::TCharacterTexture far = body;
    far.mTexture = 5;
    (void)d.mLODs[2].mCustomizer.push_back(far);

    CSolidCustomizer customizer(mRender->GetRenderManager());
    {
        CTestSkater skater;
        qor::CSkaterVisuals figure(mScene, qor::gfxManager(mManager));
        ASSERT_TRUE(figure.LoadVisuals(skater, Desc("Defender0", 1), nullptr, 0, 0));
        const gfxScnObj level = figure.GetObject(0);
        const qor::dtl::svector<qor::galTexture> jerseys = qor::GenerateJerseys(d, "CDefender", &customizer, 2, 0);
        ASSERT_EQ(jerseys.size(), 1u);

        EXPECT_EQ(qor::AssignJerseysToLevels(d, jerseys, &level, 0), 1u) << "undressed: checked only";
        EXPECT_TRUE(Diffuse(level).IsEmpty());
        EXPECT_EQ(qor::AssignJerseysToLevels(d, jerseys, &level, 1), 1u);
        EXPECT_EQ(Diffuse(level).Get(), jerseys[0].Get());
        // Nothing made (a document without "textures"): every entry reported.
        EXPECT_EQ(qor::AssignJerseysToLevels(d, qor::dtl::svector<qor::galTexture>(), &level, 1), 4u);
    }
    customizer.mMade.clear();
}

// The "lod" parameter is a named parameter of the runtime that registered
// it: after the runtime ends and starts again (other names registered
// first this time), the levels still get their values written.
TEST_F(SkaterVisualsTest, LevelValuesAreWrittenAcrossTwoRuntimeStarts)
{
    for (int start = 0; start < 2; ++start) {
        if (start == 1) {
            TearDown();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
            for (const char* name : {"glue_pad_a", "glue_pad_b", "glue_pad_c"})
                (void)qor::CPropDef(HStrNS(name), qor::PropTypeOf<float>());
        }
        CTestSkater skater;
        qor::CSkaterVisuals visuals(mScene, qor::gfxManager(mManager));
        ASSERT_TRUE(visuals.LoadVisuals(skater, Desc("Player", 3), nullptr, 0, 0)) << start;
        EXPECT_EQ(LODValue(visuals.GetObject(2)), 2) << start;
        EXPECT_EQ(qor::WriteMaterialLOD(visuals.GetObject(1), 3), 2u) << start << ": the body and its stick";
        EXPECT_EQ(LODValue(visuals.GetObject(1)), 3) << start;
    }
}

TEST(SkaterTeam, SelectedTeamComesFromTheWritableSettings)
{
    EXPECT_EQ(qor::SelectedTeam(nullptr), 0u);
    struct {
        int stored;
        unsigned team;
    } const cases[] = {{0, 0u}, {3, 3u}, {-1, qor::kNoTeam}};
    for (const auto& c : cases) {
        qor::gui::CSettings settings(HStrNS("Option"));
        settings.SetInt(HStrNS("selected_team"), c.stored);
        EXPECT_EQ(qor::SelectedTeam(&settings), c.team) << c.stored;
    }
    // Not written yet: the first team.
    qor::gui::CSettings empty(HStrNS("Option"));
    EXPECT_EQ(qor::SelectedTeam(&empty), 0u);
}

} // namespace

} // namespace skater_visuals_test
