// Friends of the game-service system over its stand-in: the answer in the
// service's order, a player without friends, errors and refusals, cancels,
// and the manager's own list keeping.
#include <string>
#include <utility>
#include <vector>

#include "gcenter_fixture.h"

namespace {

using namespace qor;
using namespace qor::gctest;
using com::CFriends_GCenter;
using gcsvc::EOp;
using gcsvc::TFault;

// Checks the friends request from the service's store to the decoded answer, and apart from that
// the friend list the manager keeps itself. Requests made with Run go through the system, while
// the refusal and list tests call the friends manager directly. The two sides do not meet: a
// successful request leaves the manager's list empty, and that list changes only through direct
// calls such as CreateFriend and DeleteFriend.
class GCenterFriendsTest : public GCenterSystemTest {
protected:
    CFriends_GCenter* Friends() const { return static_cast<CFriends_GCenter*>(Impl()->Friends()); }
    struct TFriends {
        bool mOk = false;
        std::vector<std::pair<std::string, std::string>> mList;
    };
    // Keeps the entries in the order of the answer, which is what the order test compares.
    static TFriends Read(const comQuery& q)
    {
        TFriends f;
        unsigned count = 0;
        res::CResLock list;
        com::LoadRequestFriendsResponse(res::CResLock(q.Result()), &f.mOk, &count, &list);
        for (unsigned i = 0; i < count; ++i) {
            const res::CResLock e = list.ArrayVal(i);
            f.mList.emplace_back(e.DictFind(HStr("PlayerId")).AsStrId(HStr()).c_str(),
                                 e.DictFind(HStr("Nick")).AsStrId(HStr()).c_str());
        }
        return f;
    }
};

TEST_F(GCenterFriendsTest, FriendsComeInTheServiceOrder)
{
    gcsvc::CGameSvcStore& store = Svc().Store();
    ASSERT_TRUE(store.PutPlayer({"G:3", "Cleo"}, false));
    ASSERT_TRUE(store.PutPlayer({"G:2", "Bo"}, false));
    // Signed out: the service refuses.
    TFriends f = Read(Run("RequestFriends"));
    EXPECT_FALSE(f.mOk);
    EXPECT_TRUE(f.mList.empty());

    ASSERT_TRUE(Answer(Run("login")).mOk);
    // No friends: an empty success, not a request left open.
    f = Read(Run("RequestFriends"));
    EXPECT_TRUE(f.mOk);
    EXPECT_TRUE(f.mList.empty());

    // G:3 is befriended before G:2, so an answer sorted by id would fail here. Three friendships
    // give two rows, because the one without a player record is dropped and the request still
    // succeeds.
    ASSERT_TRUE(store.PutFriend(LocalId(), "G:3"));
    ASSERT_TRUE(store.PutFriend(LocalId(), "G:gone")); // a friend the service cannot name
    ASSERT_TRUE(store.PutFriend(LocalId(), "G:2"));
    f = Read(Run("RequestFriends"));
    EXPECT_TRUE(f.mOk);
    ASSERT_EQ(f.mList.size(), 2u);
    EXPECT_EQ(f.mList[0].first, "G:3");
    EXPECT_TRUE(SameText(HStr(f.mList[0].second.c_str()), "Cleo"));
    EXPECT_EQ(f.mList[1].first, "G:2");
    // The request neither fills nor reads the manager's list.
    EXPECT_EQ(Friends()->GetFriends()->size(), 0u);

    // The request needs two service calls, one for the friends and one for their player records; a
    // failure of either must fail it with an empty list.
    for (EOp op : {EOp::eLoadFriends, EOp::eLoadPlayers}) {
        // Removes the previous pass's fault, so that the second pass fails in the player load and
        // not earlier.
        Svc().ClearFaults();
        Svc().SetFault(op, {TFault::eConnection, 0});
        f = Read(Run("RequestFriends"));
        EXPECT_FALSE(f.mOk);
        EXPECT_TRUE(f.mList.empty());
    }
}

TEST_F(GCenterFriendsTest, RefusalsAndCancel)
{
    ASSERT_TRUE(Answer(Run("login")).mOk);
    // Holds the first request open for good, so only the cancel can end it.
    Svc().SetFault(EOp::eLoadFriends, {TFault::eNever, 0});
    const comQuery first = Friends()->CreateQuery(HStr("RequestFriends"), nullptr, {});
    const comQuery busy = Friends()->CreateQuery(HStr("RequestFriends"), nullptr, {});
    Pump(busy);
    EXPECT_EQ(Answer(busy).mText,
              "CFriends_GCenter: no puedo hacer RequestFriends porque esta ocupado haciendo otra cosa");
    EXPECT_TRUE(Friends()->IsBusy());
    // The system counts as busy while its friends manager is.
    EXPECT_TRUE(mSystem.Get()->IsBusy());
    first.Cancel(HStr("Leave"));
    Pump(first);
    EXPECT_EQ(Answer(first).mCode, "Leave");
    EXPECT_EQ(Answer(first).mText, "Process canceled Leave");
    EXPECT_FALSE(Friends()->IsBusy());
    const comQuery other = Friends()->CreateQuery(HStr("ReportScore"), nullptr, {});
    Pump(other);
    EXPECT_EQ(Answer(other).mText, "CFriends_GCenter: No tiene registrada una query del tipo ReportScore");
}

TEST_F(GCenterFriendsTest, ListKeeping)
{
    CFriends_GCenter* friends = Friends();
    (void)Impl()->CreateUser(HStr("G:5"), HStr("Known"), false);
    // The id is already known as a user, so that user is reused and renamed from "Known" to "Eve"
    // instead of a second one being made.
    const comUser a = friends->CreateFriend(HStr("G:5"), HStr("Eve"));
    EXPECT_EQ(Impl()->UserCount(), 1u); // the known user, now a friend
    EXPECT_TRUE(a.IsYourFriend());
    EXPECT_TRUE(SameText(a.Nick(), "Eve"));
    // For an id that is already a friend this returns the same user and leaves the nick alone,
    // whereas CreateFriend below renames it.
    const comUser again = friends->CreateOrUpdateFriend(HStr("G:5"), HStr("Other"));
    EXPECT_EQ(again, a);
    EXPECT_TRUE(SameText(again.Nick(), "Eve"));
    (void)friends->CreateFriend(HStr("G:6"), HStr("Fay"));
    (void)friends->CreateFriend(HStr("G:5"), HStr("Eve2"));
    (void)friends->CreateFriend(HStr("G:7"), HStr("Gus"));
    // CreateFriend appends without looking for duplicates: G:5, G:6, G:5 again and G:7 make four
    // entries.
    ASSERT_EQ(friends->GetFriends()->size(), 4u);
    EXPECT_TRUE(SameText(friends->GetFriend(HStr("G:5")).Nick(), "Eve2"));
    // Removes both G:5 entries and keeps the order of the rest.
    friends->DeleteFriend(HStr("G:5"));
    std::vector<std::string> ids;
    for (const comUser& u : *friends->GetFriends()) ids.push_back(u.PlayerID().c_str());
    EXPECT_EQ(ids, (std::vector<std::string>{"G:6", "G:7"}));
    EXPECT_FALSE(friends->GetFriend(HStr("G:5")).IsOk());
    // The call empties the list, whatever number it is given.
    friends->CallRequestFriends_SetNumFriends(9);
    EXPECT_EQ(friends->GetFriends()->size(), 0u);
}

} // namespace
