// Service discovery: TXT records and the user data cut into them, and
// publishing, browsing and resolving over the in-process back end on the
// run loop, with its failures.
#include "sal/net/zeroconf/CNetZeroConfService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConfigText.h"
#include "ZeroConfFixture.h"
#include "res/CResLock.h"
#include "sal/net/zeroconf/ZeroConfTxt.h"

namespace zeroconftest {

using qor::CPropTable;
using qor::salNetZeroConfService;
using qor::salNetZeroConfServiceBrowser;
using qor::nettest::Name;
using qor::nettest::ValueOf;
using qor::sal::CNetZeroConfInProc;
using qor::sal::CNetZeroConfServiceBrowser;
using qor::sal::CTxtRecord;

std::string Value(const CTxtRecord& r, const char* key)
{
    std::uint8_t size = 0;
    const void* v = qor::sal::TxtRecordGetValuePtr(r.GetLength(), r.GetBytesPtr(), key, &size);
    return v ? std::string(static_cast<const char*>(v), size) : std::string("<none>");
}

TEST(TxtRecord, KeysValuesAndLimits)
{
    CTxtRecord r;
    EXPECT_TRUE(r.SetValue("path", 5, "/root"));
    // A null value stores the bare key with no '=', while a non-null pointer of size 0 stores
    // "empty="; the readers must keep the two distinct.
    EXPECT_TRUE(r.SetValue("flag", 0, nullptr));
    EXPECT_TRUE(r.SetValue("empty", 0, ""));
    EXPECT_TRUE(r.SetValue("PATH", 3, "/up")); // the same key in another case replaces it
    struct TKey {
        const char* key;
        bool contained;
        const char* value;
    } const keys[] = {
        {"path", true, "/up"},
        {"Flag", true, "<none>"},
        {"empty", true, ""},
        {"missing", false, "<none>"},
    };
    for (const TKey& k : keys) {
        EXPECT_EQ(qor::sal::TxtRecordContainsKey(r.GetLength(), r.GetBytesPtr(), k.key), k.contained) << k.key;
        EXPECT_EQ(Value(r, k.key), k.value) << k.key;
    }
    // Each string costs a length byte plus its text: 5 for "flag", 7 for "empty=" and 9 for
    // "PATH=/up", 21 in all. The replaced "path=/root" must leave no bytes behind.
    EXPECT_EQ(r.GetLength(), 1 + 4 + 1 + 6 + 1 + 8 + 0);

    // Refused keys and strings leave the record as it was.
    const std::uint16_t before = r.GetLength();
    const std::string big(252, 'x'); // "key=" + 252 bytes is 256
    for (const char* key : {"", "a=b", "tab\t"}) EXPECT_FALSE(r.SetValue(key, 1, "v")) << key;
    // 252 still fits the size argument; the refusal comes from the whole string, because one
    // length byte can count no more than 255.
    EXPECT_FALSE(r.SetValue("key", static_cast<std::uint8_t>(big.size()), big.data()));
    EXPECT_TRUE(r.SetValue("key", 250, big.data()));
    EXPECT_EQ(r.GetLength(), before + 1 + 254);

    // A record cannot pass 65535 bytes.
    CTxtRecord full;
    char key[16];
    int added = 0;
    // Each entry takes 1 + 4 + 1 + 250 = 256 bytes, so 255 of them fill 65280 and the next would
    // reach 65536, one byte too many. The bound of 400 only ends the loop if no refusal comes.
    for (; added < 400; ++added) {
        std::snprintf(key, sizeof key, "k%03d", added);
        if (!full.SetValue(key, 250, big.data())) break;
    }
    EXPECT_EQ(added, 65535 / 256);
    EXPECT_LE(full.GetLength(), CTxtRecord::kMaxLength);
}

TEST(TxtRecord, ReadersStopAtAStringRunningPastTheEnd)
{
    // "a=1", then a string claiming 200 bytes of which 4 are there.
    const std::uint8_t bytes[] = {3, 'a', '=', '1', 200, 'b', '=', '2', '2'};
    EXPECT_TRUE(qor::sal::TxtRecordContainsKey(sizeof bytes, bytes, "a"));
    // The key "b" does lie within the buffer, so a reader has to hold the length byte against the
    // bytes that remain before it compares keys.
    EXPECT_FALSE(qor::sal::TxtRecordContainsKey(sizeof bytes, bytes, "b"));
    std::uint8_t size = 0;
    EXPECT_EQ(qor::sal::TxtRecordGetValuePtr(sizeof bytes, bytes, "b", &size), nullptr);
    EXPECT_FALSE(qor::sal::TxtRecordContainsKey(0, nullptr, "a"));
}

TEST(ZeroConfUserData, CutIntoHundredByteValuesAndJoinedWhileTheKeysFollow)
{
    // 200 is an exact multiple and must not leave an empty third value; 1000 is the largest size
    // accepted, ten full values.
    struct TCase {
        std::uint32_t size;
        std::vector<std::uint8_t> values;
    } const cases[] = {{250, {100, 100, 50}}, {200, {100, 100}}, {1, {1}}, {1000, std::vector<std::uint8_t>(10, 100)}};
    for (const TCase& c : cases) {
        std::string bytes(c.size, 0);
        // The pattern repeats every 26 bytes, which does not divide 100, so neighbouring values
        // start with different letters ('a', then 'w', then 's') and values joined in the wrong
        // order would show.
        for (std::uint32_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
        CTxtRecord r;
        ASSERT_TRUE(qor::sal::ZeroConfChunkUserData(r, bytes.data(), c.size)) << c.size;
        std::vector<std::uint8_t> sizes;
        // Keys are read until the first one missing, so a surplus value shows up as well as a
        // lacking one.
        for (int i = 0;; ++i) {
            const std::string key = "userdata_" + std::to_string(i);
            std::uint8_t size = 0;
            if (!qor::sal::TxtRecordGetValuePtr(r.GetLength(), r.GetBytesPtr(), key.c_str(), &size)) break;
            sizes.push_back(size);
        }
        EXPECT_EQ(sizes, c.values) << c.size;
        char joined[qor::sal::kUserDataMaxBytes];
        ASSERT_EQ(qor::sal::ZeroConfJoinUserData(r.GetLength(), r.GetBytesPtr(), joined), std::int32_t(c.size));
        EXPECT_EQ(std::string(joined, c.size), bytes);
    }
    // More than a reader can join is not cut into values at all.
    CTxtRecord r;
    const std::string tooLong(1001, 'x');
    EXPECT_FALSE(qor::sal::ZeroConfChunkUserData(r, tooLong.data(), 1001));
    EXPECT_EQ(r.GetLength(), 0);

    // Keys 0, 1 and 3: only the first two are joined.
    CTxtRecord gap;
    ASSERT_TRUE(gap.SetValue("userdata_0", 2, "{ "));
    ASSERT_TRUE(gap.SetValue("userdata_1", 1, "}"));
    ASSERT_TRUE(gap.SetValue("userdata_3", 3, "bad"));
    char joined[qor::sal::kUserDataMaxBytes];
    ASSERT_EQ(qor::sal::ZeroConfJoinUserData(gap.GetLength(), gap.GetBytesPtr(), joined), 3);
    EXPECT_EQ(std::string(joined, 3), "{ }");

    // Values adding up to more than a reader joins are refused whole.
    CTxtRecord forged;
    const std::string chunk(200, 'y');
    // Each 200-byte value is valid by itself, so SetValue takes all six; only their sum, 1200, is
    // over the limit, and the join answers -1 instead of a shortened text.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(forged.SetValue(("userdata_" + std::to_string(i)).c_str(), 200, chunk.data()));
    EXPECT_EQ(qor::sal::ZeroConfJoinUserData(forged.GetLength(), forged.GetBytesPtr(), joined), -1);
}

class ZeroConfData : public qor::nettest::NetDataTest {};

TEST_F(ZeroConfData, TablesTravelWholeAndBadTextLeavesTheTableAlone)
{
    CPropTable table;
    table.Add(Name("port"), 4040u);
    table.Add(Name("type"), Name("CNetServiceLocal"));
    CTxtRecord r;
    ASSERT_TRUE(qor::sal::ZeroConfWriteUserData(r, &table));
    EXPECT_TRUE(qor::sal::TxtRecordContainsKey(r.GetLength(), r.GetBytesPtr(), "userdata_0"));

    CPropTable read;
    ASSERT_TRUE(read.MakeImp());
    read.Add(Name("kept"), 1.5f);
    ASSERT_TRUE(qor::sal::ZeroConfReadUserData(r.GetLength(), r.GetBytesPtr(), &read));
    ASSERT_NE(ValueOf<std::uint32_t>(read, "port"), nullptr);
    EXPECT_EQ(*ValueOf<std::uint32_t>(read, "port"), 4040u);
    EXPECT_NE(ValueOf<Name>(read, "type"), nullptr);
    EXPECT_NE(ValueOf<float>(read, "kept"), nullptr) << "merging keeps entries only the reader has";

    CTxtRecord bad;
    // The text opens a table and an array and closes neither, so it cannot be parsed; the entry
    // count taken before the read shows that nothing was added on the way to the failure.
    ASSERT_TRUE(bad.SetValue("userdata_0", 6, "{ .x ["));
    const std::uint32_t size = read.GetSize();
    EXPECT_FALSE(qor::sal::ZeroConfReadUserData(bad.GetLength(), bad.GetBytesPtr(), &read));
    EXPECT_EQ(read.GetSize(), size);

    // A table whose text a reader could not join whole is not written.
    CPropTable big;
    // The names and numbers alone come to 980 characters, and the punctuation around a hundred
    // entries carries the text past 1000.
    for (int i = 0; i < 100; ++i) big.Add(Name(("entry_" + std::to_string(i)).c_str()), static_cast<std::uint32_t>(i));
    EXPECT_FALSE(qor::sal::ZeroConfWriteUserData(r, &big));
    // The record still held the first table here. A failed write leaves it empty, unlike a refused
    // SetValue, which keeps what was there.
    EXPECT_EQ(r.GetLength(), 0);
}

// ---- publishing and browsing ------------------------------------------------

struct TPublisher final : qor::sal::INetZeroConfPublisher {
    int errors = 0;
    // The spelling has to match the interface's, or the override does not compile.
    void NotityPublishError() override { ++errors; }
};

struct TSearcher final : qor::sal::INetZeroConfSearcher {
    int failures = 0;
    void NotifySearchFailed() override { ++failures; }
};

constexpr const char* kType = "_qortest._tcp";
// The dot inside the instance name is escaped so that it does not read as a label separator; the
// backslash is doubled only for the C++ literal.
constexpr const char* kFullName = "rink\\.one._qortest._tcp.local.";

// The publisher and searcher are fixture members, so they outlive the services and browsers that
// the test bodies create as locals and that call back into them.
class ZeroConf : public qortest::CZeroConfLoop {
protected:
    // The service goes on comparing the table after this returns, so a caller passing data must
    // keep it alive as long as the publication; the tests declare the table before the service for
    // that reason. Null publishes without user data.
    bool Publish(salNetZeroConfService& service, CPropTable* data, const char* name = "rink.one")
    {
        return service.BeginPublish(&mPublisher, 4040, "local", kType, name, "10.0.0.2;10.0.0.3", data);
    }
    // n update checks, 200 ms apart.
    void Checks(qor::sal::CNetZeroConfService& service, int n)
    {
        // The clock moves before each check, so n checks end exactly n * 200 ms later.
        for (int i = 0; i < n; ++i) {
            mClock.AdvanceMili(200);
            service.CheckUpdate();
        }
    }
    // A table of one entry, "score".
    static CPropTable Scores(std::uint32_t score)
    {
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        CPropTable data;
        EXPECT_TRUE(data.MakeImp());
        data.Add(Name("score"), score);
        return data;
    }
    // Null unless exactly one service is listed, so a duplicate entry fails a wait on this just as
    // an empty list does.
    const salNetZeroConfServiceBrowser::TServiceInfo* Found(const salNetZeroConfServiceBrowser& browser)
    {
        return browser.ServicesFound().size() == 1 ? browser.ServicesFound()[0] : nullptr;
    }
    TPublisher mPublisher;
    TSearcher mSearcher;
};

TEST_F(ZeroConf, APublishedServiceIsBrowsedResolvedUpdatedAndWithdrawn)
{
    CPropTable data = Scores(3);
    salNetZeroConfService service;
    ASSERT_TRUE(Publish(service, &data));

    salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch(&mSearcher, "local", kType));
    ASSERT_TRUE(RunUntil([&] { return Found(browser) != nullptr; }));
    // This pointer is kept across the update below, which therefore has to refresh the listed
    // entry in place; mCount tells the resolutions apart, 0 for the first and 1 for the next.
    const auto* info = Found(browser);
    EXPECT_STREQ(info->mAddress, "10.0.0.2;10.0.0.3") << "the host target loses its final dot";
    EXPECT_EQ(info->mPort, 4040);
    EXPECT_STREQ(info->mFullName.c_str(), kFullName);
    EXPECT_STREQ(info->mServiceName.c_str(), "rink.one");
    ASSERT_NE(ValueOf<std::uint32_t>(info->mUserData, "score"), nullptr);
    EXPECT_EQ(*ValueOf<std::uint32_t>(info->mUserData, "score"), 3u);
    EXPECT_EQ(info->mCount, 0u);

    // A change reaches the browser after the update period, as a new
    // resolution of the same instance.
    *data.GetValueAs<std::uint32_t>(data.Find(Name("score"), qor::PropTypeOf<std::uint32_t>())) = 9;
    ASSERT_TRUE(RunUntil([&] { return info->mCount == 1; }));
    EXPECT_EQ(*ValueOf<std::uint32_t>(info->mUserData, "score"), 9u);
    EXPECT_EQ(browser.ServicesFound().size(), 1u);

    service.FinishPublish();
    // The registration is gone as soon as FinishPublish returns, but the browser learns of it only
    // through the run loop, hence the wait that follows.
    EXPECT_EQ(mZeroConf.RegisteredCount(), 0u);
    ASSERT_TRUE(RunUntil([&] { return browser.ServicesFound().empty(); }));
    // The browser's own record must go too, not just the entry in its public list.
    EXPECT_EQ(browser.Get()->RecordCount(), 0u);
    browser.FinishSearch();
    EXPECT_EQ(mZeroConf.ReferenceCount(), 0u);
}

TEST_F(ZeroConf, TheRecordIsRepublishedOnlyAfterThePeriodAndOnlyWhenChanged)
{
    CPropTable data = Scores(3);
    salNetZeroConfService service;
    ASSERT_TRUE(Publish(service, &data));
    qor::sal::CNetZeroConfService& s = *service.Get();

    *data.GetValueAs<std::uint32_t>(0) = 4;
    // Ten checks over more than a second: the tenth republishes.
    Checks(s, 9);
    EXPECT_EQ(mZeroConf.UpdateCount(), 0u);
    // The clock stands still at 1800 ms for this tenth check, so the elapsed time alone does not
    // release the update: nine checks were already past a second without one.
    s.CheckUpdate();
    EXPECT_EQ(mZeroConf.UpdateCount(), 1u);
    // A successful update clears the modified marks, which is what keeps the 30 checks below,
    // three whole periods, silent.
    EXPECT_FALSE(data.IsAnyModified());

    // Nothing changed: no update however long.
    Checks(s, 30);
    EXPECT_EQ(mZeroConf.UpdateCount(), 1u);

    // A refused update is tried again at the next period; a counted change
    // and an added entry count as changes too.
    data.GetImp()->mValueCounter++;
    // The failure is armed for one call only. The first ten checks spend it and UpdateCount stays
    // at 1, as it counts successes; the change must remain pending for the next ten to send it.
    mZeroConf.FailNext(CNetZeroConfInProc::eUpdateRecord, qor::sal::kZeroConfUnknown);
    Checks(s, 10);
    EXPECT_EQ(mZeroConf.UpdateCount(), 1u);
    Checks(s, 10);
    EXPECT_EQ(mZeroConf.UpdateCount(), 2u);
    data.Add(Name("extra"), 1u);
    // With the marks wiped, the added entry can only be noticed by something other than the
    // modified flags.
    data.ClearAllModified();
    Checks(s, 10);
    EXPECT_EQ(mZeroConf.UpdateCount(), 3u);
}

TEST_F(ZeroConf, PublishingAgainWithdrawsTheFirstRegistration)
{
    salNetZeroConfService service;
    ASSERT_TRUE(Publish(service, nullptr));
    // The same name twice would conflict unless the first went first.
    ASSERT_TRUE(Publish(service, nullptr));
    EXPECT_EQ(mZeroConf.RegisteredCount(), 1u);

    salNetZeroConfService other;
    EXPECT_FALSE(Publish(other, nullptr)) << "a name another publication holds";
}

TEST_F(ZeroConf, PublicationFailuresAreReported)
{
    CPropTable big;
    ASSERT_TRUE(big.MakeImp());
    for (int i = 0; i < 100; ++i) big.Add(Name(("entry_" + std::to_string(i)).c_str()), static_cast<std::uint32_t>(i));
    // eOpCount names no operation, so in these rows it means that no call is made to fail.
    struct TCase {
        const char* what;
        CNetZeroConfInProc::EOp failing;
        bool unwatchable;
        CPropTable* data;
    } const cases[] = {
        {"registration refused", CNetZeroConfInProc::eRegister, false, nullptr},
        {"descriptor cannot be watched", CNetZeroConfInProc::eOpCount, true, nullptr},
        {"user data a reader cannot join whole", CNetZeroConfInProc::eOpCount, false, &big},
    };
    for (const TCase& c : cases) {
        if (c.failing != CNetZeroConfInProc::eOpCount) mZeroConf.FailNext(c.failing, qor::sal::kZeroConfNameConflict);
        mZeroConf.SetUnwatchable(c.unwatchable);
        salNetZeroConfService service;
        EXPECT_FALSE(Publish(service, c.data)) << c.what;
        EXPECT_FALSE(service.Get()->IsPublishing()) << c.what;
        // Whatever step fails, BeginPublish has to undo the ones before it: no registration and no
        // back end reference may remain.
        EXPECT_EQ(mZeroConf.RegisteredCount(), 0u) << c.what;
        EXPECT_EQ(mZeroConf.ReferenceCount(), 0u) << c.what;
        mZeroConf.SetUnwatchable(false);
    }

    // A connection failing later stops the publication and tells its
    // publisher once, even when the publisher lets go of it then.
    salNetZeroConfService service;
    ASSERT_TRUE(Publish(service, nullptr));
    mZeroConf.BreakConnections();
    Frames(3);
    // The counter was never reset, so 1 also shows that the three failures above were told by the
    // return value alone and not by a notification.
    EXPECT_EQ(mPublisher.errors, 1);
    EXPECT_FALSE(service.Get()->IsPublishing());
    EXPECT_EQ(mZeroConf.RegisteredCount(), 0u);
}

TEST_F(ZeroConf, BrowsingKeepsOneRecordPerInstanceAndReportsItsFailures)
{
    salNetZeroConfService a, b;
    ASSERT_TRUE(Publish(a, nullptr, "a"));
    ASSERT_TRUE(Publish(b, nullptr, "b"));
    salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch(&mSearcher, "local", kType));
    ASSERT_TRUE(RunUntil([&] { return browser.ServicesFound().size() == 2; }));
    // A second search restarts: still one record per instance.
    ASSERT_TRUE(browser.BeginSearch(&mSearcher, "local", kType));
    // Restarting empties the list at once; otherwise the wait for two entries would be met by
    // those of the first search.
    EXPECT_TRUE(browser.ServicesFound().empty());
    ASSERT_TRUE(RunUntil([&] { return browser.ServicesFound().size() == 2; }));
    EXPECT_EQ(browser.Get()->RecordCount(), 2u);

    // A resolve that cannot start, or whose descriptor cannot be watched,
    // leaves its record failed and the instance unlisted.
    salNetZeroConfService c, d;
    // Only the resolve is armed to fail, so c itself registers normally and the running browser
    // meets the failure during the frames.
    mZeroConf.FailNext(CNetZeroConfInProc::eResolve, qor::sal::kZeroConfUnknown);
    ASSERT_TRUE(Publish(c, nullptr, "c"));
    Frames(3);
    ASSERT_TRUE(Publish(d, nullptr, "d"));
    // Set after d is published, because an unwatchable descriptor would refuse the publication
    // too. Only the browser's resolve of d then runs into it.
    mZeroConf.SetUnwatchable(true);
    Frames(3);
    mZeroConf.SetUnwatchable(false);
    EXPECT_EQ(browser.Get()->ResolveState("c._qortest._tcp.local."), CNetZeroConfServiceBrowser::eFailed);
    EXPECT_EQ(browser.Get()->ResolveState("d._qortest._tcp.local."), CNetZeroConfServiceBrowser::eFailed);
    EXPECT_EQ(browser.ServicesFound().size(), 2u);

    // Search refused at once, or unwatchable: false; a browse connection
    // failing later: the owner hears of it once.
    salNetZeroConfServiceBrowser refused;
    // The armed failure is used up by the first search, so the second one is refused for its
    // descriptor alone.
    mZeroConf.FailNext(CNetZeroConfInProc::eBrowse, qor::sal::kZeroConfUnknown);
    EXPECT_FALSE(refused.BeginSearch(&mSearcher, "local", kType));
    mZeroConf.SetUnwatchable(true);
    EXPECT_FALSE(refused.BeginSearch(&mSearcher, "local", kType));
    mZeroConf.SetUnwatchable(false);
    EXPECT_FALSE(refused.Get()->IsSearching());

    mZeroConf.BreakConnections();
    Frames(3);
    // The refused searches named the same searcher, so a count of 1 means that they reported by
    // returning false and only the broken connection sent a notification.
    EXPECT_EQ(mSearcher.failures, 1);
    EXPECT_FALSE(browser.Get()->IsSearching());
    EXPECT_TRUE(browser.ServicesFound().empty());
}

TEST(ZeroConfNames, FullNamesEscapeTheInstanceAndAreBounded)
{
    char full[qor::sal::kZeroConfMaxDomainName];
    // Escaping applies to the instance only: its dot and its backslash each gain a backslash,
    // while the dots of type and domain stay separators.
    ASSERT_TRUE(qor::sal::ZeroConfConstructFullName(full, "a.b\\c", "_x._tcp", "local"));
    EXPECT_STREQ(full, "a\\.b\\\\c._x._tcp.local.");
    // Final dots on the type and domain are accepted and not doubled.
    ASSERT_TRUE(qor::sal::ZeroConfConstructFullName(full, "n", "_x._tcp.", "local."));
    EXPECT_STREQ(full, "n._x._tcp.local.");
    const std::string longName(1100, 'n');
    EXPECT_FALSE(qor::sal::ZeroConfConstructFullName(full, longName.c_str(), "_x._tcp", "local"));
}

TEST(ZeroConfSetting, LocalByDefaultAvahiOnlyWhenNamed)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    using qor::sal::CNetZeroConf;
    // A missing setting is no error and means local; an unknown name or a value that is not text
    // is refused, yet still leaves the local back end chosen.
    struct TCase {
        const char* text;
        bool ok;
        CNetZeroConf::EBackEnd backEnd;
    } const cases[] = {
        {"{ .Net { .ScrambleKey 7 } }", true, CNetZeroConf::eLocal},
        {"{ .Net { .Discovery local } }", true, CNetZeroConf::eLocal},
        {"{ .Net { .Discovery \"Avahi\" } }", true, CNetZeroConf::eAvahi},
        {"{ .Net { .Discovery everywhere } }", false, CNetZeroConf::eLocal},
        {"{ .Net { .Discovery 1 } }", false, CNetZeroConf::eLocal},
    };
    for (const TCase& c : cases) {
        qor::res::CUnmanagedRes doc;
        ASSERT_TRUE(qortest::LoadConfigText(c.text, doc)) << c.text;
        // Starts as the non-default value, so a row expecting eLocal passes only if ReadSetting
        // writes its result, even when it returns false.
        CNetZeroConf::EBackEnd backEnd = CNetZeroConf::eAvahi;
        const qor::res::CResLock root(&doc);
        EXPECT_EQ(CNetZeroConf::ReadSetting(root(qor::res::CResLock::HStrNS("Net")), &backEnd), c.ok) << c.text;
        EXPECT_EQ(backEnd, c.backEnd) << c.text;
    }
}

} // namespace zeroconftest
