/*
 * Checks the runtime's registries and its start and stop from the outside, through calls that add,
 * look up and remove entries. Most tests run on a fixture that starts the runtime beforehand and
 * ends it afterwards with a check on host memory; the lifecycle tests start it themselves, because
 * they cover a failed start, the built-in memory and repeated restarts. Function registries hand
 * out ids by position and keep repeats, while the object registry allows an id once and keeps its
 * entries in registration order. The longest test runs random operations on the object registry
 * beside a plain list and compares the answers after each step.
 */
#include "KxTestHost.h"

#include "kxManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace manager_test {

using KX::Manager;
using kxtest::HostMemory;
using kxtest::RuntimeTest;

namespace {

// The tests use this function for its address and the id it is given; its body plays no part in
// any check.
KX::Task* queuingA(KX::NodeDef*, KX::TaskQueue*, KX::Network*, KX::Dependencies*, KX::Task*, KX::TaskParameter*)
{
    return nullptr;
}
KX::Task* queuingB(KX::NodeDef*, KX::TaskQueue*, KX::Network*, KX::Dependencies*, KX::Task*, KX::TaskParameter*)
{
    return nullptr;
}
void deleteFn(const KX::NodeDef*, KX::Network*, uint16_t) {}
// The callbacks for formats and attribute types do no work and report success; the tests compare
// their addresses with what the registries answer.
bool animLocate(KX::AnimSourceBase*, uint32_t) { return true; }
void animDislocate(KX::AnimSourceBase*) {}
bool attrLocate(KX::AttribData*, uint32_t) { return true; }
bool attrDislocate(KX::AttribData*) { return true; }

using ManagerRegistries = RuntimeTest;

// An id is the place in the registry plus one, so 0 is never a valid id and is free to mean a
// refused registration. Looking up a function that is not there answers kInvalidId instead, so the
// two failures have different values.
TEST_F(ManagerRegistries, NodeFunctionIdsStartAtOneAndMissesAnswerNullOrInvalid)
{
    EXPECT_EQ(Manager::getTaskQueuingFnID(queuingA), Manager::kInvalidId) << "empty registry";
    EXPECT_EQ(Manager::registerTaskQueuingFn(queuingA), 1u);
    EXPECT_EQ(Manager::registerTaskQueuingFn(queuingB), 2u);
    EXPECT_EQ(Manager::getTaskQueuingFn(1), &queuingA);
    EXPECT_EQ(Manager::getTaskQueuingFn(2), &queuingB);
    // Ids 0 and 3 lie just outside the two taken ids, 1 and 2, so both ends of the range check are
    // covered.
    EXPECT_EQ(Manager::getTaskQueuingFn(0), nullptr);
    EXPECT_EQ(Manager::getTaskQueuingFn(3), nullptr);
    EXPECT_EQ(Manager::getTaskQueuingFnID(queuingB), 2u);
    // Each registry counts by itself.
    EXPECT_EQ(Manager::registerDeleteNodeInstanceFn(deleteFn), 1u);
    // One delete function is registered by now, so this miss comes from the search itself and not
    // from an empty registry.
    EXPECT_EQ(Manager::getDeleteNodeInstanceFnID(nullptr), Manager::kInvalidId);
    // The first registration of a repeated function wins.
    EXPECT_EQ(Manager::registerTaskQueuingFn(queuingA), 3u);
    EXPECT_EQ(Manager::getTaskQueuingFnID(queuingA), 1u);
}

// Distinct functions, each with a body of its own so that no linker folds
// two into one address.
volatile int gNumberedSink = 0;
template <int N>
KX::Task* numberedQueuing(KX::NodeDef*, KX::TaskQueue*, KX::Network*, KX::Dependencies*, KX::Task*, KX::TaskParameter*)
{
    gNumberedSink = N;
    return nullptr;
}
// Expands the integer pack into a table known at compile time: element i is the address of
// numberedQueuing<i>, so an index into the table also names the function.
template <int... N>
constexpr std::array<KX::TaskQueuingFn, sizeof...(N)> numberedQueuingFns(std::integer_sequence<int, N...>)
{
    return {&numberedQueuing<N>...};
}

// The registry is filled to its last place with 1020 different functions and 4 repeats. The
// reverse look-up must then still give each function its first id, and must give none to the 80
// functions that were left out.
TEST_F(ManagerRegistries, AFullRegistryAnswersEveryFunctionsFirstIdUntilTheRuntimeEnds)
{
    static constexpr auto kFns = numberedQueuingFns(std::make_integer_sequence<int, 1100>());
    // With room for 1024 functions this is 1020. The repeats are functions 0, 97, 194 and 291,
    // which take ids 1021 to 1024 while their look-ups keep answering 1, 98, 195 and 292.
    constexpr uint32_t kRegistered = Manager::kMaxTaskQueuingFns - 4;
    for (uint32_t i = 0; i < kRegistered; ++i)
        ASSERT_EQ(Manager::registerTaskQueuingFn(kFns[i]), i + 1);
    // Repeats take the last places and leave the first ids standing.
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(Manager::registerTaskQueuingFn(kFns[i * 97]), kRegistered + i + 1);
    // Function 1020 has not been registered before, so the refusal is about space alone. The loop
    // over the unregistered functions below starts with this one and so also shows that the
    // refused call left no trace.
    EXPECT_EQ(Manager::registerTaskQueuingFn(kFns[kRegistered]), 0u) << "full";
    for (uint32_t i = 0; i < kRegistered; ++i)
        ASSERT_EQ(Manager::getTaskQueuingFnID(kFns[i]), i + 1) << i;
    for (uint32_t i = kRegistered; i < kFns.size(); ++i)
        ASSERT_EQ(Manager::getTaskQueuingFnID(kFns[i]), Manager::kInvalidId) << i;

    // A runtime started again knows only what it registers again.
    ASSERT_TRUE(Manager::termKalvexLib());
    // The runtime has to be running again when the test ends, since TearDown expects to end it
    // successfully and compares the live host blocks with the number taken before the first start.
    ASSERT_TRUE(KX::startRuntimeForHost(mHost));
    EXPECT_EQ(Manager::getTaskQueuingFnID(kFns[0]), Manager::kInvalidId);
    // Function 700 had id 701 before the restart, so an answer kept from the earlier run would
    // differ from the 1 expected here.
    EXPECT_EQ(Manager::registerTaskQueuingFn(kFns[700]), 1u);
    EXPECT_EQ(Manager::getTaskQueuingFnID(kFns[700]), 1u);
    EXPECT_EQ(Manager::getTaskQueuingFnID(kFns[5]), Manager::kInvalidId);
}

// Fills each registry to its limit and expects exactly one more entry to be refused. The limits
// are written as numbers, so changing a capacity in the runtime makes this test fail until the
// table is changed too.
TEST_F(ManagerRegistries, CapacitiesAreLimitsThatRefuse)
{
    // One registry: the number of entries it must accept and a call that adds one, answering true
    // when the entry was taken. The call adds the same entry each time, which works because these
    // registries accept repeats, and several of them null functions.
    struct Case {
        const char* name;
        uint32_t capacity;
        std::function<bool()> add;
    };
    const Case cases[] = {
        {"task queuing", 1024, [] { return Manager::registerTaskQueuingFn(queuingA) != 0; }},
        {"immediate", 1024, [] { return Manager::registerImmediateTask(nullptr) != 0; }},
        {"init instance", 256, [] { return Manager::registerInitNodeInstanceFn(nullptr) != 0; }},
        {"static mem reqs", 256, [] { return Manager::registerGetNodeInstanceStaticMemReqsFn(nullptr) != 0; }},
        {"delete", 256, [] { return Manager::registerDeleteNodeInstanceFn(deleteFn) != 0; }},
        {"update connections", 256, [] { return Manager::registerUpdateNodeConnectionsFn(nullptr) != 0; }},
        {"has queuing", 256, [] { return Manager::registerHasQueuingFunctionForSemanticFn(nullptr) != 0; }},
        {"node init data", 16, [] { return Manager::registerNodeInitDataType(0, nullptr, nullptr); }},
        {"attribute types", 128,
         [] { return Manager::registerAttrDataType(7, attrLocate, attrDislocate, nullptr, nullptr, nullptr); }},
        {"transition conditions", 256,
         [] {
             return Manager::registerTransitCondType(601, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr);
         }},
        {"formats", 16,
         [] {
             // Formats are numbered from 0, so 0 is a good answer here and a refusal has to be
             // told by kInvalidId, unlike the function registries above.
             return Manager::registerAnimationFormat("zna", 2, animLocate, animDislocate, nullptr, nullptr) !=
                    Manager::kInvalidId;
         }},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.capacity; ++i)
            ASSERT_TRUE(c.add()) << c.name << " refused entry " << i;
        // The loop has used up places 0 to capacity - 1, so this is the first call without a place
        // left.
        EXPECT_FALSE(c.add()) << c.name << " accepted an entry past its capacity";
    }
    // The last valid id still gives its function, so the refused call did not overwrite the final
    // place.
    EXPECT_EQ(Manager::getTaskQueuingFn(1024), &queuingA);
    EXPECT_EQ(Manager::getNumAnimationFormatRegistryEntries(), 16u);
}

TEST_F(ManagerRegistries, TypeRegistriesFindTheFirstEntryByTypeId)
{
    ASSERT_TRUE(Manager::registerAttrDataType(5, attrLocate, attrDislocate, nullptr, nullptr, nullptr));
    // A second registration of a type is accepted but stays hidden behind the first. Its functions
    // are null, so the look-ups below would answer null if the later entry won.
    ASSERT_TRUE(Manager::registerAttrDataType(5, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Manager::getAttribLocateFn(5), &attrLocate);
    EXPECT_EQ(Manager::getAttribDislocateFn(5), &attrDislocate);
    EXPECT_EQ(Manager::getAttribLocateFn(6), nullptr);
    // Small ids answer from a direct table, large ones by the search: both
    // give the first registration and nothing for an id never registered.
    for (const uint16_t id : {uint16_t(0), uint16_t(255), uint16_t(256), uint16_t(40000)}) {
        // The first entry has only a locate function and the second only a dislocate function. The
        // null expected for dislocate shows that the first entry answers as a whole, and that a
        // missing function is not filled in from a later entry with the same id.
        ASSERT_TRUE(Manager::registerAttrDataType(id, attrLocate, nullptr, nullptr, nullptr, nullptr)) << id;
        ASSERT_TRUE(Manager::registerAttrDataType(id, nullptr, attrDislocate, nullptr, nullptr, nullptr)) << id;
        EXPECT_EQ(Manager::getAttribLocateFn(id), &attrLocate) << id;
        EXPECT_EQ(Manager::getAttribDislocateFn(id), nullptr) << id;
        // The order of the ids matters: 255 probes 256 before 256 is registered in the next round.
        // Putting 256 first would make that probe find an entry.
        EXPECT_EQ(Manager::getAttribLocateFn(uint16_t(id + 1)), nullptr) << id;
    }
    ASSERT_TRUE(
        Manager::registerTransitCondType(617, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(Manager::getTransitCondRegistryEntry(617), nullptr);
    EXPECT_EQ(Manager::getTransitCondRegistryEntry(617)->m_typeId, 617u);
    EXPECT_EQ(Manager::getTransitCondRegistryEntry(618), nullptr);
}

TEST_F(ManagerRegistries, FormatNamesAreCutToFifteenCharactersAndFoundByNameOrType)
{
    // The answer is the zero-based index of the entry, which is separate from the type given as
    // second argument: type 4 sits at index 0 and type 3 at index 1.
    EXPECT_EQ(Manager::registerAnimationFormat("znc", 4, animLocate, animDislocate, queuingA, queuingB), 0u);
    EXPECT_EQ(Manager::registerAnimationFormat("znb", 3, animLocate, animDislocate, queuingA, queuingB), 1u);
    // The name has 20 characters, of which a to o, the first 15, are kept. A search compares the
    // name as given and does not cut it first, so the full name misses and the cut one is found.
    EXPECT_EQ(Manager::registerAnimationFormat("abcdefghijklmnopqrst", 9, nullptr, nullptr, nullptr, nullptr), 2u);
    EXPECT_STREQ(Manager::getAnimationFormatRegistryEntry(2)->m_name, "abcdefghijklmno");
    EXPECT_EQ(Manager::findAnimationFormatRegistryEntry("abcdefghijklmnopqrst"), nullptr);
    EXPECT_EQ(Manager::findAnimationFormatRegistryEntry("abcdefghijklmno"),
              Manager::getAnimationFormatRegistryEntry(2));

    const char* names[] = {"znc", "znb", "abcdefghijklmno"};
    for (uint32_t i = 0; i < Manager::getNumAnimationFormatRegistryEntries(); ++i)
        EXPECT_STREQ(Manager::getAnimationFormatRegistryEntry(i)->m_name, names[i]);
    EXPECT_EQ(Manager::getAnimationFormatRegistryEntry(3), nullptr);

    // Starts at a value that is no entry's index, so the 1 checked below must have been written by
    // the look-up.
    uint32_t index = 77;
    EXPECT_TRUE(Manager::findAnimationFormatRegistryEntryIndex(3u, index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(Manager::findAnimationFormatRegistryEntryIndex("ZNB", index)) << "names are case-sensitive";
    // Index 2 exists but no format has type 2, so a look-up that mixed up type and index would
    // succeed here.
    EXPECT_FALSE(Manager::findAnimationFormatRegistryEntryIndex(2u, index));
    EXPECT_EQ(index, 1u) << "a miss leaves the index untouched";
    EXPECT_EQ(Manager::findAnimationFormatRegistryEntry(4u)->m_sampleTransformsQueuingFn, &queuingA);
}

TEST_F(ManagerRegistries, ObjectRegistryKeepsOrderCountsAndRefusesRepeats)
{
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(Manager::registerObject(&a, Manager::kAsset_Rig, 10));
    ASSERT_TRUE(Manager::registerObject(&b, Manager::kAsset_RigToAnimMap, 11));
    ASSERT_TRUE(Manager::registerObject(&c, Manager::kAsset_EventTrackCurve, 12));
    // A plain registration starts the count at 0, so the first increment gives 1. The refused
    // repeat on the next line must leave that count, the object and the type as they were.
    EXPECT_EQ(Manager::incObjectRefCount(10), 1);
    EXPECT_FALSE(Manager::registerObject(&d, Manager::kAsset_NetworkDef, 10));
    EXPECT_EQ(Manager::getObjectPtrFromObjectID(10), &a);
    EXPECT_EQ(Manager::getRegisteredObjectType(10), uint32_t(Manager::kAsset_Rig));
    EXPECT_EQ(Manager::getObjectRefCount(10), 1);

    // A count can fall to -1, which is also the answer for an unknown id, as the checks on 99
    // show. A caller therefore cannot tell the two apart by the count alone.
    EXPECT_EQ(Manager::decObjectRefCount(11), -1) << "no floor at zero";
    EXPECT_EQ(Manager::getObjectRefCount(&b), -1);
    EXPECT_EQ(Manager::getObjectRefCount(99), -1);
    EXPECT_EQ(Manager::incObjectRefCount(99), -1);
    EXPECT_EQ(Manager::getObjectPtrFromObjectID(99), nullptr);
    EXPECT_EQ(Manager::getObjectIDFromObjectPtr(&c), 12);
    EXPECT_EQ(Manager::getAssetTypeFromObjectPtr(&c), uint32_t(Manager::kAsset_EventTrackCurve));

    // Unregistering the middle entry keeps the others in order; the freed
    // entry is the one the next registration reuses.
    Manager::ObjectRegistryEntry* middle = Manager::FindRegEntryFromID(11, nullptr);
    ASSERT_TRUE(Manager::unregisterObject(&b));
    EXPECT_FALSE(Manager::unregisterObject(11));
    Manager::ObjectRegistryEntry* prev = nullptr;
    // The second argument receives the entry that comes before the found one in the order. With
    // the middle entry gone, id 12 must follow directly on id 10.
    Manager::ObjectRegistryEntry* third = Manager::FindRegEntryFromID(12, &prev);
    EXPECT_EQ(prev, Manager::FindRegEntryFromID(10, nullptr));
    ASSERT_TRUE(Manager::registerObject(&d, Manager::kAsset_NetworkDef, 13));
    // Storage and order are separate: id 13 takes over the storage that id 11 had, yet comes last
    // in the order, behind id 12.
    EXPECT_EQ(Manager::FindRegEntryFromID(13, &prev), middle);
    EXPECT_EQ(prev, third);
    EXPECT_EQ(Manager::getNumRegisteredObjects(), 3u);
    for (int32_t id : {10, 12, 13})
        EXPECT_TRUE(Manager::unregisterObject(id));
}

// Look-ups by id against a plain list in registration order, over random
// registrations, removals (by id and by object), counts and look-ups: an
// answer remembered from an entry since taken out, or taken out and reused
// under another id, object or type, must never come back.
TEST_F(ManagerRegistries, LookUpsByIdFollowEveryRegistrationAndRemoval)
{
    // One row of the model the registry is compared with. Rows stay in registration order, and the
    // removal by object relies on that.
    struct TObj {
        int32_t id;
        void* object;
        uint32_t type;
    };
    static char objects[16];
    std::vector<TObj> model;
    const auto find = [&](int32_t id) {
        return std::find_if(model.begin(), model.end(), [id](const TObj& o) { return o.id == id; });
    };
    // The fixed seed gives the same sequence on each run, so the step number in a failure message
    // can be reached again.
    std::mt19937 rng(41);
    // Ids 256 apart share a memo slot; the small range makes repeats common.
    const auto randomId = [&] { return int32_t(rng() % 24) + (rng() % 3 == 0 ? 256 : 0); };
    for (int step = 0; step < 3000; ++step) {
        const int32_t id = randomId();
        // There are 16 objects for 48 possible ids, so one object is often registered under
        // several ids at once and removal by object has to choose between them.
        void* object = &objects[rng() % 16];
        const uint32_t type = 1 + rng() % 2;
        // Taken before the switch, because the cases below change the model and the expected
        // answer depends on the state before the step.
        const bool known = find(id) != model.end();
        switch (rng() % 4) {
        case 0:
            ASSERT_EQ(Manager::registerObject(object, type, id), !known);
            if (!known)
                model.push_back({id, object, type});
            break;
        case 1:
            ASSERT_EQ(Manager::unregisterObject(id), known);
            if (known)
                model.erase(find(id));
            break;
        case 2: {
            // The walk by object takes out the earliest registration holding it.
            const auto first =
                std::find_if(model.begin(), model.end(), [object](const TObj& o) { return o.object == object; });
            ASSERT_EQ(Manager::unregisterObject(object), first != model.end());
            if (first != model.end())
                model.erase(first);
            break;
        }
        default:
            // For a known id the call only raises the count of the earlier object, so the model
            // gains a row only when the id was free. Counts themselves are not compared in this
            // test.
            if (Manager::countObject(object, type, id) && !known)
                model.push_back({id, object, type});
            break;
        }
        // Probes all 48 ids after each step, both 0 to 23 and 256 to 279. This also leaves
        // remembered hits and misses behind just before the next step changes the registry, which
        // is when a stale answer would show.
        for (int32_t k = 0; k < 24; ++k)
            for (int32_t probe : {k, k + 256}) {
                const auto it = find(probe);
                void* const expected = it == model.end() ? nullptr : it->object;
                const uint32_t expectedType = it == model.end() ? uint32_t(Manager::kInvalidId) : it->type;
                ASSERT_EQ(Manager::getObjectPtrFromObjectID(probe), expected) << "step " << step;
                ASSERT_EQ(Manager::getRegisteredObjectType(probe), expectedType) << "step " << step;
                // These are the two types the steps use. An absent id has kInvalidId as its
                // expected type, matches neither and so must answer null for both.
                for (uint32_t t : {1u, 2u})
                    ASSERT_EQ(Manager::getObjectOfType(probe, t), expectedType == t ? expected : nullptr)
                        << "step " << step;
            }
    }
    for (const TObj& o : model)
        EXPECT_TRUE(Manager::unregisterObject(o.id));
}

// A loader's count: registering at the end of the order when the id is
// free, counting the earlier object otherwise, refusing an entry without an
// object or a full pool; and the count taken back with its object.
TEST_F(ManagerRegistries, CountingAnObjectRegistersItOnceAndCountsItAfter)
{
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(Manager::registerObject(&a, Manager::kAsset_Rig, 10));
    EXPECT_EQ(Manager::countObject(&b, Manager::kAsset_NetworkDef, 11), &b);
    // The caller offers c but gets b back, so a loader has to go on with the returned object and
    // not with its own.
    EXPECT_EQ(Manager::countObject(&c, Manager::kAsset_Rig, 11), &b) << "the earlier registration is counted";
    EXPECT_EQ(Manager::getObjectRefCount(11), 2);
    EXPECT_EQ(Manager::getRegisteredObjectType(11), uint32_t(Manager::kAsset_NetworkDef));
    Manager::ObjectRegistryEntry* prev = nullptr;
    ASSERT_NE(Manager::FindRegEntryFromID(11, &prev), nullptr);
    EXPECT_EQ(prev, Manager::FindRegEntryFromID(10, nullptr)) << "registered after the others";
    EXPECT_EQ(Manager::countObject(&a, Manager::kAsset_Rig, 10), &a);
    EXPECT_EQ(Manager::getObjectRefCount(10), 1) << "an object registered without a count gets its first";

    // A plain registration does accept a null object, but counting on that id answers null and
    // leaves the count at 0.
    ASSERT_TRUE(Manager::registerObject(nullptr, Manager::kAsset_Rig, 12));
    EXPECT_EQ(Manager::countObject(&c, Manager::kAsset_Rig, 12), nullptr);
    EXPECT_EQ(Manager::getObjectRefCount(12), 0) << "an entry without an object is left alone";

    // Starts as a different object, so the checks show that the call writes its second argument:
    // the registered object on a hit and null on a miss. The count falls from 2 to 1 and the entry
    // stays registered.
    void* object = &c;
    EXPECT_EQ(Manager::uncountObject(11, object), 1);
    EXPECT_EQ(object, &b);
    EXPECT_EQ(Manager::uncountObject(99, object), -1);
    EXPECT_EQ(object, nullptr);
    for (int32_t id : {10, 11, 12})
        EXPECT_TRUE(Manager::unregisterObject(id));

    // The pool has to be empty here, since the loop needs all its places and reuses ids 10, 11 and
    // 12, which were unregistered just above.
    static char objects[Manager::kMaxRegisteredObjects];
    for (uint32_t i = 0; i < Manager::kMaxRegisteredObjects; ++i)
        ASSERT_EQ(Manager::countObject(&objects[i], 1, int32_t(i)), &objects[i]);
    EXPECT_EQ(Manager::countObject(&a, 1, 5000), nullptr) << "a full pool";
    EXPECT_EQ(Manager::countObject(&a, 1, 7), &objects[7]) << "a full pool still counts what it holds";
    for (uint32_t i = 0; i < Manager::kMaxRegisteredObjects; ++i)
        EXPECT_TRUE(Manager::unregisterObject(int32_t(i)));
}

TEST_F(ManagerRegistries, CountsTheObjectsStartingInsideABlock)
{
    static char block[8];
    static char after[1];
    ASSERT_TRUE(Manager::registerObject(&block[0], 1, 1));
    ASSERT_TRUE(Manager::registerObject(&block[7], 1, 2));
    ASSERT_TRUE(Manager::registerObject(after, 1, 3));
    ASSERT_TRUE(Manager::registerObject(nullptr, 1, 4));
    EXPECT_EQ(Manager::countObjectsWithin(block, sizeof block), 2u) << "both ends in, the byte past out";
    // Covers bytes 1 to 6 only, so the objects at bytes 0 and 7 fall just outside on either side.
    EXPECT_EQ(Manager::countObjectsWithin(&block[1], 6), 0u);
    EXPECT_EQ(Manager::countObjectsWithin(nullptr, 0), 0u) << "an entry without an object is in no block";
    for (int32_t id : {1, 2, 3, 4})
        EXPECT_TRUE(Manager::unregisterObject(id));
}

TEST_F(ManagerRegistries, ObjectPoolRefusesThe4097thObject)
{
    static char objects[Manager::kMaxRegisteredObjects + 1];
    for (uint32_t i = 0; i < Manager::kMaxRegisteredObjects; ++i)
        ASSERT_TRUE(Manager::registerObject(&objects[i], 1, int32_t(i)));
    EXPECT_FALSE(Manager::registerObject(&objects[Manager::kMaxRegisteredObjects], 1, 5000));
    // Taking out one entry frees exactly the place that the object refused a moment ago now gets.
    EXPECT_TRUE(Manager::unregisterObject(17));
    EXPECT_TRUE(Manager::registerObject(&objects[Manager::kMaxRegisteredObjects], 1, 5000));
}

TEST_F(ManagerRegistries, AnimationCallbacksReachTheHost)
{
    // The test host hands this pointer back without reading through it, so any distinct address
    // that is not null will do.
    auto* clip = reinterpret_cast<KX::AnimSourceBase*>(&mHost);
    mHost.mClips[7] = clip;
    EXPECT_EQ(Manager::requestAnimation(7, &mHost), clip);
    // Clip 8 is not in the host's table, so the host answers null and counts no reference.
    EXPECT_EQ(Manager::requestAnimation(8, &mHost), nullptr);
    EXPECT_EQ(mHost.mRefs[7], 1);
    Manager::releaseAnimation(7, clip, &mHost);
    EXPECT_EQ(mHost.mRefs[7], 0);
}

TEST(ManagerLifecycle, StartFailsVisiblyWhenThePoolCannotBeAllocated)
{
    // Must be set before the start. The host's other allocation hooks go through the aligned one,
    // so they fail as well.
    HostMemory::sFailAligned = true;
    kxtest::TestHost host;
    EXPECT_FALSE(KX::startRuntimeForHost(host));
    // A failed start has to leave both the manager and the memory layer stopped, and registering
    // an object afterwards must be refused cleanly.
    EXPECT_FALSE(Manager::isInitialised());
    EXPECT_FALSE(QVP::Memory::isInitialised());
    EXPECT_FALSE(Manager::registerObject(&host, 1, 1));
    // The flag is static and outlives this test. The fixture's SetUp clears it, but the lifecycle
    // tests below do not, so it is reset here; the checks above use EXPECT so that a failure still
    // reaches this line.
    HostMemory::sFailAligned = false;
}

TEST(ManagerLifecycle, DefaultMemoryStartsAndStopsTwice)
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Manager::initKalvexLib(nullptr, nullptr, nullptr));
        // The refused second start must not disturb the running one, which still ends successfully
        // below.
        EXPECT_FALSE(Manager::initKalvexLib(nullptr, nullptr, nullptr)) << "already started";
        EXPECT_EQ(Manager::requestAnimation(1, nullptr), nullptr) << "no callback set";
        EXPECT_TRUE(Manager::termKalvexLib());
    }
}

TEST(ManagerLifecycle, EndingTheRuntimeEmptiesTheRegistriesSoRestartsNeverOverflow)
{
    // The host ends and restarts the runtime and registers everything again
    // each time: ids must come out the same and capacity must not run out.
    kxtest::TestHost host;
    // Twelve rounds of 102 functions make 1224 registrations, more than the 1024 places. If
    // entries survived the end of the runtime, the ids would already be wrong in the second round
    // and the places would run out in the eleventh.
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(KX::startRuntimeForHost(host));
        for (uint32_t i = 0; i < 102; ++i)
            ASSERT_EQ(Manager::registerTaskQueuingFn(i % 2 ? queuingA : queuingB), i + 1);
        ASSERT_EQ(Manager::registerAnimationFormat("znc", 4, animLocate, animDislocate, nullptr, nullptr), 0u);
        ASSERT_TRUE(Manager::registerAttrDataType(0, attrLocate, attrDislocate, nullptr, nullptr, nullptr));
        // Fills this registry completely in each round, so a single entry left over from the round
        // before would cause a refusal.
        for (uint32_t k = 0; k < Manager::kMaxNodeInitDataTypes; ++k)
            ASSERT_TRUE(Manager::registerNodeInitDataType(0, nullptr, nullptr)) << "round " << round;
        ASSERT_TRUE(Manager::termKalvexLib());
        // The look-ups are made while the runtime is stopped and must answer null or 0 rather than
        // what was registered before.
        EXPECT_EQ(Manager::getTaskQueuingFn(1), nullptr);
        EXPECT_EQ(Manager::getAttribLocateFn(0), nullptr);
        EXPECT_EQ(Manager::getNumAnimationFormatRegistryEntries(), 0u);
    }
}

} // namespace

} // namespace manager_test
