#pragma once
// The part of the runtime that statistics and bindings stand on: names, the
// property registry, the statistics manager and the bindings registry, started
// and ended in the runtime's own order.

#include <gtest/gtest.h>

#include "vyn/bindings/bindings.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor::test {

class RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(CPropHolder::StartGlobal());
        ASSERT_TRUE(vyn::Stats_Init());
        ASSERT_TRUE(vyn::Bindings_Init());
    }
    void TearDown() override
    {
        vyn::Bindings_End();
        vyn::Stats_End();
        CPropHolder::EndGlobal();
    }
};

} // namespace qor::test
