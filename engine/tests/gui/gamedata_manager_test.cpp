// The game-data manager: registration and order of providers, binding
// queries, and the game-data document saved to and loaded from files.
#include "gamedata_fixture.h"

#include <fstream>
#include <iterator>

#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/IGameDataProvider.h"
#include "gui/game/Settings.h"
#include "res/CUnmanagedRes.h"
#include "vyn/io/FileId.h"
#include "vyn/io/FileSystem.h"

namespace qor::guitest {
namespace {
namespace gamedata_manager_test {

// A provider that records what the manager asks of it.
class CProbe : public gui::IGameDataProvider {
public:
    CProbe(const char* id, int value) : mId(id), mValue(value) {}
    HStrNS GetId() const override { return mId; }
    void SetGameDataManager(gui::CGameDataManager* manager) override { mManager = manager; }
    void CreateQuery(gui::CGameDataQuery* query, const res::CResLock& description) override
    {
        query->mKey = description.ArrayVal(1).AsStrId(HStrNS());
        query->mKind = 7;
    }
    float QueryTReal(const gui::CGameDataQuery*) override { return static_cast<float>(mValue); }
    bool UnSerialize(const res::CResLock& block, float version) override
    {
        ++mLoads;
        mVersion = version;
        if (mRefuse) return false;
        mValue = block(HStrNS("value")).AsInt(-1);
        return true;
    }
    void Serialize(res::EditResRef& block) override { (void)block.AddPair(HStrNS("value"), mValue); }

    HStrNS mId;
    int mValue;
    gui::CGameDataManager* mManager = nullptr;
    int mLoads = 0;
    float mVersion = -1.0f;
    bool mRefuse = false;
};

bool FileBytes(const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

TEST(GameDataManager, ProvidersAreKeptSortedOncePerIdAndFound)
{
    gui::CGameDataManager data;
    CProbe a("alpha", 1), b("beta", 2), c("gamma", 3), second("Beta", 4);
    EXPECT_TRUE(data.AddProvider(&c));
    EXPECT_TRUE(data.AddProvider(&a));
    EXPECT_TRUE(data.AddProvider(&b));
    EXPECT_FALSE(data.AddProvider(nullptr));
    ASSERT_EQ(data.GetProviderCount(), 3u);
    for (std::uint32_t i = 1; i < data.GetProviderCount(); ++i)
        EXPECT_LT(data.GetProviderAt(i - 1).mId, data.GetProviderAt(i).mId);
    EXPECT_EQ(a.mManager, &data);

    // The same id again (in any letter case) replaces the provider in place.
    EXPECT_TRUE(data.AddProvider(&second));
    EXPECT_EQ(data.GetProviderCount(), 3u);
    EXPECT_EQ(data.FindProvider(HStrNS("BETA")), &second);
    EXPECT_EQ(data.FindProvider(HStrNS("delta")), nullptr);

    data.RemoveProvider(&b); // by id: takes out the entry that now holds `second`
    EXPECT_EQ(data.FindProvider(HStrNS("beta")), nullptr);
    EXPECT_EQ(data.GetProviderCount(), 2u);
    data.End();
    EXPECT_EQ(data.GetProviderCount(), 0u);
}

TEST(GameDataManager, QueriesBindToTheProviderNamedFirst)
{
    gui::CGameDataManager data;
    CProbe probe("probe", 5);
    EXPECT_TRUE(data.AddProvider(&probe));
    struct TCase {
        const char* description;
        bool bound;
    };
    const TCase cases[] = {
        {"[ probe volume ]", true},
        {"[ PROBE ]", true},
        {"[ other volume ]", false},
        {"[ \"probe\" volume ]", false}, // a string is not an id
        {"[ ]", false},
        {"{ .probe 1 }", false},
        {"7", false},
    };
    for (const TCase& c : cases) {
        gui::CGameDataQuery query;
        query.mKey = HStrNS("before");
        CTextDoc description(c.description);
        data.CreateQuery(&query, description.Root());
        EXPECT_EQ(query.mProvider == &probe, c.bound) << c.description;
        if (!c.bound) {
            EXPECT_EQ(query.mKey, HStrNS("before")) << c.description;
            EXPECT_EQ(query.QueryTReal(), 0.0f);
            EXPECT_STREQ(query.QueryString(), "");
        }
    }
    gui::CGameDataQuery query;
    CTextDoc description("[ probe volume ]");
    data.CreateQuery(&query, description.Root());
    EXPECT_EQ(query.mKey, HStrNS("volume"));
    EXPECT_EQ(query.QueryTReal(), 5.0f);
    // A copy keeps provider, key and kind but not the provider's record.
    query.mData = &probe;
    const gui::CGameDataQuery copy(query);
    EXPECT_EQ(copy.mProvider, &probe);
    EXPECT_EQ(copy.mKey, HStrNS("volume"));
    EXPECT_EQ(copy.mKind, 7);
    EXPECT_EQ(copy.mData, nullptr);
    query.mData = nullptr;
}

TEST(GameDataManager, DocumentRoundTripsThroughAFile)
{
    CTempFolder folder;
    const std::string path = folder.File("settings.dat");
    gui::CGameDataManager data(vyn::io::CFileSystem::GetInstance());
    data.SetVersion(10000.0f);
    // The later name interned first: the list (ordered by where names live)
    // and the file (ordered by name) would disagree if the file followed the
    // list, and the same game would write different files in different runs.
    CProbe b("zulu_block", 22), a("alpha_block", 11);
    EXPECT_TRUE(data.AddProvider(&a));
    EXPECT_TRUE(data.AddProvider(&b));
    ASSERT_TRUE(data.Save(vyn::io::CFileId(path.c_str())));

    // Written without compression: the version-1 magic and the tag "NONE".
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(FileBytes(path, bytes));
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "1FDQ");
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ENON");

    // The blocks in the order of their names, then "version".
    res::CUnmanagedRes doc;
    ASSERT_TRUE(res::LoadRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), doc));
    const res::CResLock root(&doc);
    ASSERT_EQ(root.GetCount(), 3u);
    EXPECT_EQ(root.DictKey(0).AsStrId(HStrNS()), HStrNS("alpha_block"));
    EXPECT_EQ(root.DictKey(1).AsStrId(HStrNS()), HStrNS("zulu_block"));
    EXPECT_EQ(root.DictKey(2).AsStrId(HStrNS()), HStrNS("version"));
    EXPECT_EQ(root(HStrNS("version")).AsFloat(0.0f), 10000.0f);

    gui::CGameDataManager fresh(vyn::io::CFileSystem::GetInstance());
    CProbe a2("alpha_block", 0), b2("zulu_block", 0);
    EXPECT_TRUE(fresh.AddProvider(&a2));
    EXPECT_TRUE(fresh.AddProvider(&b2));
    ASSERT_TRUE(fresh.Load(vyn::io::CFileId(path.c_str())));
    EXPECT_EQ(a2.mValue, 11);
    EXPECT_EQ(b2.mValue, 22);
    EXPECT_EQ(a2.mVersion, 10000.0f);
}

TEST(GameDataManager, LoadHandsBlocksOutAllOrNothing)
{
    gui::CGameDataManager data;
    CProbe a("alpha", 1), b("beta", 2), c("gamma", 3);
    EXPECT_TRUE(data.AddProvider(&a));
    EXPECT_TRUE(data.AddProvider(&b));
    EXPECT_TRUE(data.AddProvider(&c));
    // No "version", no block for beta, an entry that no provider has.
    CTextDoc document("{ .alpha { .value +5 } .gamma { .value +6 } .nobody { } }");
    EXPECT_TRUE(data.Load(document.Root()));
    EXPECT_EQ(a.mValue, 5);
    EXPECT_EQ(b.mLoads, 0);
    EXPECT_EQ(b.mValue, 2);
    EXPECT_EQ(c.mValue, 6);
    EXPECT_EQ(a.mVersion, 0.0f);

    // A refusal stops the providers after it in list order and puts back
    // what those before it held: whichever provider refuses, every value
    // stays as it was.
    CTextDoc all("{ .alpha { .value +7 } .beta { .value +8 } .gamma { .value +9 } .version 3.0 }");
    CProbe* byOrder[3] = {nullptr, nullptr, nullptr};
    for (std::uint32_t i = 0; i < 3; ++i) byOrder[i] = static_cast<CProbe*>(data.GetProviderAt(i).mProvider);
    data.SetVersion(10000.0f);
    for (std::uint32_t refusing = 0; refusing < 3; ++refusing) {
        for (CProbe* p : byOrder) p->mRefuse = false;
        byOrder[refusing]->mRefuse = true;
        const int loadsAfter = byOrder[2]->mLoads;
        EXPECT_FALSE(data.Load(all.Root())) << refusing;
        EXPECT_EQ(a.mValue, 5) << refusing;
        EXPECT_EQ(b.mValue, 2) << refusing;
        EXPECT_EQ(c.mValue, 6) << refusing;
        if (refusing < 2) EXPECT_EQ(byOrder[2]->mLoads, loadsAfter) << "not asked after the refusal";
        if (refusing > 0) EXPECT_EQ(byOrder[0]->mVersion, 10000.0f) << "handed back in the manager's format";
    }

    gui::CGameDataManager empty;
    EXPECT_TRUE(empty.Load(all.Root()));
    EXPECT_FALSE(empty.Load(res::CResLock()));
}

TEST(GameDataManager, MissingOrDamagedFilesTouchNoProvider)
{
    CTempFolder folder;
    const std::string path = folder.File("settings.dat");
    gui::CGameDataManager data(vyn::io::CFileSystem::GetInstance());
    gui::CSettings settings(HStrNS("Option"));
    EXPECT_TRUE(data.AddProvider(&settings));
    settings.SetTReal(HStrNS("volume"), 0.75f);
    EXPECT_FALSE(data.Load(vyn::io::CFileId(path.c_str())));
    ASSERT_TRUE(data.Save(vyn::io::CFileId(path.c_str())));
    std::vector<unsigned char> good;
    ASSERT_TRUE(FileBytes(path, good));

    settings.SetTReal(HStrNS("volume"), 0.1f);
    const std::vector<std::vector<unsigned char>> damaged = {
        {},
        std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2),
        [&] {
            auto b = good;
            b[b.size() / 2] ^= 0x40; // the digest no longer matches
            return b;
        }(),
        {'1', 'F', 'D', 'Q', 'Z', 'Z', 'Z', 'Z'},
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged[i].data()), static_cast<std::streamsize>(damaged[i].size()));
        EXPECT_FALSE(data.Load(vyn::io::CFileId(path.c_str()))) << "case " << i;
        EXPECT_EQ(settings.GetTReal(HStrNS("volume")), 0.1f) << "case " << i;
    }
    // A save that cannot be written (its folder is a file) fails and keeps
    // the file there.
    EXPECT_FALSE(data.Save(vyn::io::CFileId(folder.File("settings.dat/inner.dat").c_str())));
    std::vector<unsigned char> after;
    ASSERT_TRUE(FileBytes(path, after));
    EXPECT_EQ(after, damaged.back());
}

TEST(GameDataManager, ARelativeNameIsSavedUnderTheWorkingFolder)
{
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    ASSERT_NE(fs, nullptr);
    gui::CGameDataManager data(vyn::io::CFileSystem::GetInstance());
    const std::string name = "qor_gdata_relative_test.dat";
    ASSERT_TRUE(data.Save(vyn::io::CFileId(name.c_str())));
    std::string where = fs->FullPath(vyn::io::CPath()).c_str();
    if (!where.empty() && where.back() != '/') where += '/';
    where += name;
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(FileBytes(where, bytes)) << where;
    std::remove(where.c_str());
    // With no providers the document holds only "version".
    CTextDoc empty("{ .version 0.0 }");
    EXPECT_TRUE(data.Load(empty.Root()));
}

} // namespace gamedata_manager_test
} // namespace
} // namespace qor::guitest
