#pragma once
// The character animation control's tests: the skater bundle of
// ctl_assets.h served from an in-memory package mounted at /kxpack, the
// manager made and started for each test (handed to what the test makes),
// and scene objects whose hierarchy the
// state machines write into.
#include <gtest/gtest.h>

#include "ctl_assets.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/TransformMath.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/gutStateMachine.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace ctltest {

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A scene object named "Hero" with the rig's bones below it: root > a, b,
// c, d; enabled and visible.
struct THero {
    gfx::CScnObj* mObj = nullptr;
    gfx::CHierarchyRoot* mRoot = nullptr;
    std::map<std::string, gfx::CHierarchyNode*> mBones;

    explicit THero(const char* name = "Hero", const char* rootBone = "root")
    {
        mObj = vyn::mem::New<gfx::CScnObj>();
        mObj->AddRef();
        mRoot = vyn::mem::New<gfx::CHierarchyRoot>(mObj, gfx::THStr(name));
        EXPECT_TRUE(static_cast<gfx::CScnFrame*>(mObj)->Init(gfx::THStr(name), mRoot));
        mObj->SetFlags(mObj->GetFlags() | gfx::kFrameVisible | gfx::kFrameEnabled);
        gfx::CHierarchyNode* root = Bone(rootBone, mRoot);
        for (const char* n : {"a", "b", "c", "d"}) Bone(n, root);
    }
    ~THero()
    {
        mObj->SetAnimController(nullptr);
        mObj->End();
        mObj->Release();
    }
    gfx::CHierarchyNode* Bone(const char* name, gfx::CHierarchyNode* parent)
    {
        gfx::CHierarchyNode* n =
            gfx::CScnFrame::AddChild(gfx::THStr(name), gfx::IdentityAffine(), gfx::TVec3f{1, 1, 1}, parent);
        mBones[name] = n;
        return n;
    }
};

class CCtlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        mOuterHolder = CPropDef::mHolder;
        CPropDef::mHolder = nullptr;
        ASSERT_TRUE(CPropHolder::StartGlobal());
        mMachines = gutStateMachineMgr::Create();
        ASSERT_NE(mMachines.Get(), nullptr);
        mFs = vyn::io::CFileSystem::GetInstance();
        mFs->AddFileSystem(&mPack);
    }
    void TearDown() override
    {
        EXPECT_TRUE(mFs->RemoveFileSystem(&mPack));
        if (CStateMachineMgr* mgr = mMachines.Get())
            EXPECT_EQ(mgr->GetRefCount(), 1) << "something still holds the manager";
        mMachines = gutStateMachineMgr();
        CPropHolder::EndGlobal();
        CPropDef::mHolder = mOuterHolder;
    }

    // The skater's bundle and clips in the package; its file id.
    vyn::io::CFileId PutSkater(const char* name = "skater.kxb", TSkater::EShape shape = TSkater::eBlend)
    {
        if (!mSkater) mSkater = std::make_unique<TSkater>(shape);
        EXPECT_TRUE(mSkater->mOk);
        mPack.Put(name, mSkater->Bundle());
        mPack.Put("idle.zna", mSkater->mClips[0]);
        mPack.Put("move.zna", mSkater->mClips[1]);
        return vyn::io::CFileId((std::string("/kxpack/") + name).c_str());
    }

    // The test's manager; Mgr() while the fixture holds it.
    CStateMachineMgr* Mgr() const { return mMachines.Get(); }

    gutStateMachineMgr mMachines;
    CMemPack mPack{"/kxpack"};
    vyn::io::CFileSystem* mFs = nullptr;
    std::unique_ptr<TSkater> mSkater;
    CPropHolder* mOuterHolder = nullptr;
};

// A test with the skater loaded and one state machine on it, set as the
// animation controller of a Hero object.
class CMachineTest : public CCtlTest {
protected:
    void SetUp() override
    {
        CCtlTest::SetUp();
        mRes = mMachines.GetRes(PutSkater());
        ASSERT_TRUE(mRes.IsValid());
        mHero = std::make_unique<THero>();
        mMachine = gutStateMachine(mRes);
        mHero->mObj->SetAnimController(mMachine.GetAnimController());
    }
    void TearDown() override
    {
        mHero.reset();
        mMachine = gutStateMachine();
        mRes = gutStateMachineRes();
        CCtlTest::TearDown();
    }
    CStateMachine* SM() const { return mMachine.Get(); }

    gutStateMachineRes mRes;
    std::unique_ptr<THero> mHero;
    gutStateMachine mMachine;
};

} // namespace ctltest
