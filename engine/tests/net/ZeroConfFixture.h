#pragma once
// The discovery tests' loop: the net tests' frame (run loop, then queues)
// with a property registry, the platform network started (a publication
// without host publishes the device's address list) and the in-process
// discovery back end installed.
#include "NetTestLoop.h"
#include "net_fixture.h"
#include "sal/net/inproc/CNetZeroConfInProc.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/salNet.h"
#include "sal/net/zeroconf/CNetZeroConfService.h"

namespace qortest {

class CZeroConfLoop : public CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        mOuterHolder = qor::CPropDef::mHolder;
        qor::CPropDef::mHolder = nullptr;
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
        mOldBackend = qor::sal::SetSalNetBackend(&mBackend);
        ASSERT_TRUE(qor::salNetInit());
        mOldZeroConf = qor::sal::CNetZeroConf::SetBackEnd(&mZeroConf);
    }
    void TearDown() override
    {
        (void)qor::sal::CNetZeroConf::SetBackEnd(mOldZeroConf);
        qor::salNetEnd();
        (void)qor::sal::SetSalNetBackend(mOldBackend);
        qor::CPropHolder::EndGlobal();
        qor::CPropDef::mHolder = mOuterHolder;
        CNetTestLoop::TearDown();
    }
    template <class F> bool RunUntil(F done, int frames = 100)
    {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }

    qor::sal::CNetZeroConfInProc mZeroConf;
    qor::sal::CPosixNetBackend mBackend;
    qor::sal::ISalNetBackend* mOldBackend = nullptr;
    qor::sal::INetZeroConfBackEnd* mOldZeroConf = nullptr;
    qor::CPropHolder* mOuterHolder = nullptr;
};

} // namespace qortest
