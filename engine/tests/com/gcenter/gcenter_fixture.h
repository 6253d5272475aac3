#pragma once
// The game-service tests: a temporary save folder holding a fresh stand-in
// service file, a default task-queue manager of the test's own, and pumps
// that run the main loop until a request finished (bounded).

#include <string>

#include "../offline_fixture.h"

#include "com/gcenter/sqlite/GameSvc.h"
#include "vyn/time/CQueueManager.h"

namespace qor::gctest {

using namespace qor::comtest;
namespace gcsvc = qor::com::gcsvc;
using gcsvc::CGameSvc;

class GCenterTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        ASSERT_TRUE(mQueues.Init(1));
        vynQueueManager::SetDefault(mQueues);
        Svc().Configure(gcsvc::TGameSvcSettings());
        ASSERT_TRUE(Svc().Open(mFolder.File("gamesvc.db").c_str()));
    }
    void TearDown() override
    {
        Svc().Close();
        Svc().ClearFaults();
        Svc().Configure(gcsvc::TGameSvcSettings());
        vynQueueManager::SetDefault(vynQueueManager());
    }
    static CGameSvc& Svc() { return CGameSvc::Shared(); }
    // Main-loop frames until the request finished.
    void Pump(const comQuery& until)
    {
        for (int frame = 0; frame < 200 && !until.IsFinished(); ++frame) mQueues.Update();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) mQueues.Update();
    }
    // The generic answer of a finished request.
    struct TAnswer {
        bool mOk = false;
        std::string mCode;
        std::string mText;
    };
    static TAnswer Answer(const comQuery& q)
    {
        TAnswer a;
        HStr code;
        HStr text;
        com::LoadGenericResponse(res::CResLock(q.Result()), &a.mOk, &code, &text);
        a.mCode = code.c_str();
        a.mText = text.c_str();
        return a;
    }

    TTempFolder mFolder;
    vynQueueManager mQueues;
};

} // namespace qor::gctest
