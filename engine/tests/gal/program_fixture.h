#pragma once
// What the program tests need of the runtime: interned names and the
// registry of property definitions (parameter tables cannot hold entries
// without it). The registry is started for one test and ended after it, so
// tests that start their own still find none running.
#include <gtest/gtest.h>

#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

namespace programtest {

class CRuntime {
public:
    // Call from SetUp (inside ASSERT_TRUE).
    bool Start()
    {
        if (!qor::vyn::CHStrMgr::mHolder.Init()) return false;
        if (qor::CPropDef::mHolder) return true;
        mOwnsRegistry = qor::CPropHolder::StartGlobal();
        return mOwnsRegistry;
    }
    // Call from TearDown, after every table of the test is gone.
    void Stop()
    {
        if (mOwnsRegistry) qor::CPropHolder::EndGlobal();
        mOwnsRegistry = false;
    }

private:
    bool mOwnsRegistry = false;
};

} // namespace programtest
