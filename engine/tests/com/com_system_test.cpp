// Community systems and creators: lookup order and availability, system
// creation by type, the notification guards, the observer list's life, and
// the neutral answers of unbound handles.
#include <string>
#include <vector>

#include "com_fixture.h"

#include "com/ComSystem.h"
#include "com/comGID.h"
#include "vyn/mem/memory.h"

namespace {

using namespace qor;
using namespace qor::comtest;

// A system that only counts its life.
class CBareSystem : public com::ISystem {
public:
    explicit CBareSystem(int* alive) : mAlive(alive) { ++*mAlive; }
    ~CBareSystem() override { --*mAlive; }
    bool IsConnected() const override { return false; }
    bool IsLogged() const override { return false; }
    bool IsBusy() const override { return false; }
    HStr Name() const override { return HStr("bare"); }
    com::ISession* Session() override { return nullptr; }
    com::IFriends* Friends() override { return nullptr; }
    com::ILeaderboardMgr* LeaderboardMgr() override { return nullptr; }
    com::IAchievementMgr* AchievementMgr() override { return nullptr; }
    comUser* FindUser(const HStr&) override { return nullptr; }
    comUser* CreateUser(const HStr&, const res::CResLock&) override { return nullptr; }
    void UpdateUser(comUser*, const res::CResLock&) override {}

private:
    int* mAlive;
};

// A creator whose answers a test sets; `mMakes` false gives no system.
class CTestCreator : public com::ISystemCreator {
public:
    CTestCreator(const char* name, int tag, std::vector<int>* asked) : mName(name), mTag(tag), mAsked(asked)
    {
        (void)AddCreator(this);
    }
    ~CTestCreator() override { (void)RemoveCreator(this); }
    HStr Name() const override { return HStr(mName); }
    bool IsAvailable() const override { return mAvailable; }
    bool GetAtribute(comSystem::eAtributes attribute, const HStr& type) const override
    {
        return attribute == comSystem::eNeedLogin && type == HStr("ReportScore") && mTag == 2;
    }
    com::ISystem* Create(const com::ISystemCreateParams*, const comSystem::TResultDelegate& onResult) override
    {
        mAsked->push_back(mTag);
        if (!mMakes) return nullptr;
        auto* system = vyn::mem::New<CBareSystem>(&mAlive);
        (void)system->Init(onResult);
        return system;
    }

    const char* mName;
    int mTag;
    std::vector<int>* mAsked;
    bool mAvailable = true;
    bool mMakes = true;
    int mAlive = 0;
};

TEST_F(ComTest, CreatorLookupOrderAndAvailability)
{
    std::vector<int> asked;
    CTestCreator first("tester", 1, &asked);
    CTestCreator second("Tester", 2, &asked);
    // The creator registered last is asked first; names ignore case.
    EXPECT_TRUE(comSystem::GetAtribute(HStr("TESTER"), comSystem::eNeedLogin, HStr("reportscore")));
    EXPECT_FALSE(comSystem::GetAtribute(HStr("tester"), comSystem::eCanQueryOffLine, HStr("reportscore")));
    EXPECT_FALSE(comSystem::GetAtribute(HStr("other"), comSystem::eNeedLogin, HStr("ReportScore")));

    second.mAvailable = false;
    EXPECT_TRUE(comSystem::IsAvailable(HStr("tester")));
    first.mAvailable = false;
    EXPECT_FALSE(comSystem::IsAvailable(HStr("tester")));

    // A creator that gives no system does not stop the search.
    second.mMakes = false;
    comSystem system;
    EXPECT_TRUE(comSystem::Create(&system, HStr("tester"), nullptr, comSystem::TResultDelegate()));
    EXPECT_EQ(asked, (std::vector<int>{2, 1}));
    EXPECT_EQ(first.mAlive, 1);
    system.End();
    EXPECT_EQ(first.mAlive, 0);

    // No creator serves these types: the handle is left unbound.
    for (const HStr* type : {&static_cast<const HStr&>(com::gid_Halvern), &static_cast<const HStr&>(com::gid_Dummy)}) {
        comSystem other(system);
        EXPECT_FALSE(comSystem::Create(&other, *type, nullptr, comSystem::TResultDelegate()));
        EXPECT_FALSE(other.IsOk());
    }
    // No stand-in registered a creator for the platform game service; the
    // own back end registered its own.
    EXPECT_FALSE(comSystem::IsAvailable(com::gid_GCenter));
    EXPECT_TRUE(comSystem::IsAvailable(com::gid_wyndell));
}

struct TObserver {
    std::vector<std::string>* mLog;
    std::string mName;
    comSystem* mDrop = nullptr;
    TObserver* mAddOnCall = nullptr;
    void OnResult(comSystem& system, comSystem::EResult, const HStr& error)
    {
        mLog->push_back(mName + ":" + error.c_str());
        if (mDrop) mDrop->End();
        if (mAddOnCall) {
            (void)system.ResultHandler().Add(dtl::bind_method<&TObserver::OnResult>(mAddOnCall));
            mAddOnCall = nullptr;
        }
    }
    comSystem::TResultDelegate Delegate() { return dtl::bind_method<&TObserver::OnResult>(this); }
};

TEST_F(ComTest, NotificationGuardsAndObserverList)
{
    std::vector<int> asked;
    CTestCreator creator("tester", 1, &asked);
    std::vector<std::string> log;
    TObserver initial{&log, "init"}, dropper{&log, "drop"}, late{&log, "late"};
    comSystem system;
    ASSERT_TRUE(comSystem::Create(&system, HStr("tester"), nullptr, initial.Delegate()));
    dropper.mDrop = &system;
    dropper.mAddOnCall = &late;
    ASSERT_TRUE(system.ResultHandler().Add(dropper.Delegate()));
    com::ISystem* raw = system.Get();

    // The observer that drops the last handle does not stop the others, and
    // one added during the pass is called too; the system goes after them.
    raw->NotifyResult(comSystem::eConnectionLost, HStr("COMM_CONNECTION_ERROR"));
    EXPECT_EQ(log, (std::vector<std::string>{"init:COMM_CONNECTION_ERROR", "drop:COMM_CONNECTION_ERROR",
                                             "late:COMM_CONNECTION_ERROR"}));
    EXPECT_EQ(creator.mAlive, 0);

    // Init twice keeps one registration of the result delegate; End empties
    // the list; an empty delegate adds nothing.
    ASSERT_TRUE(comSystem::Create(&system, HStr("tester"), nullptr, initial.Delegate()));
    ASSERT_TRUE(system.Get()->Init(initial.Delegate()));
    EXPECT_EQ(system.ResultHandler().Size(), 1u);
    (void)system.ResultHandler().Add(late.Delegate());
    system.Get()->End();
    EXPECT_EQ(system.ResultHandler().Size(), 0u);
    ASSERT_TRUE(system.Get()->Init(comSystem::TResultDelegate()));
    EXPECT_EQ(system.ResultHandler().Size(), 0u);
    // Removal is by equality.
    (void)system.ResultHandler().Add(late.Delegate());
    EXPECT_FALSE(system.ResultHandler().Remove(initial.Delegate()));
    EXPECT_TRUE(system.ResultHandler().Remove(late.Delegate()));
}

TEST_F(ComTest, UnboundHandlesAnswerNeutrally)
{
    const comSystem system;
    EXPECT_FALSE(system.IsConnected() || system.IsLogged());
    EXPECT_TRUE(system.Name().IsEmpty());
    EXPECT_EQ(system.GetReportOffLine(), nullptr);
    EXPECT_FALSE(system.Session().IsOk());
    EXPECT_FALSE(system.Friends().IsOk());
    EXPECT_FALSE(comSystem(system).CreateQuery(HStr("login"), nullptr, {}).IsOk());
    const comFriends friends;
    EXPECT_EQ(friends.GetFriends(), nullptr);
    EXPECT_FALSE(friends.GetFriend(HStr("p")).IsOk());
    const comUser user;
    EXPECT_TRUE(user.Nick().IsEmpty() && user.PlayerID().IsEmpty());
    EXPECT_FALSE(user.IsYourFriend() || user.IsOnline());
    const comSession session;
    EXPECT_FALSE(session.GetMyUser().IsOk());
    EXPECT_TRUE(session.SystemName().IsEmpty());
}

} // namespace
