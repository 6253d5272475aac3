// The GUI: named layers in drawing order, objects on layers, the frame
// render, the handles on empty objects, and the debug-draw object and sprite
// batch as the GUI builds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GfxRootFixture.h"
#include "VynScope.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/renderservices/CDefaultRenderService.h"
#include "gfx/renderservices/CNorrupRenderService.h"
#include "gfx/api/TRenderData.h"
#include "numeric/vector.h"
#include "vyn/GuiDebug.h"
#include "vyn/mem/memory.h"

namespace {
namespace gui_test {

using qor::gfxGui;
using qor::gfxGuiLayer;
using qor::gfxGuiObj;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Writes its name to a shared log when drawn and answers a set result.
class CRecObj : public qor::gfx::CGuiObj {
public:
    // The log is borrowed, not owned, so it has to be alive whenever the object is drawn.
    CRecObj(const char* name, std::vector<std::string>* log, bool result = true)
        : CGuiObj(HStr(name), ePostProcess), mLog(log), mResult(result)
    {}
    bool Render(qor::gal::CRenderTargetBase* target) override
    {
        mTarget = target;
        // The name is logged before the result is returned, so an object set to fail still shows
        // that it was reached.
        mLog->push_back(GetName().c_str());
        return mResult;
    }
    std::vector<std::string>* mLog;
    bool mResult;
    qor::gal::CRenderTargetBase* mTarget = nullptr;
};

// Holds a GUI on a minimal root. Tests add recording objects to layers and read back the order in
// which they drew. The log is a member, so it is still there when TearDown releases the GUI along
// with any layers and objects left on it.
class GuiTest : public qortest::CVynTest {
protected:
    void SetUp() override
    {
        CVynTest::SetUp();
        // A bare root: the GUI only needs one to exist (no render interface,
        // so objects are handed a null target).
        mRoot = qor::vyn::mem::New<qor::gfx::CAPI>();
        // The root is kept as a raw pointer, so this reference is counted by hand and paired with
        // the Release in TearDown.
        mRoot->AddRef();
        mGuiObject = qor::vyn::mem::New<qor::gfx::CGui>();
        ASSERT_TRUE(mGuiObject->Init(mRoot));
        // From here the handle keeps the GUI alive; mGuiObject is only for comparing addresses and
        // must not be used once the handle has let go.
        mGui = gfxGui(mGuiObject);
    }
    void TearDown() override
    {
        // The GUI goes before the root it was initialised with. A test may already have emptied
        // this handle, as NothingOutlivesWhatItPointsAt does.
        mGui.Reset();
        mRoot->Release();
        CVynTest::TearDown();
    }

    gfxGuiObj Obj(const char* name, bool result = true)
    {
        return gfxGuiObj(qor::vyn::mem::New<CRecObj>(name, &mLog, result));
    }
    // Joins the layer names from index 0 upwards, which is from the bottom of the picture to the
    // top, so one short string states the whole order.
    std::string LayerOrder() const
    {
        std::string order;
        for (std::uint32_t i = 0; i < mGui.GetNumLayers(); ++i) order += mGui.GetLayerByIdx(i).GetName().c_str();
        return order;
    }
    static std::string ObjOrder(const gfxGuiLayer& layer)
    {
        std::string order;
        for (std::uint32_t i = 0; i < layer.GetNumObject(); ++i) order += layer.GetObjectByIdx(i).GetName().c_str();
        return order;
    }
    // Empties the log as it reads it, so each call reports only what was drawn since the previous
    // call.
    std::string Drawn()
    {
        std::string order;
        for (const std::string& s : mLog) order += s;
        mLog.clear();
        return order;
    }

    qor::gfx::CAPI* mRoot = nullptr;
    qor::gfx::CGui* mGuiObject = nullptr;
    gfxGui mGui;
    std::vector<std::string> mLog;
};

// The flag decides only what happens when the name is taken: false gives an empty handle, true
// gives back the existing layer and adds none, which is why the count stays at 1.
TEST_F(GuiTest, LayerNamesAreUniqueAndReuseIsChosenByTheFlag)
{
    const gfxGuiLayer hud = mGui.CreateLayer(HStr("HUD"), false);
    ASSERT_TRUE(hud.IsOk());
    EXPECT_EQ(hud.GetGui(), mGui);
    EXPECT_FALSE(mGui.CreateLayer(HStr("HUD"), false).IsOk()) << "an existing name is refused without reuse";
    EXPECT_EQ(mGui.CreateLayer(HStr("hud"), true), hud) << "names compare without letter case";
    EXPECT_EQ(mGui.GetNumLayers(), 1u);
    EXPECT_EQ(mGui.FindLayer(HStr("HUD")), hud);
    EXPECT_FALSE(mGui.FindLayer(HStr("Other")).IsOk());
    EXPECT_FALSE(mGui.GetLayerByIdx(1).IsOk());
    EXPECT_EQ(mGui.GetAPI().Get(), mRoot);

    qor::gfx::CGui orphan;
    EXPECT_FALSE(orphan.Init(nullptr)) << "a GUI needs its graphics root";
    EXPECT_EQ(orphan.GetAPI(), nullptr);
}

// Up means towards the end of the list, so drawn later and on top. The steps build on each other,
// and each expected string is the state the next step starts from.
TEST_F(GuiTest, LayerReordering)
{
    gfxGuiLayer a = mGui.CreateLayer(HStr("A"), false);
    gfxGuiLayer b = mGui.CreateLayer(HStr("B"), false);
    gfxGuiLayer c = mGui.CreateLayer(HStr("C"), false);
    ASSERT_EQ(LayerOrder(), "ABC") << "each new layer goes on top";

    // A single step swaps neighbours: A trades places with B, and C stays on top.
    EXPECT_TRUE(mGui.MoveUp(a));
    EXPECT_EQ(LayerOrder(), "BAC");
    EXPECT_TRUE(mGui.MoveDown(c));
    EXPECT_EQ(LayerOrder(), "BCA");
    // Already at the requested end: true, no change.
    EXPECT_TRUE(mGui.SendToTop(a));
    EXPECT_TRUE(mGui.MoveUp(a));
    EXPECT_TRUE(mGui.MoveDown(b));
    EXPECT_TRUE(mGui.SendToBack(b));
    EXPECT_EQ(LayerOrder(), "BCA");
    EXPECT_TRUE(mGui.SendToBack(a));
    EXPECT_EQ(LayerOrder(), "ABC");
    // The layer's own methods act through the GUI it belongs to, and must give the same result as
    // the calls on the GUI.
    EXPECT_TRUE(a.SendThisToTop());
    EXPECT_EQ(LayerOrder(), "BCA");
    EXPECT_TRUE(a.MoveThisDown());
    EXPECT_EQ(LayerOrder(), "BAC");

    // A layer that is not in the list changes nothing.
    EXPECT_TRUE(mGui.RemoveLayer(c));
    // The handle c still keeps the layer alive after removal, so the second call gets a valid
    // layer that is simply no longer on the list.
    EXPECT_FALSE(mGui.RemoveLayer(c));
    EXPECT_EQ(c.GetGui(), mGui) << "a removed layer keeps its GUI";
    EXPECT_FALSE(mGui.SendToTop(c));
    EXPECT_FALSE(mGui.SendToBack(c));
    EXPECT_FALSE(mGui.MoveUp(c));
    EXPECT_FALSE(mGui.MoveDown(c));
    EXPECT_EQ(LayerOrder(), "BA");

    EXPECT_TRUE(mGui.RemoveAllLayers());
    EXPECT_EQ(mGui.GetNumLayers(), 0u);
    EXPECT_FALSE(mGui.MoveUp(a)) << "an empty list";
}

TEST_F(GuiTest, RenderDrawsEnabledObjectsInLayerOrderAndCombinesResults)
{
    EXPECT_TRUE(mGui.Render()) << "no layers";
    gfxGuiLayer bottom = mGui.CreateLayer(HStr("Bottom"), false);
    gfxGuiLayer top = mGui.CreateLayer(HStr("Top"), false);
    EXPECT_TRUE(mGui.Render()) << "layers without objects";

    // This object would report failure if it were drawn, so once it is disabled a true result
    // shows that it was skipped and not just left out of the log.
    gfxGuiObj off = Obj("off", false);
    // Objects are added to the two layers in mixed order, so the drawn string can match only if
    // layer order comes first and the order of adding counts just within a layer.
    EXPECT_TRUE(top.AddObj(Obj("t1")));
    EXPECT_TRUE(bottom.AddObj(Obj("b1")));
    EXPECT_TRUE(bottom.AddObj(off));
    EXPECT_TRUE(bottom.AddObj(Obj("b2")));
    EXPECT_TRUE(top.AddObj(Obj("t2")));
    off.Enable(false);
    EXPECT_TRUE(mGui.Render()) << "a disabled object neither draws nor counts";
    EXPECT_EQ(Drawn(), "b1b2t1t2");

    // A failing object fails its layer and the frame, and everything after it
    // still draws.
    EXPECT_TRUE(bottom.AddObj(Obj("bad", false)));
    // The bottom layer now holds b1, off, b2, bad. One step down swaps bad with b2, which puts a
    // working object after the failing one.
    EXPECT_TRUE(bottom.MoveDown(bottom.FindObject(HStr("bad"))));
    EXPECT_FALSE(mGui.Render());
    EXPECT_EQ(Drawn(), "b1badb2t1t2");
    // Rendering one layer reports that layer's result alone, so the failure below does not affect
    // it.
    EXPECT_TRUE(mGui.RenderLayerByIdx(1));
    EXPECT_EQ(Drawn(), "t1t2");
    EXPECT_FALSE(mGui.RenderLayerByIdx(0));
    EXPECT_EQ(Drawn(), "b1badb2");
    EXPECT_TRUE(mGui.RenderLayerByIdx(2)) << "one past the last layer draws nothing";
    EXPECT_EQ(Drawn(), "");

    EXPECT_TRUE(mGui.SendToBack(top));
    EXPECT_FALSE(mGui.Render());
    EXPECT_EQ(Drawn(), "t1t2b1badb2");
}

// AddObj returns true only when the object was on no layer before. False does not always mean that
// nothing happened: adding to a second layer still moves the object there, so callers must check
// GetLayer to learn where it is.
TEST_F(GuiTest, AnObjectSitsOnOneLayer)
{
    gfxGuiLayer l1 = mGui.CreateLayer(HStr("L1"), false);
    gfxGuiLayer l2 = mGui.CreateLayer(HStr("L2"), false);
    gfxGuiObj x = Obj("x");
    EXPECT_FALSE(x.GetLayer().IsOk());
    EXPECT_TRUE(l1.AddObj(x));
    EXPECT_EQ(x.GetLayer(), l1);
    EXPECT_EQ(x.GetGui(), mGui);

    EXPECT_FALSE(l1.AddObj(x)) << "already on this layer";
    EXPECT_EQ(l1.GetNumObject(), 1u) << "and not added twice";
    EXPECT_FALSE(l2.AddObj(x)) << "it was on another layer";
    EXPECT_EQ(x.GetLayer(), l2);
    EXPECT_EQ(l1.GetNumObject(), 0u);
    // Removing through the wrong layer must not clear the object's link to the layer it is really
    // on.
    EXPECT_FALSE(l1.RemoveObj(x)) << "not on L1";
    EXPECT_EQ(x.GetLayer(), l2);
    EXPECT_TRUE(mGui.Render());
    EXPECT_EQ(Drawn(), "x") << "drawn once, by L2";

    EXPECT_TRUE(l2.RemoveObj(x));
    EXPECT_FALSE(x.GetLayer().IsOk());
    // Off its layer a plain object has no GUI either, although the GUI itself is still alive.
    EXPECT_FALSE(x.GetGui().IsOk());
    EXPECT_FALSE(l2.RemoveObj(x));
}

TEST_F(GuiTest, ObjectReorderingKeepsTheLayer)
{
    gfxGuiLayer layer = mGui.CreateLayer(HStr("L"), false);
    gfxGuiObj a = Obj("a"), b = Obj("b"), c = Obj("c");
    for (const gfxGuiObj& o : {a, b, c}) ASSERT_TRUE(layer.AddObj(o));

    // The handle's reordering methods are const and share one signature, so a table of member
    // pointers can drive all four.
    struct TStep {
        bool (gfxGuiLayer::*op)(const gfxGuiObj&) const;
        gfxGuiObj* obj;
        const char* order;
    };
    // The rows run in sequence from "abc": a up gives bac, c down gives bca, b to the top gives
    // cab, a to the back gives acb. The last four ask for a place the object already has, and must
    // return true without changing the order.
    const TStep steps[] = {
        {&gfxGuiLayer::MoveUp, &a, "bac"},     {&gfxGuiLayer::MoveDown, &c, "bca"},
        {&gfxGuiLayer::SendToTop, &b, "cab"},  {&gfxGuiLayer::SendToBack, &a, "acb"},
        {&gfxGuiLayer::SendToBack, &a, "acb"}, {&gfxGuiLayer::SendToTop, &b, "acb"},
        {&gfxGuiLayer::MoveUp, &b, "acb"},     {&gfxGuiLayer::MoveDown, &a, "acb"},
    };
    for (const TStep& step : steps) {
        EXPECT_TRUE((layer.*step.op)(*step.obj)) << step.order;
        EXPECT_EQ(ObjOrder(layer), step.order);
        // Reordering must keep the object's link to its layer, which could be lost if a move were
        // done as a removal and an insertion.
        EXPECT_EQ(step.obj->GetLayer(), layer) << step.order;
    }

    gfxGuiObj stranger = Obj("s");
    // An object that was never added is refused by each operation, and the order stays as it was.
    for (auto op : {&gfxGuiLayer::MoveUp, &gfxGuiLayer::MoveDown, &gfxGuiLayer::SendToTop, &gfxGuiLayer::SendToBack})
        EXPECT_FALSE((layer.*op)(stranger));
    EXPECT_EQ(ObjOrder(layer), "acb");
    EXPECT_TRUE(layer.RemoveObj(c));
    EXPECT_EQ(ObjOrder(layer), "ab");
}

// Objects know their layer and layers know their GUI, but these links do not keep the owner alive.
// Each owner therefore has to clear them when it lets go or dies, or a handle that lives longer
// would follow a dangling pointer.
TEST_F(GuiTest, NothingOutlivesWhatItPointsAt)
{
    gfxGuiLayer layer = mGui.CreateLayer(HStr("L"), false);
    gfxGuiObj kept = Obj("kept");
    ASSERT_TRUE(layer.AddObj(kept));
    layer.RemoveAllObjs();
    EXPECT_FALSE(kept.GetLayer().IsOk()) << "emptying the layer lets go of the object";

    ASSERT_TRUE(layer.AddObj(kept));
    // The GUI's list holds a reference too, so the layer has to leave the list before dropping the
    // handle can destroy it.
    EXPECT_TRUE(mGui.RemoveLayer(layer));
    layer.Reset(); // the last reference: the layer dies
    EXPECT_FALSE(kept.GetLayer().IsOk());

    gfxGuiLayer orphan = mGui.CreateLayer(HStr("Orphan"), false);
    // The orphan handle keeps its layer alive past the GUI, so the layer must have forgotten the
    // GUI by the time it is asked to move.
    mGui.Reset(); // the last reference: the GUI dies with a layer on its list
    EXPECT_FALSE(orphan.GetGui().IsOk());
    EXPECT_FALSE(orphan.SendThisToTop());
}

// Each call on an empty handle must return false, zero or another empty handle instead of
// following a null pointer. The middle part turns it round and passes an empty object to a real
// layer.
TEST_F(GuiTest, EmptyHandlesAnswerNothing)
{
    const gfxGui gui;
    gfxGuiLayer layer;
    const gfxGuiObj obj;
    EXPECT_FALSE(gui.GetAPI().IsOk());
    EXPECT_EQ(gui.GetNumLayers(), 0u);
    EXPECT_FALSE(gui.CreateLayer(HStr("A"), true).IsOk());
    EXPECT_FALSE(gui.FindLayer(HStr("A")).IsOk());
    EXPECT_FALSE(gui.GetLayerByIdx(0).IsOk());
    EXPECT_FALSE(gui.RemoveLayer(layer));
    EXPECT_FALSE(gui.RemoveAllLayers());
    EXPECT_FALSE(gui.SendToTop(layer));
    EXPECT_FALSE(gui.Render());
    EXPECT_FALSE(gui.RenderLayerByIdx(0));
    EXPECT_FALSE(gui.CreateDebugObj(HStr("D")).IsOk());
    EXPECT_FALSE(gui.CreateSpriteBatchObj(HStr("S")).IsOk());

    EXPECT_FALSE(layer.GetGui().IsOk());
    EXPECT_EQ(layer.GetNumObject(), 0u);
    EXPECT_FALSE(layer.AddObj(Obj("x")));
    EXPECT_FALSE(layer.GetObjectByIdx(0).IsOk());
    EXPECT_FALSE(layer.MoveThisUp());

    const gfxGuiLayer real = mGui.CreateLayer(HStr("L"), false);
    EXPECT_FALSE(real.AddObj(obj));
    EXPECT_FALSE(real.RemoveObj(obj));
    EXPECT_FALSE(real.SendToTop(obj));
    EXPECT_FALSE(real.MoveUp(obj));
    EXPECT_FALSE(real.GetObjectByIdx(0).IsOk());

    EXPECT_FALSE(obj.IsEnabled());
    // There is no result to check here; the call only has to return without touching an object.
    obj.Enable(true);
    EXPECT_TRUE(obj.GetName() == HStr());
    EXPECT_FALSE(obj.GetLayer().IsOk());
    EXPECT_FALSE(obj.GetGui().IsOk());
}

TEST_F(GuiTest, DebugObjectRegistersItselfAndKeepsWhatItIsAskedFor)
{
    EXPECT_STREQ(qor::gfx::CGuiObj::TypeName(0), "DebugObj");
    EXPECT_STREQ(qor::gfx::CGuiObj::TypeName(7), "Unknown");

    qor::gfxGuiDebugObj debug = mGui.CreateDebugObj(HStr());
    ASSERT_TRUE(debug.IsOk());
    EXPECT_EQ(debug.Get()->GetType(), 0u);
    // A global slot lets other code find the debug object without a handle, so the object has to
    // enter the slot when built and leave it when destroyed.
    EXPECT_EQ(qor::vyn::dbg::GetFirstGuiDebugObj(), debug.Get()) << "registered at construction";
    EXPECT_FALSE(gfxGuiObj(debug).GetLayer().IsOk()) << "created on no layer";

    // Text set-up fails with 0 when the manager handle is empty, and the text handler must then
    // stay uninitialised.
    EXPECT_EQ(debug.InitText(qor::gfxManager(), 0, qor::GVec4<float>(1.0f, 1.0f, 1.0f, 0.0f), 1u), 0)
        << "no render manager to make glyph pages with";
    EXPECT_FALSE(debug.Get()->GetTextHandler().IsInitialized());
    EXPECT_TRUE(debug.Get()->Render(nullptr)) << "nothing asked for";
    debug.DrawLine(qor::GVec3<float>(0, 0, 0), qor::GVec3<float>(1, 1, 1), qor::GVec4<float>(1, 0, 0, 1));
    EXPECT_TRUE(debug.Get()->HasContent());
    ASSERT_EQ(debug.Get()->GetQueue(qor::gfx::CGuiDebugObj::geomLines3D).size(), 1u);
    EXPECT_EQ(debug.Get()->GetQueue(qor::gfx::CGuiDebugObj::geomLines3D)[0].GetVertexCount(), 2u)
        << "the line is kept for the next render, not dropped";
    EXPECT_TRUE(debug.Get()->Render(nullptr)) << "no target: nothing to draw into";
    // On this handle Reset empties the queued drawing and keeps the object, unlike mGui.Reset,
    // which drops the reference. That is why Get can still be used on the next line.
    debug.Reset();
    EXPECT_FALSE(debug.Get()->HasContent());

    // Assigning an empty handle is what drops the last reference here and destroys the object.
    debug = qor::gfxGuiDebugObj();
    EXPECT_EQ(qor::vyn::dbg::GetFirstGuiDebugObj(), nullptr) << "it leaves the slot when it dies";
}

TEST_F(GuiTest, SpriteBatchModes)
{
    qor::gfxGuiSpriteBatchObj batch = mGui.CreateSpriteBatchObj(HStr("SpriteGui"));
    ASSERT_TRUE(batch.IsOk());
    EXPECT_EQ(batch.Get()->GetType(), 1u);
    // A sprite batch knows its GUI from creation, before it is on any layer, whereas a plain
    // object gets one only through its layer.
    EXPECT_EQ(batch.Get()->GetGui(), mGuiObject);
    batch.SetMode(1, true);
    EXPECT_EQ(batch.Get()->GetBlendMode(), 1u);
    EXPECT_TRUE(batch.Get()->GetModulate());
    // Clear also puts the modes back to blend 0 and no modulation, so a caller has to set them
    // again after each Clear.
    batch.Clear();
    EXPECT_EQ(batch.Get()->GetBlendMode(), 0u);
    EXPECT_FALSE(batch.Get()->GetModulate());

    // The layer and the batch may share a name, because layer names need to be unique only among
    // layers.
    gfxGuiLayer layer = mGui.CreateLayer(HStr("SpriteGui"), false);
    EXPECT_TRUE(layer.AddObj(batch));
    EXPECT_TRUE(mGui.Render()) << "an empty draw list draws";
}

// The graphics root builds the GUI, and layers hand their objects the render
// interface's current target.
using GuiRootTest = qortest::CGfxRootTest;

TEST_F(GuiRootTest, RootOwnsTheGuiAndObjectsGetTheFrameTarget)
{
    qor::gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    gfxGui gui = api.GetGui();
    ASSERT_TRUE(gui.IsOk());
    EXPECT_EQ(gui.GetAPI(), api);
    EXPECT_EQ(gui.GetNumLayers(), 0u);

    std::vector<std::string> log;
    // The raw pointer is kept to read mTarget later; the handle made from it is what keeps the
    // object alive.
    auto* rec = qor::vyn::mem::New<CRecObj>("r", &log);
    const gfxGuiObj obj(rec);
    gfxGuiLayer layer = gui.CreateLayer(HStr("L"), false);
    ASSERT_TRUE(layer.AddObj(obj));
    EXPECT_TRUE(gui.Render());
    // mTarget starts as null, so without this check two null pointers would compare equal and the
    // test would pass with no target handed over.
    ASSERT_NE(mRender->GetRenderTarget(), nullptr);
    EXPECT_EQ(rec->mTarget, mRender->GetRenderTarget());
}

} // namespace gui_test
} // namespace

namespace {
namespace gui_test {

// A renderer that counts its calls and remembers the camera it was handed.
class CRecRenderer : public qor::gfx::CRenderer {
public:
    // The base gets a null pointer, which is enough because Render is overridden and uses only the
    // data passed to it.
    CRecRenderer() : CRenderer(nullptr) {}
    bool Render(const qor::gfx::TRenderData& data) override
    {
        ++mCalls;
        mCamera = data.Camera;
        return true;
    }
    int mCalls = 0;
    qor::gfx::CScnCam* mCamera = nullptr;
};

// The second name selects the class of the new object and is compared without letter case, as
// "norruprender" and "DEFAULT" show. An unknown name gives an empty handle, not a default service.
TEST_F(GuiTest, SceneDrawObjectFactoryKnowsTheServiceTypes)
{
    EXPECT_FALSE(mGui.CreateSceneDrawObj(HStr("Render"), HStr("Fancy")).IsOk()) << "unknown service type";
    EXPECT_FALSE(gfxGui().CreateSceneDrawObj(HStr("Render"), HStr("Default")).IsOk());
    const qor::gfxGuiSceneDrawObj norrup = mGui.CreateSceneDrawObj(HStr("N"), HStr("norruprender"));
    ASSERT_TRUE(norrup.IsOk());
    // The cast checks the concrete class, which the common handle type hides.
    EXPECT_NE(dynamic_cast<qor::gfx::CNorrupRenderService*>(norrup.Get()), nullptr);

    const qor::gfxGuiSceneDrawObj draw = mGui.CreateSceneDrawObj(HStr("Render"), HStr("DEFAULT"));
    ASSERT_TRUE(draw.IsOk());
    EXPECT_NE(dynamic_cast<qor::gfx::CDefaultRenderService*>(draw.Get()), nullptr);
    EXPECT_EQ(draw.Get()->GetType(), 2u);
    EXPECT_FALSE(gfxGuiObj(draw).GetLayer().IsOk());
    EXPECT_TRUE(draw.Render(nullptr)) << "no camera, scene or target: nothing to draw, nothing failed";
    gfxGuiObj(draw).Enable(false);
    // Drawn directly, a disabled object returns false. On a layer it is skipped and does not spoil
    // the frame's result, so the two paths differ.
    EXPECT_FALSE(draw.Render(nullptr)) << "disabled";
}

TEST_F(GuiTest, SceneDrawObjectParametersAndDebugMode)
{
    const qor::gfxGuiSceneDrawObj draw = mGui.CreateSceneDrawObj(HStr("Render"), HStr("Default"));
    ASSERT_TRUE(draw.IsOk());
    EXPECT_EQ(draw.GetParams().GetSize(), 0u);
    // Both calls must return the same table, so that a parameter set through one handle is seen
    // through another.
    EXPECT_EQ(draw.GetParams().GetImp(), draw.GetParams().GetImp()) << "one shared table, not copies";
    EXPECT_TRUE(draw.GetDebugMode() == HStr());
    draw.SetDebugMode(HStr("Wire"));
    EXPECT_TRUE(draw.GetDebugMode() == HStr("Wire"));
    EXPECT_FALSE(draw.GetScene().IsOk());
    EXPECT_FALSE(draw.GetCullCamera().IsOk());

    const qor::gfxGuiSceneDrawObj empty;
    EXPECT_FALSE(empty.Render(nullptr));
    EXPECT_TRUE(empty.GetParams().IsEmpty());
    EXPECT_TRUE(empty.GetDebugMode() == HStr());
    empty.SetCamera(qor::gfxScnCam());
    EXPECT_FALSE(empty.GetRenderCamera().IsOk());
}

TEST_F(GuiRootTest, SceneDrawObjectHoldsSceneAndCameras)
{
    qor::gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    qor::gfxWorld world = api.GetWorld();
    qor::gfxScene scene = world.CreateScene(HStr("Default"));
    qor::gfxScnCam c = world.CreateCamera(HStr("C"));
    qor::gfxScnCam d = world.CreateCamera(HStr("D"));
    ASSERT_TRUE(scene.IsOk() && c.IsOk() && d.IsOk());

    const qor::gfxGuiSceneDrawObj draw = api.GetGui().CreateSceneDrawObj(HStr("Render"), HStr("Default"));
    ASSERT_TRUE(draw.IsOk());
    // SetCamera sets the cull and render cameras together, while SetCullCamera replaces only the
    // first. A separate cull camera must therefore be set after SetCamera, or it is overwritten.
    draw.SetCamera(c);
    EXPECT_EQ(draw.GetCullCamera(), c);
    EXPECT_EQ(draw.GetRenderCamera(), c);
    draw.SetCullCamera(d);
    EXPECT_EQ(draw.GetCullCamera(), d);
    EXPECT_EQ(draw.GetRenderCamera(), c) << "the render camera stays";

    draw.SetScene(scene);
    EXPECT_EQ(draw.GetScene(), scene);
    draw.SetScene(qor::gfxScene());
    EXPECT_FALSE(draw.GetScene().IsOk()) << "an empty handle clears the scene";
    // An empty camera clears both, including the cull camera that was set on its own.
    draw.SetCamera(qor::gfxScnCam());
    EXPECT_FALSE(draw.GetCullCamera().IsOk());
    EXPECT_FALSE(draw.GetRenderCamera().IsOk());

    // On a layer it draws through the renderer of the root's current preset,
    // from its render camera.
    CRecRenderer* rec = qor::vyn::mem::New<CRecRenderer>();
    qor::gfx::CAPI::CRenderPreset preset;
    // The preset takes a counted reference to the renderer, so the raw pointer stays usable for
    // the checks below while the preset exists.
    preset.Renderer = qor::dtl::CRefPtr<qor::gfx::CRenderer>(rec);
    api.Get()->AddPreset(HStr("Recorded"), preset);
    api.Get()->SetCurrentPreset(HStr("Recorded"));
    // Scene and cameras were cleared above and have to be set again before the object has anything
    // to draw.
    draw.SetScene(scene);
    draw.SetCamera(c);
    qor::gfxGuiLayer layer = api.GetGui().CreateLayer(HStr("SceneDraw"), false);
    ASSERT_TRUE(layer.AddObj(draw));
    EXPECT_TRUE(api.GetGui().Render());
    EXPECT_EQ(rec->mCalls, 1);
    EXPECT_EQ(rec->mCamera, c.Get());
    // Selecting an unknown name is not refused at this point; it shows at the next draw, which
    // fails without falling back to the earlier preset, so the call count stays at 1.
    api.Get()->SetCurrentPreset(HStr("Missing"));
    EXPECT_FALSE(draw.Render(mRender->GetRenderTarget())) << "a preset that is not there draws nothing";
    EXPECT_EQ(rec->mCalls, 1);
}

} // namespace gui_test
} // namespace
