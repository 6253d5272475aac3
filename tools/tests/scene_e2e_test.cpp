// A scene group authored as text goes through the data build (qres, qpak)
// into a package, is loaded through the resource manager and becomes a
// group of a scene: its tree, names, transforms, update order and spatial
// registrations are as written, updates move it, and releasing the scene and
// the world leaves no frame behind.
#include <gtest/gtest.h>

#include <string>

#include "ToolRunner.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CResRef.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace tooltest;
using namespace qor;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

const char* const kLevel = R"({
  .Scene {
    .Properties { .Position [ 0 0 -10 ] }
    .Childs {
      .goal { .Type 'Primitive' .Properties { .Position [ 5 0 0 ] .Rotation [ 0 0 1 1 ] .Scale [ 2 1 1 ] }
              .Childs { .net { .Type 'Primitive' .Properties { .Position [ 1 0 0 ] } } } }
      .rig { .Properties { .Position [ 0 1 0 ] }
             .Childs { .Skeleton { .Childs { .hip { .Properties { .Position [ 0 0 1 ] } } } } } }
      .stands { .Type 'Group' .Properties { .Position [ 0 20 0 ] }
                .Childs { .seat { .Type 'Primitive' } } }
    }
  }
})";

class SceneEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.Ok());
        ASSERT_TRUE(vyn::Init(nullptr));
        mOldWorkingFolder = vyn::io::CFileSystem::GetInstance()->GetWorkingFolder();
        EXPECT_TRUE(mManager.Init());
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        ASSERT_NE(mManager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                      ::new (p) res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
    }
    void TearDown() override
    {
        while (mManager.Garbage(-1) != 0) {}
        mManager.Done();
        vyn::io::DestroyPackagerFilesystem(mPackage);
        EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        vyn::End();
    }

    CTemp mTemp;
    res::CResManager mManager;
    vyn::io::IFileSystem* mPackage = nullptr;
    vyn::io::CPath mOldWorkingFolder;
};

std::string gLastNotice;
void RecordNotice(bool*, int, int, unsigned int, const char*, int, const char*, const char* message)
{
    gLastNotice = message ? message : "";
}

} // namespace

TEST_F(SceneEndToEnd, GroupDocumentBecomesAWorldGroupInAScene)
{
    mTemp.Put("src/pak/rink.grp.txt", kLevel);
    mTemp.Put("src/pak/broken.grp.txt", "{ .Scene { .Childs { .cam { .Type 'Camera' } } } }");
    const TRun built =
        RunTool(QOR_CMAKE,
                {"-DQRES=" QOR_QRES, "-DQPAK=" QOR_QPAK, "-DQSYNTH=" QOR_QSYNTH, "-DSOURCE=" + (mTemp / "src"),
                 "-DOUTPUT=" + (mTemp / "out"), "-P", QOR_BUILD_DATA_SCRIPT},
                mTemp);
    ASSERT_EQ(built.mStatus, 0) << built.mOut << built.mErr;
    const std::string header = mTemp / "out/game.pakh";
    mPackage = vyn::io::CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(),
                                                           vyn::io::CFileId(header.c_str()), vyn::io::CPath());
    ASSERT_NE(mPackage, nullptr) << built.mOut;
    vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
    stack->AddFileSystem(mPackage);
    ASSERT_TRUE(stack->Init(mPackage->GetWorkingFolder()));

    res::CResRef doc(res::CResIdQDF<res::CBinRes>(&mManager, resFileId("rink.grp")).Load());
    ASSERT_FALSE(doc.IsEmpty());

    gfx::CWorld* world = vyn::mem::New<gfx::CWorld>();
    gfxWorld worldHandle(world);
    {
        gfxScene scene = worldHandle.CreateScene(HStr("Default"));
        gfxScnGrp rink = scene.CreateGroup(HStr("rink"), doc, true);
        ASSERT_TRUE(rink.IsOk());
        EXPECT_EQ(rink.GetParentScene().Get(), scene.Get());

        // The tree: Root > goal > net, rig (bone) > Skeleton > hip, stands (group) > seat.
        gfxScnFrame root = rink.GetFrame();
        EXPECT_EQ(root.GetBoneName(), HStr("Root"));
        gfxScnFrame goal = rink.FirstFrame();
        EXPECT_EQ(goal.GetName(), HStr("goal"));
        EXPECT_EQ(goal.GetType(), gfx::eFrameType_Dummy);
        gfxScnFrame rig = rink.NextFrame(goal);
        EXPECT_EQ(rig.GetType(), gfx::eFrameType_Frame);
        gfxScnFrame stands = rink.NextFrame(rig);
        EXPECT_EQ(stands.GetType(), gfx::eFrameType_Group);
        EXPECT_FALSE(rink.NextFrame(stands).IsOk());

        // World transforms compose down the tree.
        GVec3<float> p{};
        goal.FindChild(HStr("net"), false).GetPos(p);
        EXPECT_NEAR(p.x, 5, 1e-5f); // 90 degrees about z: +x becomes +y
        EXPECT_NEAR(p.y, 1, 1e-5f);
        EXPECT_NEAR(p.z, -10, 1e-5f);
        GVec3<float> s{};
        goal.GetScale(s);
        EXPECT_EQ(s.x, 2.f);
        rink.FindDummy(HStr("seat"), true).GetFrame().GetPos(p);
        EXPECT_EQ(p.y, 20.f);
        root.FindChild(HStr("hip"), true).GetPos(p);
        EXPECT_EQ(p.y, 1.f);
        EXPECT_EQ(p.z, -9.f);

        // Registered: the group, goal, net, stands and seat; the update list
        // holds the nested group.
        dtl::vector<const gfx::ISpatialFrame*> registered;
        ASSERT_TRUE(scene.Get()->GetSpatialMgr()->Query(nullptr, registered));
        EXPECT_EQ(registered.size(), 5u);
        ASSERT_EQ(rink.Get()->GetUpdateList().size(), 1u);
        EXPECT_EQ(rink.Get()->GetUpdateList()[0], stands.Get());

        // Moving the group moves what hangs below it, and queues it for the index.
        root.SetPos(GVec3<float>{0, 0, 0});
        goal.FindChild(HStr("net"), false).GetPos(p);
        EXPECT_NEAR(p.z, 0, 1e-5f);
        EXPECT_FALSE(scene.Get()->GetSpatialMgr()->GetDirtyNodes().empty());
        scene.UpdateMili(16);
        scene.Get()->UpdateForRender(16);

        EXPECT_GT(world->GetLiveFrameCount(), 0u);
    }
    EXPECT_EQ(world->GetLiveFrameCount(), 0u);
    EXPECT_EQ(world->GetSceneCount(), 0u);

    // A refused document is named in the notice and leaves nothing behind.
    res::CResRef broken(res::CResIdQDF<res::CBinRes>(&mManager, resFileId("broken.grp")).Load());
    ASSERT_FALSE(broken.IsEmpty());
    const vyn::dbg::TNotifyCallback previous = vyn::dbg::SetNotifyCallback(&RecordNotice);
    EXPECT_FALSE(worldHandle.CreateGroup(HStr("broken"), broken).IsOk());
    vyn::dbg::SetNotifyCallback(previous);
    EXPECT_NE(gLastNotice.find("broken.grp"), std::string::npos) << gLastNotice;
    EXPECT_EQ(world->GetLiveFrameCount(), 0u);
}
