#pragma once
// The game-service tests: a temporary save folder holding a fresh stand-in
// service file, a default task-queue manager of the test's own, and pumps
// that run the main loop until a request finished (bounded).

#include <chrono>
#include <string>
#include <thread>

#include "../offline_fixture.h"

#include "com/comGID.h"
#include "com/gcenter/CSystem_GCenter.h"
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
        Svc().DropPending();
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
    // Frames of at least a millisecond each: the queues step their tasks as
    // their clock advances, so a fast build's frames would otherwise run
    // none of them.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mQueues.Update();
        }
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

// A "GCenter" system made through the creator, with the session's notices
// and every answer its requester got.
class GCenterSystemTest : public GCenterTest {
protected:
    void SetUp() override
    {
        GCenterTest::SetUp();
        com::CSystemCreateParams_GCenter params;
        ASSERT_TRUE(comSystem::Create(&mSystem, com::gid_GCenter, &params, {}));
        (void)mSystem.Session().ResultHandler().Add(dtl::bind_method<&GCenterSystemTest::OnSession>(this));
    }
    void TearDown() override
    {
        mSystem.End();
        GCenterTest::TearDown();
    }
    com::CSystem_GCenter* Impl() const { return static_cast<com::CSystem_GCenter*>(mSystem.Get()); }
    void OnResult(const comQuery& q) { mAnswered.push_back(q); }
    // A delegate that keeps each answer in mAnswered.
    com::IQueryExec::TResultDelegate Keep() { return dtl::bind_method<&GCenterSystemTest::OnResult>(this); }
    void OnSession(comSession&, comSession::EResult result, const HStr& text)
    {
        mNotices.push_back(std::to_string(int(result)) + " " + text.c_str());
    }
    comQuery Make(const char* type)
    {
        return mSystem.CreateQuery(HStr(type), nullptr, dtl::bind_method<&GCenterSystemTest::OnResult>(this));
    }
    comQuery Run(const char* type)
    {
        const comQuery q = Make(type);
        EXPECT_TRUE(q.IsOk()) << type;
        Pump(q);
        EXPECT_TRUE(q.IsFinished()) << type;
        return q;
    }
    // Frames until the stand-in holds the authentication call (bounded).
    void UntilServiceCalled()
    {
        for (int frame = 0; frame < 200 && Svc().Pending() == 0; ++frame) mQueues.Update();
        ASSERT_GT(Svc().Pending(), 0u);
    }
    std::string LocalId() const { return gcsvc::TGameSvcSettings().mLocalId; }

    comSystem mSystem;
    std::vector<comQuery> mAnswered;
    std::vector<std::string> mNotices;
};

} // namespace qor::gctest
