#pragma once
// Shared set-up of the animation tests: the string manager running, a fresh
// property-definition registry per test, the test's module parts (what the
// test's animations are handed), and (AnmModuleTest) the animation module
// made on them for the test, with codecs that decode nothing.

#include <gtest/gtest.h>

#include "NoAnimCodecs.h"
#include "anm/api/anmAPI.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace anmtest {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// A test's animation module and the parts it is made on, for fixtures of
// other modules' tests: made by Make, ended by End (and by the destructor).
struct TTestModule {
    TTestModule() = default;
    ~TTestModule() { End(); }
    TTestModule(const TTestModule&) = delete;
    TTestModule& operator=(const TTestModule&) = delete;

    // The module (the one made before is ended first); null when it cannot
    // be made.
    qor::anm::CAPI* Make(qor::res::CResManager* resManager, qor::anm::IAnimCodecs& codecs)
    {
        End();
        mModule = qor::anm::CAPI::Create(*mParts, resManager, codecs);
        return mModule;
    }
    void End()
    {
        qor::anm::CAPI::Destroy(mModule);
        mModule = nullptr;
    }

    qor::dtl::CRefPtr<qor::anm::CModuleParts> mParts{qor::anm::CModuleParts::Create()};
    qor::anm::CAPI* mModule = nullptr;
};

class AnmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        mOuterHolder = qor::CPropDef::mHolder;
        qor::CPropDef::mHolder = nullptr;
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
    }
    void TearDown() override
    {
        DestroyModule();
        qor::CPropHolder::EndGlobal();
        qor::CPropDef::mHolder = mOuterHolder;
    }

    // The test's module parts, made for the test (animations still holding
    // them keep them past it).
    qor::anm::CModuleParts* Parts() const { return mParts.get(); }
    // The module made on the parts; null before MakeModule and after
    // DestroyModule.
    qor::anm::CAPI* Module() const { return mModule; }
    // Makes the test's module on its parts (the module made before is
    // destroyed first); the module, null when it cannot be made.
    qor::anm::CAPI* MakeModule(qor::res::CResManager* resManager, qor::anm::IAnimCodecs& codecs)
    {
        DestroyModule();
        mModule = qor::anm::CAPI::Create(*mParts, resManager, codecs);
        return mModule;
    }
    void DestroyModule()
    {
        qor::anm::CAPI::Destroy(mModule);
        mModule = nullptr;
    }

    qor::CPropHolder* mOuterHolder = nullptr;
    qor::dtl::CRefPtr<qor::anm::CModuleParts> mParts{qor::anm::CModuleParts::Create()};
    qor::anm::CAPI* mModule = nullptr;
};

class AnmModuleTest : public AnmTest {
protected:
    void SetUp() override
    {
        AnmTest::SetUp();
        ASSERT_NE(MakeModule(nullptr, qortest::NoAnimCodecs()), nullptr);
    }
};

} // namespace anmtest
