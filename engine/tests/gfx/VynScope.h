#pragma once
// Starts the runtime core (string manager, property registry) for a test's
// lifetime.
#include <gtest/gtest.h>

#include "vyn/vyn.h"

namespace qortest {

class CVynTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::Init(nullptr)); }
    void TearDown() override { qor::vyn::End(); }
};

} // namespace qortest
