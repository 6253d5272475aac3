// What the runtime start does before any GUI code runs: the string manager
// and the property registry.
#include <gtest/gtest.h>

#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

class CGuiRuntime : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
    }
    void TearDown() override { qor::CPropHolder::EndGlobal(); }
};

[[maybe_unused]] ::testing::Environment* const gRuntime = ::testing::AddGlobalTestEnvironment(new CGuiRuntime);

} // namespace
