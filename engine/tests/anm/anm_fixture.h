#pragma once
// Shared set-up of the animation tests: the string manager running, a fresh
// property-definition registry per test, and (AnmModuleTest) the animation
// module created for the test, with codecs that decode nothing.

#include <gtest/gtest.h>

#include "NoAnimCodecs.h"
#include "anm/api/anmAPI.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace anmtest {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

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
        qor::anmAPI::Destroy();
        qor::CPropHolder::EndGlobal();
        qor::CPropDef::mHolder = mOuterHolder;
    }

    qor::CPropHolder* mOuterHolder = nullptr;
};

class AnmModuleTest : public AnmTest {
protected:
    void SetUp() override
    {
        AnmTest::SetUp();
        qor::anmAPI::Create(nullptr, qortest::NoAnimCodecs());
        ASSERT_TRUE(qor::anmAPI::IsOk());
    }
};

} // namespace anmtest
