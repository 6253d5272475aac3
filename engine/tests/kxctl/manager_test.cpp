// The state-machine manager and the bundle resource: the runtime's start-up
// and stored numbering, bundles shared by file id, clips shared by content
// or by file id, frame slots, and bundles that do not read whole.
#include <fstream>
#include <unistd.h>

#include "ctl_fixture.h"
#include "kxNodes.h"
#include "kxNodeRegistration.h"
#include "kxNetworkDef.h"

namespace ctltest {
namespace {

// The skater's records and kExtra copies of its event track under the
// ids from 5000 on: more records than a release takes in one run.
constexpr std::uint32_t kExtra = 90;
std::vector<TRecordBytes> ManyRecords(const std::vector<TRecordBytes>& skater, std::uint32_t extra = kExtra)
{
    std::vector<TRecordBytes> records = skater;
    const TRecordBytes* track = nullptr;
    for (const TRecordBytes& r : skater)
        if (r.mType == KX::Manager::kAsset_EventTrackDiscrete) track = &r;
    if (!track) return {};
    for (std::uint32_t k = 0; k < extra; ++k) records.push_back({track->mType, 5000 + k, track->mBytes});
    return records;
}

class Manager : public CCtlTest {
protected:
    // Two bundles of the skater's records with the extra tracks, loaded:
    // the records (none when the skater has no event track), the objects
    // registered before and the two handles.
    struct TManyBundles {
        std::vector<TRecordBytes> mRecords;
        std::uint32_t mObjects = 0;
        gutStateMachineRes mFirst, mSecond;
    };
    TManyBundles LoadManyBundles()
    {
        PutSkater();
        TManyBundles many;
        many.mRecords = ManyRecords(mSkater->mRecords);
        mPack.Put("many.kxb", WriteBundle(many.mRecords));
        mPack.Put("many2.kxb", WriteBundle(many.mRecords));
        many.mObjects = KX::Manager::getNumRegisteredObjects();
        many.mFirst = mMachines.GetRes(vyn::io::CFileId("/kxpack/many.kxb"));
        many.mSecond = mMachines.GetRes(vyn::io::CFileId("/kxpack/many2.kxb"));
        return many;
    }
};

TEST_F(Manager, StartsTheRuntimeOnceWithTheStoredNumbering)
{
    CStateMachineMgr* mgr = Mgr();
    EXPECT_TRUE(mgr->IsStarted());
    {
        // A second manager shares the runtime the first one started, and
        // takes nothing of the first.
        gutStateMachineMgr second = gutStateMachineMgr::Create();
        ASSERT_FALSE(second.IsEmpty());
        EXPECT_NE(second.Get(), mgr);
        EXPECT_TRUE(second.Get()->IsStarted());
        EXPECT_EQ(mgr->GetRefCount(), 1) << "a second Create takes no reference";
    }
    EXPECT_TRUE(KX::Manager::isInitialised()) << "the runtime stays while the first manager uses it";
    // Stored networks name functions by these numbers.
    EXPECT_EQ(KX::Manager::getTaskQueuingFn(1), &KX::nodeAnimSyncEventsQueueTimePos);
    EXPECT_STREQ(KX::getNodeLibraryFnName(KX::NodeFnRegistry::TaskQueuing, 102),
                 "KX::nodeTransitSynchEventsQueueBlend2DurationEventTrackSets");
    EXPECT_NE(KX::Manager::getTaskQueuingFn(102), nullptr);
    EXPECT_EQ(KX::Manager::getImmediateTask(14), &KX::nodeOperatorVector3ToFloatImmediateUpdateFloat);
    uint32_t index = 99;
    EXPECT_TRUE(KX::Manager::findAnimationFormatRegistryEntryIndex("znc", index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(KX::Manager::findAnimationFormatRegistryEntryIndex("zna", index));
    EXPECT_EQ(index, 2u);
}

TEST_F(Manager, FrameSlotsComeBackLastInFirstOut)
{
    CStateMachineMgr* mgr = Mgr();
    EXPECT_EQ(mgr->ReserveOffset(), 0u);
    EXPECT_EQ(mgr->ReserveOffset(), 1u);
    EXPECT_EQ(mgr->ReserveOffset(), 2u);
    EXPECT_EQ(mgr->GetReservedOffsetCount(), 3u);
    mgr->ReleaseOffset(1);
    mgr->ReleaseOffset(0);
    EXPECT_EQ(mgr->GetReservedOffsetCount(), 1u);
    EXPECT_EQ(mgr->ReserveOffset(), 0u);
    EXPECT_EQ(mgr->ReserveOffset(), 1u);
    EXPECT_EQ(mgr->ReserveOffset(), 3u);
}

TEST_F(Manager, BundlesAreSharedByFileIdAndReadOnce)
{
    const vyn::io::CFileId file = PutSkater();
    const std::uint32_t objects = KX::Manager::getNumRegisteredObjects();
    {
        gutStateMachineRes a = mMachines.GetRes(file);
        const int opens = mPack.mOpens;
        gutStateMachineRes b = mMachines.GetRes(file);
        ASSERT_TRUE(a.IsValid());
        EXPECT_FALSE(a.Get()->IsCorrupt()) << KX::NetworkDef::getLocateFailure();
        EXPECT_NE(a.Get()->GetNetworkDef(), nullptr) << KX::NetworkDef::getLocateFailure();
        EXPECT_EQ(a.Get(), b.Get());
        EXPECT_EQ(mPack.mOpens, opens) << "the bundle is read once";
        EXPECT_EQ(Mgr()->GetResCount(), 1u);
        EXPECT_TRUE(a.Get()->AreAnimationsLoaded(0));
        EXPECT_EQ(Mgr()->GetLoadedAnimCount(), 2u);
        EXPECT_GT(KX::Manager::getNumRegisteredObjects(), objects);
    }
    // The last handle took the resource, its records and its clips away.
    EXPECT_EQ(Mgr()->GetResCount(), 0u);
    EXPECT_EQ(Mgr()->GetLoadedAnimCount(), 0u);
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects) << "the registry is left as it was";
    const int opens = mPack.mOpens;
    gutStateMachineRes again = mMachines.GetRes(file);
    EXPECT_TRUE(again.IsValid());
    EXPECT_GT(mPack.mOpens, opens) << "asked again, the file is read again";
}

TEST_F(Manager, RequestsAndStatesOfTheBundle)
{
    gutStateMachineRes res = mMachines.GetRes(PutSkater());
    ASSERT_TRUE(res.IsValid());
    EXPECT_EQ(res.GetNumRequests(), 2u);
    const char* names[5] = {};
    EXPECT_EQ(res.GetRequests(names, 5), 2u);
    EXPECT_STREQ(names[0], "Move");
    EXPECT_STREQ(names[1], "Stop");
    EXPECT_EQ(names[2], nullptr);
    EXPECT_EQ(res.GetRequestByIndex(2), nullptr);
    EXPECT_TRUE(res.ExistsRequest("Stop"));
    EXPECT_FALSE(res.ExistsRequest("move")) << "request names compare exactly";
    const gutStateInfo idle = res.GetStateInfo("Idle");
    ASSERT_FALSE(idle.IsEmpty());
    EXPECT_EQ(idle.GetID(), mSkater->mIdle);
    EXPECT_STREQ(idle.GetName(), "Idle");
    EXPECT_EQ(idle.GetType(), gutStateInfo::kState);
    EXPECT_TRUE(res.GetStateInfo("Nowhere").IsEmpty());
    EXPECT_TRUE(res.GetStateInfoFromID(0xFFFF).IsEmpty());

    // Ids and set indexes from callers are bounded.
    CStateMachineRes* r = res.Get();
    EXPECT_TRUE(r->GetStateInfoFromID(9999).IsEmpty());
    EXPECT_FALSE(r->AreAnimationsLoaded(1));
    EXPECT_FALSE(r->LoadAnimations(7));
    EXPECT_FALSE(r->UnloadAnimations(7));
    EXPECT_TRUE(r->UnloadAnimations(0));
    EXPECT_FALSE(r->AreAnimationsLoaded(0));
    EXPECT_TRUE(r->LoadAnimations(0));
    EXPECT_TRUE(r->AreAnimationsLoaded(0));
}

// A state by the path of the machines down to it: each name a child of the
// one before, compared exactly; a path that skips a machine, strays from
// the nodes' parents or holds an empty name finds nothing.
TEST_F(Manager, StatesAreFoundByThePathOfTheirMachines)
{
    gutStateMachineRes res = mMachines.GetRes(PutSkater("skater.kxb", TSkater::eNested));
    ASSERT_TRUE(res.IsValid());
    const struct {
        const char* mPath;
        std::uint16_t mNode; // 0xFFFF: none
    } cases[] = {
        {"Skating|Move", mSkater->mMove},
        {"Locomotion|Skating|Move", mSkater->mMove},
        {"locomotion|Skating|Move", 0xFFFF},
        {"Locomotion|Idle", mSkater->mIdle},
        {"Locomotion|Skating", mSkater->mInner},
        {"Locomotion|Move", 0xFFFF},
        {"Skating|Idle", 0xFFFF},
        {"Skating|Locomotion|Move", 0xFFFF},
        {"Locomotion||Move", 0xFFFF},
        {"|Move", 0xFFFF},
        {"Skating|", 0xFFFF},
        {"Nowhere|Move", 0xFFFF},
    };
    for (const auto& c : cases) {
        const gutStateInfo state = res.GetStateInfo(c.mPath);
        EXPECT_EQ(state.IsEmpty() ? std::uint16_t(0xFFFF) : state.GetID(), c.mNode) << c.mPath;
    }
}

TEST_F(Manager, UnreadableBundlesGiveUnloadedResources)
{
    const vyn::io::CFileId file = PutSkater();
    const std::uint32_t objects = KX::Manager::getNumRegisteredObjects();
    struct TCase {
        const char* what;
        std::size_t shortBy;
        const char* name;
    } cases[] = {
        {"a file that is not there", 0, "/kxpack/missing.kxb"},
        {"a bundle that reads one byte short", 1, "/kxpack/skater.kxb"},
    };
    for (const TCase& c : cases) {
        mPack.mShortBy = c.shortBy;
        gutStateMachineRes res = mMachines.GetRes(vyn::io::CFileId(c.name));
        EXPECT_FALSE(res.IsEmpty()) << c.what;
        EXPECT_FALSE(res.IsValid()) << c.what;
        EXPECT_EQ(res.GetNumRequests(), 0u) << c.what;
        EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects) << c.what;
        gutStateMachine machine(res);
        EXPECT_FALSE(machine.IsEmpty());
        EXPECT_FALSE(machine.SendRequest("Move")) << c.what;
    }
    mPack.mShortBy = 0;
    (void)file;
}

TEST_F(Manager, TrailingBytesEndTheWalkAsCorruptAndKeepTheRecords)
{
    PutSkater();
    for (std::size_t extra : {17u, 31u}) {
        Bytes bundle = mSkater->Bundle();
        bundle.insert(bundle.end(), extra, 0xAB);
        const std::string name = "tail" + std::to_string(extra) + ".kxb";
        mPack.Put(name, bundle);
        gutStateMachineRes res = mMachines.GetRes(vyn::io::CFileId(("/kxpack/" + name).c_str()));
        ASSERT_TRUE(res.IsValid());
        EXPECT_TRUE(res.Get()->IsCorrupt()) << extra;
        EXPECT_EQ(res.GetNumRequests(), 2u) << "the records before the damage stay";
    }
}

TEST_F(Manager, ClipsAreSharedByContentAndFreedWithTheLastReference)
{
    const vyn::io::CFileId file = PutSkater();
    // A second file of the same bytes: its records count against the first
    // bundle's registrations, its clips against the first bundle's clips.
    mPack.Put("copy.kxb", mSkater->Bundle());
    const std::uint32_t objects = KX::Manager::getNumRegisteredObjects();
    CStateMachineMgr* mgr = Mgr();
    gutStateMachineRes first = mMachines.GetRes(file);
    gutStateMachineRes second = mMachines.GetRes(vyn::io::CFileId("/kxpack/copy.kxb"));
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    EXPECT_EQ(mgr->GetLoadedAnimCount(), 2u);
    const auto* def = first.Get()->GetNetworkDef();
    const auto* clip = KX::Manager::getObjectPtrFromObjectID(1);
    EXPECT_EQ(clip, def) << "the first bundle registered the network";
    EXPECT_EQ(KX::Manager::getObjectRefCount(1), 2);

    // The object the first bundle registered outlives it while the second
    // counts on it: a state machine of the second bundle still steps.
    first = gutStateMachineRes();
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 1u);
    EXPECT_TRUE(KX::Manager::objectIsRegistered(100));
    EXPECT_EQ(KX::Manager::getObjectRefCount(100), 1);
    {
        THero hero;
        gutStateMachine machine(second);
        hero.mObj->SetAnimController(machine.GetAnimController());
        machine.Update(100);
        EXPECT_FALSE(machine.Get()->HasStepFailed()) << machine.Get()->GetStepFailure();
    }
    second = gutStateMachineRes();
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects);
    EXPECT_EQ(mgr->GetLoadedAnimCount(), 0u);
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 0u) << "the first bundle's block went with its last object";
}

// More records than a release takes in one run: two bundles of the same
// bytes share every object, and the first one's block stays until the
// second lets its objects go.
TEST_F(Manager, BundlesOfManyRecordsShareAndReleaseThemAll)
{
    auto [records, objects, first, second] = LoadManyBundles();
    ASSERT_FALSE(records.empty());
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    EXPECT_FALSE(first.Get()->IsCorrupt());
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects + records.size());
    EXPECT_EQ(KX::Manager::getObjectRefCount(5000 + kExtra - 1), 2);

    first = gutStateMachineRes();
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 1u);
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects + records.size());
    for (std::uint32_t k = 0; k < kExtra; ++k)
        EXPECT_EQ(KX::Manager::getObjectRefCount(std::int32_t(5000 + k)), 1) << k;

    second = gutStateMachineRes();
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects);
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 0u);
}

// Release takes the records listed at load back without a walk and finds
// the rest by walking the bundle: around where the list ends, two bundles
// of the same records released in either order leave every object counted
// once after the first and the registry as it was after the second.
TEST_F(Manager, BundlesAroundTheRecordsListedAtLoadReleaseEveryRecord)
{
    PutSkater();
    const std::uint32_t skater = std::uint32_t(mSkater->mRecords.size());
    const std::uint32_t listed = CStateMachineRes::kRecordsListedAtLoad;
    ASSERT_LT(skater, listed);
    for (const std::uint32_t total : {listed - 1, listed, listed + 1, listed + 64, listed + 65})
        for (const bool firstGoesFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << total << " records, first released first: " << firstGoesFirst);
            const std::vector<TRecordBytes> records = ManyRecords(mSkater->mRecords, total - skater);
            ASSERT_EQ(records.size(), total);
            mPack.Put("edge.kxb", WriteBundle(records));
            mPack.Put("edge2.kxb", WriteBundle(records));
            const std::uint32_t objects = KX::Manager::getNumRegisteredObjects();
            gutStateMachineRes first = mMachines.GetRes(vyn::io::CFileId("/kxpack/edge.kxb"));
            gutStateMachineRes second = mMachines.GetRes(vyn::io::CFileId("/kxpack/edge2.kxb"));
            ASSERT_TRUE(first.IsValid() && second.IsValid());
            ASSERT_EQ(KX::Manager::getNumRegisteredObjects(), objects + total);
            (firstGoesFirst ? first : second) = gutStateMachineRes();
            EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects + total);
            for (const TRecordBytes& r : records)
                EXPECT_EQ(KX::Manager::getObjectRefCount(std::int32_t(r.mId)), 1) << r.mId;
            (firstGoesFirst ? second : first) = gutStateMachineRes();
            EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects);
            EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 0u);
        }
}

// Releasing a bundle asks for no memory: with every allocation refused,
// the objects other bundles count on stay in a kept block (still readable),
// and the last release leaves the registry as it was.
struct TNoMemory {
    TNoMemory() : mSaved(QVP::Memory::config())
    {
        QVP::Memory::Config refusing = mSaved;
        refusing.alloc = [](size_t) -> void* { return nullptr; };
        refusing.allocAligned = [](size_t, size_t) -> void* { return nullptr; };
        refusing.calloc = [](size_t) -> void* { return nullptr; };
        QVP::Memory::init(refusing);
    }
    ~TNoMemory() { QVP::Memory::init(mSaved); }
    QVP::Memory::Config mSaved;
};

TEST_F(Manager, ReleasingBundlesNeedsNoMemory)
{
    auto [records, objects, first, second] = LoadManyBundles();
    ASSERT_FALSE(records.empty());
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    {
        TNoMemory none;
        first = gutStateMachineRes();
    }
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 1u);
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects + records.size());
    std::uint32_t sum = 0;
    for (const TRecordBytes& r : records) {
        const auto* object =
            static_cast<const std::uint8_t*>(KX::Manager::getObjectPtrFromObjectID(std::int32_t(r.mId)));
        ASSERT_NE(object, nullptr) << r.mId;
        sum += object[0]; // a freed block shows here under the address checker
    }
    (void)sum;
    {
        TNoMemory none;
        second = gutStateMachineRes();
    }
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects);
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 0u);

    // Alone, a bundle's own objects leave the registry with it.
    gutStateMachineRes alone = mMachines.GetRes(vyn::io::CFileId("/kxpack/many.kxb"));
    ASSERT_TRUE(alone.IsValid());
    {
        TNoMemory none;
        alone = gutStateMachineRes();
    }
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects);
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 0u);
}

TEST_F(Manager, ARecordRepeatedWithinABundleIsReleasedWithIt)
{
    PutSkater();
    std::vector<TRecordBytes> records = mSkater->mRecords;
    records.insert(records.begin() + 1, records.front()); // the rig twice
    mPack.Put("twice.kxb", WriteBundle(records));
    const std::uint32_t objects = KX::Manager::getNumRegisteredObjects();
    {
        gutStateMachineRes res = mMachines.GetRes(vyn::io::CFileId("/kxpack/twice.kxb"));
        ASSERT_TRUE(res.IsValid());
        EXPECT_EQ(KX::Manager::getObjectRefCount(100), 2);
    }
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), objects);
    EXPECT_EQ(CStateMachineRes::GetKeptBlockCount(), 0u);
}

TEST_F(Manager, ClipsOutsideThePackagesLoadFromPlainFiles)
{
    PutSkater();
    char folder[] = "/tmp/kxctlXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("skater.kxb", mSkater->Bundle());
    write("idle.zna", mSkater->mClips[0]);
    write("move.zna", mSkater->mClips[1]);
    {
        gutStateMachineRes res = mMachines.GetRes(vyn::io::CFileId((dir + "/skater.kxb").c_str()));
        ASSERT_TRUE(res.IsValid());
        EXPECT_TRUE(res.Get()->AreAnimationsLoaded(0)) << "clips without a digest load by file id";
        EXPECT_EQ(Mgr()->GetLoadedAnimCount(), 2u);
    }
    EXPECT_EQ(Mgr()->GetLoadedAnimCount(), 0u);
    for (const char* name : {"skater.kxb", "idle.zna", "move.zna"}) std::remove((dir + "/" + name).c_str());
    rmdir(folder);
}

// Kept split names answer what splitting answers, whichever names were
// split before, pushed out since or too long to keep.
TEST_F(Manager, ClipNamesSplitOnceAnswerAsSplittingDoes)
{
    CStateMachineMgr* mgr = Mgr();
    ASSERT_NE(mgr, nullptr);
    std::vector<std::string> names = {"idle.zna",
                                      "move.zna",
                                      "sub/idle.zna",
                                      "a\\b\\idle.zna",
                                      "/x/y/move.zna",
                                      "noext",
                                      "two.dots.zna",
                                      ".zna",
                                      "idle.ZNA",
                                      std::string(95, 'n') + "",
                                      std::string(96, 'l') + ".zna",
                                      std::string(200, 'k'),
                                      ""};
    for (int k = 0; k < 20; ++k) names.push_back("clip" + std::to_string(k) + ".zna");
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Every other pass walks the names backwards, so some are found
            // kept and some have been pushed out.
            const std::string& name = pass == 1 ? names[names.size() - 1 - i] : names[i];
            vyn::io::CFileId split;
            split.SetFullName(name.c_str());
            EXPECT_TRUE(mgr->ClipFileName(name.c_str()) == split.mFileName) << "pass " << pass << ": " << name;
            EXPECT_TRUE(mgr->ClipFileName(name.c_str()) == split.mFileName) << "again, pass " << pass << ": " << name;
        }
}

TEST_F(Manager, ClipFilesThatDoNotReadWholeOrNameNoFormatGiveNoClip)
{
    PutSkater();
    const Bytes& zna = mSkater->mClips[0];
    struct TCase {
        const char* what;
        unsigned available;
        unsigned size;
        const char* format;
    } cases[] = {
        {"a short read", unsigned(zna.size() - 1), unsigned(zna.size()), "zna"},
        {"an unknown format", unsigned(zna.size()), unsigned(zna.size()), "zzz"},
        {"a format named in another case", unsigned(zna.size()), unsigned(zna.size()), "ZNA"},
        {"an unknown size", unsigned(zna.size()), 0xFFFFFFFFu, "zna"},
    };
    for (const TCase& c : cases) {
        vyn::CMemInputStream stream(zna.data(), c.available);
        EXPECT_EQ(CStateMachineMgr::LoadAnimFile(&stream, c.size, c.format), nullptr) << c.what;
    }
    vyn::CMemInputStream whole(zna.data(), unsigned(zna.size()));
    KX::AnimSourceBase* clip = CStateMachineMgr::LoadAnimFile(&whole, unsigned(zna.size()), "zna");
    ASSERT_NE(clip, nullptr);
    clip->dislocate();
    QVP::Memory::memFree(clip);
}

TEST_F(Manager, TheManagerOutlivesItsMakerWhileABundleHoldsIt)
{
    gutStateMachineRes res = mMachines.GetRes(PutSkater());
    CStateMachineMgr* mgr = Mgr();
    mMachines = gutStateMachineMgr();
    EXPECT_EQ(mgr->GetRefCount(), 1) << "the bundle's reference";
    EXPECT_EQ(res.Get()->GetMgr(), mgr);
    EXPECT_TRUE(KX::Manager::isInitialised());
    EXPECT_TRUE(res.IsValid());
    // A clip still listed when the manager ends is freed with it.
    EXPECT_NE(mgr->LoadAnimFromPack(vyn::io::CFileId("/kxpack/idle.zna"), "zna"), nullptr);
    res = gutStateMachineRes();
    EXPECT_FALSE(KX::Manager::isInitialised()) << "the last manager went and stopped the runtime";
    mMachines = gutStateMachineMgr::Create(); // for the fixture's teardown
}

// Managers made side by side share nothing but the runtime: each lists its
// own bundles, clips, machines, frame slots and update counter, and the
// first one's end leaves the runtime to the other.
TEST_F(Manager, ManagersSideBySideKeepTheirOwnState)
{
    const vyn::io::CFileId file = PutSkater();
    gutStateMachineMgr other = gutStateMachineMgr::Create();
    ASSERT_FALSE(other.IsEmpty());
    CStateMachineMgr* a = Mgr();
    CStateMachineMgr* b = other.Get();
    {
        gutStateMachineRes ra = mMachines.GetRes(file);
        gutStateMachineRes rb = other.GetRes(file);
        ASSERT_TRUE(ra.IsValid());
        ASSERT_TRUE(rb.IsValid());
        EXPECT_NE(ra.Get(), rb.Get()) << "each manager reads its own bundle";
        EXPECT_EQ(ra.Get()->GetMgr(), a);
        EXPECT_EQ(rb.Get()->GetMgr(), b);
        EXPECT_EQ(a->GetResCount(), 1u);
        EXPECT_EQ(b->GetResCount(), 1u);
        EXPECT_EQ(a->GetLoadedAnimCount(), 2u);
        EXPECT_EQ(b->GetLoadedAnimCount(), 2u) << "clips are shared within a manager only";

        // Machines are listed by the manager of their bundle.
        gutStateMachine ma(ra), mb(rb), mb2(rb);
        EXPECT_EQ(ma.Get()->GetMgr(), a);
        EXPECT_EQ(a->GetMachineCount(), 1u);
        EXPECT_EQ(b->GetMachineCount(), 2u);

        // Frame slots and the update counter are each manager's own.
        EXPECT_EQ(a->ReserveOffset(), 0u);
        EXPECT_EQ(a->ReserveOffset(), 1u);
        EXPECT_EQ(b->ReserveOffset(), 0u);
        EXPECT_EQ(a->GetReservedOffsetCount(), 2u);
        EXPECT_EQ(b->GetReservedOffsetCount(), 1u);
        a->AdvanceUpdateCounter();
        a->AdvanceUpdateCounter();
        EXPECT_EQ(a->GetUpdateCounter(), 2u);
        EXPECT_EQ(b->GetUpdateCounter(), 0u);
    }
    EXPECT_EQ(a->GetMachineCount(), 0u);
    EXPECT_EQ(b->GetMachineCount(), 0u);
    EXPECT_EQ(a->GetResCount(), 0u);
    EXPECT_EQ(b->GetLoadedAnimCount(), 0u);

    // The fixture's manager goes first: the other keeps the runtime and
    // still reads and plays.
    mMachines = gutStateMachineMgr();
    EXPECT_TRUE(KX::Manager::isInitialised());
    {
        gutStateMachineRes rb = other.GetRes(file);
        ASSERT_TRUE(rb.IsValid());
        EXPECT_TRUE(rb.Get()->AreAnimationsLoaded(0));
    }
    other = gutStateMachineMgr();
    EXPECT_FALSE(KX::Manager::isInitialised());
    mMachines = gutStateMachineMgr::Create(); // for the fixture's teardown
}

} // namespace
} // namespace ctltest
