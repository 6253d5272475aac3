// Transition conditions against a small network: each type's update as rows
// of what the watched node held in the previous update (or the value read
// now) and whether the condition is satisfied, their stored records, their
// dependencies and their resets.
//
// Nodes: 1 a source that produces what it is asked for, 2 a filter with
// node 3 as its single active child, 4 a control-parameter node, 5 a node
// that produces nothing.
#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxDispatcher.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxPhysicsNull.h"
#include "kxTransitConditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace transit_conditions_test {

namespace {

using namespace KX;

constexpr uint16_t kSource = 1, kFilter = 2, kFilterChild = 3, kControl = 4, kSilent = 5;
constexpr uint32_t kFirstFrame = 10;
// std::nanf is an ordinary function call, so this one is const where its neighbours are constexpr.
const float kNaN = std::nanf("");

// Answers every semantic with the node's own ID, so a node given this function counts as able to
// produce whatever a condition asks of it. SetUp gives it to kSource alone.
uint16_t producesAnything(bool, uint16_t, NodeDef* node, Network*) { return node->getNodeID(); }

AttribAddress address(uint16_t node, uint16_t semantic)
{
    return {node, AttribAddress::kNotTargeted, semantic, AttribAddress::kAnyAnimSet, 0};
}

// A stored condition record: its type, the function words, its data.
struct Record {
    // def() reads these bytes in place as a condition record, hence the alignment. The zero fill
    // gives defined values to fields a test does not set, and the longest record used here, 68
    // bytes, fits well inside.
    alignas(16) uint8_t bytes[128] = {};
    uint32_t size;
    Record(uint32_t typeID, uint32_t recordSize) : size(recordSize) { put<uint32_t>(0, typeID); }
    // Copying with memcpy allows odd offsets such as 37. The offset is not checked against the
    // buffer, so offset plus the size of T must stay within 128. T also fixes how many bytes are
    // written, which is why callers cast flags to uint8_t.
    template <typename T> Record& put(uint32_t offset, T v)
    {
        std::memcpy(bytes + offset, &v, sizeof(T));
        return *this;
    }
    Record& addr(uint32_t offset, const AttribAddress& a) { return put(offset, a); }
    // The pointer leads into this object, so the record must outlive whatever uses it. A copied
    // Record has its own bytes and can be located separately.
    TransitConditionDef* def() { return reinterpret_cast<TransitConditionDef*>(bytes); }
};

class TransitConditionsTest : public kxtest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        // Both registrations come before the network is built and before a condition is made,
        // since entry() looks the type up in the registry.
        ASSERT_TRUE(registerAttribDatas());
        ASSERT_TRUE(registerTransitConditionTypes());
        const uint32_t produces = Manager::registerHasQueuingFunctionForSemanticFn(producesAnything);
        kxtest::NetworkSpec s;
        // Six nodes give the IDs 0 to 5, with 0 as the root. Tests use 99 for a node that is not
        // there.
        s.nodes.resize(6);
        s.nodes[0].children = {kSource, kFilter, kControl, kSilent};
        for (uint16_t n : {kSource, kFilter, kControl, kSilent})
            s.nodes[n].parent = 0;
        s.nodes[kSource].hasQueuingId = produces;
        s.nodes[kFilter].flags = NodeDef::kFilterNode;
        s.nodes[kFilter].children = {kFilterChild};
        s.nodes[kFilterChild].parent = kFilter;
        mStored = kxtest::writeNetworkDef(s);
        mRecord = std::make_unique<kxtest::AlignedRecord>(mStored);
        // The stored definition has to be located before a network can be created from it.
        ASSERT_TRUE(mRecord->def()->locate(mRecord->size));
        mDispatcher = DispatcherBasic::createAndInit();
        mNet = Network::createAndInit(mRecord->def(), mDispatcher, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
        // The filter's active child is set by hand, because these tests run the conditions alone
        // and never update the nodes that would choose one.
        NodeConnections* c = mNet->getActiveNodeConnections(kFilter);
        ASSERT_GE(c->m_maxNumActiveChildNodes, 1);
        c->m_numActiveChildNodes = 1;
        c->m_activeChildNodeIDs[0] = kFilterChild;
        // Starting above zero leaves room for a previous frame: the first step moves to 11 and
        // files its attribute at 10.
        mNet->m_currentFrameNo = kFirstFrame;
    }
    // Released in reverse of creation: the network first, then the dispatcher it was given, then
    // the record holding its definition. The null checks cover a SetUp that stopped at a failed
    // assertion.
    void TearDown() override
    {
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        mRecord.reset();
        RuntimeTest::TearDown();
    }

    const Manager::TransitCondRegistryEntry* entry(Record& r) { return r.def()->entry(); }
    // Locates the record and makes its instance in the test's block.
    TransitCondition* make(Record& r)
    {
        // A record that cannot be located yields null, which the callers catch with ASSERT_NE.
        if (!TransitConditionDef::locate(r.def(), r.size))
            return nullptr;
        // Instances are packed one after another into mBlock. The init function moves res.ptr past
        // what it took, and the distance from the start becomes the new mUsed, so an 8-byte and
        // then a 12-byte instance leave it at 20. Nothing is handed back during a test, so all of
        // a test's instances together must fit in 1024 bytes.
        QVP::Memory::Resource res{mBlock + mUsed, {uint32_t(sizeof(mBlock) - mUsed), 4}};
        TransitCondition* c = entry(r)->m_initFn(r.def(), res, mNet);
        mUsed = uint32_t(res.ptr - mBlock);
        return c;
    }
    // One frame: the next frame number, the previous update's attribute
    // filed (when given) at the frame just ended, then the update.
    bool step(Record& r, TransitCondition* c, const AttribAddress& at, AttribData* previous)
    {
        // The frame number goes up before filing, so the attribute lands in the frame the
        // condition regards as the previous one. From frame 10 the step moves to 11 and files at
        // 10. Attributes of earlier steps stay under older numbers, so a step without an attribute
        // really presents a gap.
        ++mNet->m_currentFrameNo;
        if (previous)
            file(at, previous, mNet->getCurrentFrameNo() - 1);
        entry(r)->m_updateFn(c, r.def(), mNet);
        return c->m_satisfied != 0;
    }
    void file(const AttribAddress& at, AttribData* a, uint32_t frame)
    {
        // The address is copied so that the caller's stays free of a frame number and can be used
        // again in the next step.
        AttribAddress where = at;
        where.m_validFrame = frame;
        EXPECT_TRUE(mNet->addAttribData(where, {a, QVP::Memory::Format(16, 16)}, 2));
    }
    QVP::MemoryAllocator* alloc() { return mNet->getPersistentMemoryAllocator(); }
    // No value gives null, which step() takes as nothing to file, so a row can describe a frame in
    // which the source held nothing.
    AttribData* playbackPos(std::optional<float> v)
    {
        return v ? AttribDataPlaybackPos::create(alloc(), *v, 0.0f, *v, 0.0f, false, 0) : nullptr;
    }
    AttribData* syncPos(uint32_t index, float fraction)
    {
        return AttribDataUpdateSyncEventPlaybackPos::create(alloc(), true, {0, 0.0f}, {index, fraction}, {0, 0.0f}, 0);
    }
    AttribData* syncTrack(uint32_t numEvents, uint32_t offset)
    {
        auto* t = static_cast<AttribDataSyncEventTrack*>(AttribDataSyncEventTrack::create(alloc(), 0).m_attribData);
        t->m_syncEventTrack.m_numEvents = numEvents;
        t->m_startEventOffset = offset;
        return t;
    }
    // One discrete event is always present, while the curve buffer stays empty without a value. A
    // gap in the curve test is therefore a buffer with no matching event, not a missing attribute.
    // The 6 in the curve sample has to equal the word the curve test stores at offset 52.
    AttribData* events(uint32_t discreteUserData, std::optional<float> curveValue, uint32_t curveTrackUserData = 5)
    {
        AttribDataSampledEvents* e = AttribDataSampledEvents::create(alloc(), 1, 1, 0);
        e->getDiscreteBuffer()->getEvent(0) = {1, 2, discreteUserData, 1.0f};
        if (curveValue)
            EXPECT_TRUE(e->getCurveBuffer()->addSample({1, curveTrackUserData, 6, *curveValue, 1.0f}));
        return e;
    }

    std::vector<uint8_t> mStored;
    std::unique_ptr<kxtest::AlignedRecord> mRecord;
    DispatcherBasic* mDispatcher = nullptr;
    Network* mNet = nullptr;
    alignas(16) uint8_t mBlock[1024] = {};
    uint32_t mUsed = 0;
};

TEST_F(TransitConditionsTest, EveryTypeIsRegisteredAndRefusesARecordShorterThanItsData)
{
    // Sizes are the smallest accepted: locate must refuse one byte less. Instances take 8 bytes,
    // except for 603, 610 and 611, whose 4 extra bytes go with results that depend on the update
    // before.
    const struct {
        uint32_t type;
        uint32_t size;
        uint32_t instanceSize;
    } types[] = {{601, 44, 8},  {602, 52, 8},  {603, 52, 12}, {606, 56, 8}, {607, 36, 8}, {608, 56, 8}, {609, 60, 8},
                 {610, 60, 12}, {611, 68, 12}, {614, 44, 8},  {612, 40, 8}, {613, 40, 8}, {615, 64, 8}, {617, 40, 8}};
    for (const auto& t : types) {
        Record r(t.type, t.size);
        ASSERT_NE(entry(r), nullptr) << t.type;
        EXPECT_EQ(entry(r)->m_relocateFn, nullptr) << t.type;
        // The short size is tried first, while the record is still untouched, because make() then
        // locates the same bytes in place.
        EXPECT_FALSE(TransitConditionDef::locate(r.def(), t.size - 1)) << t.type << ": record cut short";
        TransitCondition* c = make(r);
        ASSERT_NE(c, nullptr) << t.type;
        EXPECT_EQ(c->m_typeID, t.type);
        EXPECT_EQ(entry(r)->m_memReqsFn(r.def()).size, t.instanceSize) << t.type;
        EXPECT_EQ(entry(r)->m_memReqsFn(r.def()).alignment, 4u) << t.type;
        EXPECT_TRUE(TransitConditionDef::dislocate(r.def())) << t.type;
    }
    // These numbers do not appear in the table above, so locate has to refuse them for their type.
    for (uint32_t unused : {604u, 605u, 616u, 618u}) {
        Record r(unused, 64);
        EXPECT_FALSE(TransitConditionDef::locate(r.def(), r.size)) << unused << " is no condition type";
    }
}

// Each stored field read through the record at the offset the bundle gives.
TEST(TransitConditionRecords, FieldsSitWhereTheBundleStoresThem)
{
    using Reader = double (*)(const TransitConditionDef*);
    // Each reader casts to the type that owns the field. The lambdas capture nothing, so they
    // convert to the plain function pointer Reader.
    const struct {
        const char* field;
        uint32_t offset;
        uint32_t bytes; // 1, 2 or 4; a float field takes the float 2.5
        bool isFloat;
        Reader read;
    } fields[] = {
        {"602 event user data", 48, 4, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefDiscreteEventTriggered*>(d)->m_eventUserData;
         }},
        {"603 trigger fraction", 48, 4, true,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefCrossedDurationFraction*>(d)->m_triggerFraction;
         }},
        {"606 test value", 48, 4, true,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefControlParamFloatCompare*>(d)->m_testValue;
         }},
        {"606 or equal", 52, 1, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefControlParamFloatCompare*>(d)->m_orEqual;
         }},
        {"609 upper", 52, 4, true,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefControlParamFloatInRange*>(d)->m_upperTestValue;
         }},
        {"609 not in range", 56, 1, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefControlParamFloatInRange*>(d)->m_notInRange;
         }},
        {"610 track user data", 48, 4, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefCrossedCurveEventValueDecreasing*>(d)->m_eventTrackUserData;
         }},
        {"610 monitoring value", 56, 4, true,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefCrossedCurveEventValueDecreasing*>(d)->m_monitoringValue;
         }},
        {"611 track address node", 48, 2, false,
         [](const TransitConditionDef* d) -> double {
             const auto* range = static_cast<const TransitConditionDefInSyncEventRange*>(d);
             return range->m_syncEventTrackAttribAddress.m_owningNodeID;
         }},
        {"611 range end", 64, 4, true,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefInSyncEventRange*>(d)->m_eventRangeEnd;
         }},
        {"614 on ground", 40, 1, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefGroundContact*>(d)->m_onGround;
         }},
        {"612 expected value", 36, 1, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefPhysicsExpected*>(d)->m_expectedValue;
         }},
        {"615 use character orientation", 37, 1, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefRayHit*>(d)->m_useCharacterOrientation;
         }},
        {"615 ray start z", 48, 4, true,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefRayHit*>(d)->m_rayStart[2];
         }},
        {"615 ray delta x", 52, 4, true,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefRayHit*>(d)->m_rayDelta[0];
         }},
        {"617 node", 36, 2, false,
         [](const TransitConditionDef* d) -> double {
             return static_cast<const TransitConditionDefNodeActive*>(d)->m_nodeID;
         }},
    };
    for (const auto& f : fields) {
        // The type stays 0 and the record is never located, since only the field offsets matter
        // here. That is why this test needs no runtime fixture. 68 bytes is the longest record in
        // the set.
        Record r(0, 68);
        if (f.isFloat)
            r.put(f.offset, 2.5f);
        else if (f.bytes == 1)
            r.put(f.offset, uint8_t(7));
        else if (f.bytes == 2)
            r.put(f.offset, uint16_t(7));
        else
            r.put(f.offset, uint32_t(7));
        // 2.5 and 7 are exact both as float and as double, so plain equality is enough.
        EXPECT_EQ(f.read(r.def()), f.isFloat ? 2.5 : 7.0) << f.field;
    }
}

TEST_F(TransitConditionsTest, CrossedDurationFraction)
{
    // Without a last position only landing exactly on the trigger counts. After that, moving up
    // from below to the trigger or past it fires once. A drop counts as a loop: 0.9 to 0.1 runs
    // through the end and crosses 0.95, but not 0.5, which lies below the last position. A gap or
    // NaN forgets the last position, so 0.6 after it is a first update again.
    const struct {
        const char* what;
        float trigger;
        std::vector<std::optional<float>> positions; // none: the source held nothing
        std::vector<bool> satisfied;
    } cases[] = {
        {"crossing forwards", 0.5f, {0.4f, 0.6f, 0.7f}, {false, true, false}},
        {"the first update only at the exact fraction", 0.5f, {0.5f, 0.6f}, {true, false}},
        {"the first update past the fraction", 0.5f, {0.6f, 0.7f}, {false, false}},
        {"a loop crosses a trigger above the last position", 0.95f, {0.9f, 0.1f}, {false, true}},
        {"a loop does not cross a trigger below it", 0.5f, {0.9f, 0.1f}, {false, false}},
        {"landing on the trigger", 0.5f, {0.4f, 0.5f}, {false, true}},
        {"a missing source forgets the last position", 0.5f, {0.4f, std::nullopt, 0.6f}, {false, false, false}},
        {"not a number", 0.5f, {0.4f, kNaN, 0.6f}, {false, false, false}},
    };
    for (const auto& c : cases) {
        Record r(603, 52);
        r.addr(36, address(kSource, ATTRIB_SEMANTIC_TIME_POS)).put(48, c.trigger);
        // Every case gets a fresh instance, so no last position carries over from the case before.
        TransitCondition* cond = make(r);
        ASSERT_NE(cond, nullptr);
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(step(r, cond, address(kSource, ATTRIB_SEMANTIC_TIME_POS), playbackPos(c.positions[i])),
                      c.satisfied[i])
                << c.what << ", update " << i;
    }
}

TEST_F(TransitConditionsTest, AResetForgetsTheLastValueSoOnlyTheExactFractionCounts)
{
    Record r(603, 52);
    const AttribAddress at = address(kSource, ATTRIB_SEMANTIC_TIME_POS);
    r.addr(36, at).put(48, 0.5f);
    auto* cond = static_cast<TransitConditionWithLastValue*>(make(r));
    ASSERT_NE(cond, nullptr);
    // -1 stands for no last position; it lies outside the fractions a clip can have, so it cannot
    // be mistaken for one.
    EXPECT_EQ(cond->m_lastValue, -1.0f);
    // Making the condition is enough to raise the lifespan: the update reads the attribute one
    // frame after it was filed, so it has to survive into that frame.
    EXPECT_EQ(mNet->getPostUpdateAccessAttribLifespan(at, 0), 2u) << "kept for the next update";
    EXPECT_FALSE(step(r, cond, at, playbackPos(0.4f)));
    entry(r)->m_resetFn(cond, r.def());
    EXPECT_EQ(cond->m_lastValue, -1.0f);
    // With 0.4 still remembered, 0.6 would cross 0.5 and fire, as in the first row of the crossing
    // test.
    EXPECT_FALSE(step(r, cond, at, playbackPos(0.6f))) << "0.4 was forgotten";
}

TEST_F(TransitConditionsTest, AConditionOnAFilterNodeReadsItsSingleActiveChild)
{
    Record r(603, 52);
    // The record names the filter, but the attributes are filed under its child, so the condition
    // can only see them by following the active child set in SetUp.
    r.addr(36, address(kFilter, ATTRIB_SEMANTIC_TIME_POS)).put(48, 0.5f);
    TransitCondition* cond = make(r);
    ASSERT_NE(cond, nullptr);
    // This is the first update, so it fires because 0.5 is exactly the trigger.
    EXPECT_TRUE(step(r, cond, address(kFilterChild, ATTRIB_SEMANTIC_TIME_POS), playbackPos(0.5f)));
    EXPECT_FALSE(step(r, cond, address(kFilterChild, ATTRIB_SEMANTIC_TIME_POS), playbackPos(0.4f)))
        << "the child's value is read, not a stale one";
    // The value is filed under a node outside the filter, so the condition finds nothing for the
    // child in that frame.
    EXPECT_FALSE(step(r, cond, address(kSilent, ATTRIB_SEMANTIC_TIME_POS), playbackPos(0.6f)))
        << "another node's attribute is not seen";
}

TEST_F(TransitConditionsTest, CrossedCurveEventValueDecreasing)
{
    // The condition fires when the last value was above 0.5 and the new one is at or below it: 0.8
    // to 0.2 fires, and the following 0.1 does not because 0.2 was already below. The first value
    // has nothing to compare with. A gap or NaN drops the memory, so 0.8 and 0.2 on either side of
    // it are not joined.
    const struct {
        const char* what;
        uint32_t trackUserData;
        std::vector<std::optional<float>> values; // none: no matching curve event
        std::vector<bool> satisfied;
    } cases[] = {
        {"falling through", 5, {0.8f, 0.2f, 0.1f}, {false, true, false}},
        {"falling to the value", 5, {0.8f, 0.5f}, {false, true}},
        {"the first update only records", 5, {0.2f}, {false}},
        {"rising", 5, {0.2f, 0.8f}, {false, false}},
        {"a gap forgets the value", 5, {0.8f, std::nullopt, 0.2f}, {false, false, false}},
        {"any track", 0xFFFFFFFF, {0.8f, 0.2f}, {false, true}},
        {"another track", 9, {0.8f, 0.2f}, {false, false}},
        {"not a number", 5, {0.8f, kNaN, 0.2f}, {false, false, false}},
    };
    for (const auto& c : cases) {
        Record r(610, 60);
        // events() files its curve under user data 5, so 5 matches, 9 does not, and 0xFFFFFFFF
        // accepts any track.
        r.addr(36, address(kSource, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER))
            .put(48, c.trackUserData)
            .put(52, 6u)
            .put(56, 0.5f);
        TransitCondition* cond = make(r);
        ASSERT_NE(cond, nullptr);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(step(r, cond, address(kSource, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER), events(0, c.values[i])),
                      c.satisfied[i])
                << c.what << ", update " << i;
    }
}

TEST_F(TransitConditionsTest, DiscreteEventTriggered)
{
    Record r(602, 52);
    const AttribAddress at = address(kSource, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    r.addr(36, at).put(48, 42u);
    TransitCondition* cond = make(r);
    ASSERT_NE(cond, nullptr);
    EXPECT_TRUE(step(r, cond, at, events(42, std::nullopt)));
    // The match from the update before must not linger: each update decides afresh.
    EXPECT_FALSE(step(r, cond, at, events(41, std::nullopt)));
    EXPECT_FALSE(step(r, cond, at, nullptr)) << "nothing sampled in the previous update";
    // A playback position is filed under the events address on purpose, so the condition has to
    // check the attribute's type before reading it as an event buffer.
    EXPECT_FALSE(step(r, cond, at, playbackPos(0.5f))) << "an attribute of another type";
}

TEST_F(TransitConditionsTest, InSyncEventRange)
{
    struct Pos {
        uint32_t index;
        float fraction;
    };
    // Positions are index plus fraction, so {3, 0.7f} is 3.7. A start above the end wraps: 3.5 to
    // 0.5 covers 3.5 up to 4 and 0 up to 0.5. A later update also fires when the range was passed
    // on the way, as from 0.5 to 2.5 over 1 to 2.
    const struct {
        const char* what;
        float start, end;
        // A falling position is a wrap only if the track gives the event count. With 4 events, 3.0
        // to 2.5 runs over 4 and through 1 to 2 and fires, while 3.0 to 0.5 stops short of it. The
        // offset is added to the index modulo the count: (1 + 3) % 4 = 0, so {1, 0.5f} is read as
        // 0.5. With a count of 0 nothing fires, even for 1.5 in the range 0 to 4.
        uint32_t numEvents, offset; // no track when numEvents is 99
        std::vector<Pos> positions;
        std::vector<bool> satisfied;
    } cases[] = {
        {"wrapping range: inside near the end", 3.5f, 0.5f, 4, 0, {{3, 0.7f}}, {true}},
        {"wrapping range: inside near the start", 3.5f, 0.5f, 4, 0, {{0, 0.2f}}, {true}},
        {"wrapping range: the position wrapped past it", 3.5f, 0.5f, 4, 0, {{3, 0.2f}, {1, 0.0f}}, {false, true}},
        {"wrapping range: outside", 3.5f, 0.5f, 4, 0, {{2, 0.0f}, {3, 0.2f}}, {false, false}},
        {"inside", 1.0f, 2.0f, 4, 0, {{1, 0.5f}}, {true}},
        {"the last update inside", 1.0f, 2.0f, 4, 0, {{1, 0.5f}, {2, 0.5f}}, {true, true}},
        {"jumped over", 1.0f, 2.0f, 4, 0, {{0, 0.5f}, {2, 0.5f}}, {false, true}},
        {"wrapped from before the range to before it", 1.0f, 2.0f, 4, 0, {{0, 0.8f}, {0, 0.2f}}, {false, true}},
        {"wrapped from past the range to past it", 1.0f, 2.0f, 4, 0, {{3, 0.0f}, {2, 0.5f}}, {false, true}},
        {"wrapped from past the range to before it", 1.0f, 2.0f, 4, 0, {{3, 0.0f}, {0, 0.5f}}, {false, false}},
        {"the track's offset moves the index", 0.25f, 0.75f, 4, 3, {{1, 0.5f}}, {true}},
        {"a wrap is not seen without a track", 1.0f, 2.0f, 99, 0, {{3, 0.0f}, {2, 0.5f}}, {false, false}},
        {"without a track the index is taken as it is", 5.0f, 6.0f, 99, 0, {{5, 0.5f}}, {true}},
        {"a track without events", 0.0f, 4.0f, 0, 0, {{1, 0.5f}, {1, 0.6f}}, {false, false}},
    };
    const AttribAddress posAt = address(kSource, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS);
    const AttribAddress trackAt = address(kSource, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    for (const auto& c : cases) {
        Record r(611, 68);
        // Each address takes 12 bytes, so the two fill 36 to 60 and the range follows at 60 and
        // 64.
        r.addr(36, posAt).addr(48, trackAt).put(60, c.start).put(64, c.end);
        TransitCondition* cond = make(r);
        ASSERT_NE(cond, nullptr);
        for (size_t i = 0; i < c.positions.size(); ++i) {
            // Filed before step() raises the frame number, so the track ends up in the same frame
            // as the position step() files. In rows without a track, those of earlier rows sit
            // under older frames and are not found.
            if (c.numEvents != 99)
                file(trackAt, syncTrack(c.numEvents, c.offset), mNet->getCurrentFrameNo());
            EXPECT_EQ(step(r, cond, posAt, syncPos(c.positions[i].index, c.positions[i].fraction)), c.satisfied[i])
                << c.what << ", update " << i;
        }
    }
}

TEST_F(TransitConditionsTest, ControlParameterComparisons)
{
    // 606 asks for greater, 608 for less, and the flag admits equality. 609 includes both ends, so
    // 2.0 is inside 1 to 2. Its flag reverses the test but is no plain negation: NaN and a missing
    // parameter give false with either flag.
    const struct {
        uint32_t type;
        float a, b;   // test value (a) or range (a, b)
        uint8_t flag; // orEqual or notInRange
        std::optional<float> value;
        bool satisfied;
    } cases[] = {
        {606, 1.0f, 0, 0, 1.5f, true},     {606, 1.0f, 0, 0, 1.0f, false},    {606, 1.0f, 0, 1, 1.0f, true},
        {606, 1.0f, 0, 1, 0.5f, false},    {606, 1.0f, 0, 1, kNaN, false},    {606, 1.0f, 0, 0, std::nullopt, false},
        {608, 1.0f, 0, 0, 0.5f, true},     {608, 1.0f, 0, 0, 1.0f, false},    {608, 1.0f, 0, 1, 1.0f, true},
        {608, 1.0f, 0, 1, kNaN, false},    {609, 1.0f, 2.0f, 0, 1.0f, true},  {609, 1.0f, 2.0f, 0, 2.0f, true},
        {609, 1.0f, 2.0f, 0, 2.5f, false}, {609, 1.0f, 2.0f, 1, 2.5f, true},  {609, 1.0f, 2.0f, 1, 1.5f, false},
        {609, 1.0f, 2.0f, 0, kNaN, false}, {609, 1.0f, 2.0f, 1, kNaN, false}, {609, 1.0f, 2.0f, 1, std::nullopt, false},
    };
    const AttribAddress cp = address(kControl, ATTRIB_SEMANTIC_CP_FLOAT);
    for (const auto& c : cases) {
        Record r(c.type, c.type == 609 ? 60 : 56);
        r.addr(36, cp).put(48, c.a);
        // The upper bound of 609 takes offset 52, where the other two types keep their flag, and
        // moves the flag to 56.
        if (c.type == 609)
            r.put(52, c.b).put(56, c.flag);
        else
            r.put(52, c.flag);
        TransitCondition* cond = make(r);
        ASSERT_NE(cond, nullptr);
        // The parameter is filed as valid in every frame, so the one from the previous row would
        // still be found; the rows without a value depend on it being gone.
        mNet->deleteAllNodeAttribData(kControl);
        if (c.value)
            file(cp, AttribDataFloat::create(alloc(), *c.value, 0), AttribAddress::kValidEveryFrame);
        EXPECT_EQ(step(r, cond, cp, nullptr), c.satisfied) << c.type << " test " << c.a << ".." << c.b << " flag "
                                                           << int(c.flag) << " value " << (c.value ? *c.value : -99.0f);
        AttribAddress out[2];
        // The parameter is read during the update itself, unlike the attributes of the previous
        // frame, so no dependency is reported even with room for two.
        EXPECT_EQ(entry(r)->m_queueDepsFn(cond, r.def(), mNet, 2, out), 0u)
            << "read at once: nothing to compute beforehand";
    }
}

TEST_F(TransitConditionsTest, TheCharacterAndItsPhysics)
{
    CharacterController controller;
    PhysicsRig rig;
    PhysicsSceneNull scene;
    // One bit each, so a row can attach several objects at once, as kController | kScene does.
    enum : uint8_t { kController = 1, kRig = 2, kScene = 4 };
    // Ground contact over 0.5 s, on (1) or off (0) the ground.
    auto ground = [](uint8_t on) { return Record(614, 44).put(36, 0.5f).put(40, on); };
    // The first data byte: the expected physics state or the expected hit.
    auto expecting = [](uint32_t type, uint8_t v) { return Record(type, type == 615 ? 64 : 40).put(36, v); };
    // The contact time is positive on the ground and negative off it, and must exceed the stored
    // duration: 0.6 passes 0.5, while 0.5 does not. The row without a controller stores -1, which
    // a time of 0 would exceed, so its false can only come from the missing controller. A ray
    // without a scene counts as a miss, but without a controller no ray is cast, and even an
    // expected miss is not satisfied.
    const struct {
        const char* what;
        Record record;
        uint8_t attached;
        float groundTime;
        bool satisfied;
    } cases[] = {
        {"on the ground long enough", ground(1), kController, 0.6f, true},
        {"on the ground too briefly", ground(1), kController, 0.5f, false},
        {"off the ground long enough", ground(0), kController, -0.6f, true},
        {"off the ground, asked on", ground(1), kController, -0.6f, false},
        {"ground contact without a controller", Record(614, 44).put(36, -1.0f).put(40, uint8_t(1)), 0, 0, false},
        {"no rig, none expected", expecting(612, 0), 0, 0, true},
        {"no rig, one expected", expecting(612, 1), 0, 0, false},
        {"a rig, one expected", expecting(612, 1), kRig, 0, true},
        {"a rig is never in use here", expecting(613, 1), kRig, 0, false},
        {"not in use, as expected", expecting(613, 0), kRig, 0, true},
        {"a ray misses, as expected", expecting(615, 0), kController | kScene, 0, true},
        {"a ray misses without a scene", expecting(615, 0).put(37, uint8_t(1)), kController, 0, true},
        {"a ray never hits", expecting(615, 1), kController | kScene, 0, false},
        {"no ray without a controller", expecting(615, 0), kScene, 0, false},
    };
    for (const auto& c : cases) {
        // The table is const and make() locates the record in place, so each row works on its own
        // copy.
        Record r = c.record;
        controller.m_groundContactTime = c.groundTime;
        // Passing null detaches what the previous row attached, so each row starts from exactly
        // the objects it names.
        ASSERT_TRUE(mNet->setCharacterController(c.attached & kController ? &controller : nullptr));
        ASSERT_TRUE(mNet->setPhysicsRig(c.attached & kRig ? &rig : nullptr));
        mNet->m_physicsScene = c.attached & kScene ? &scene : nullptr;
        TransitCondition* cond = make(r);
        ASSERT_NE(cond, nullptr) << c.what;
        EXPECT_EQ(step(r, cond, {}, nullptr), c.satisfied) << c.what;
        // Satisfied rows make this meaningful: the reset has to clear a flag that the update has
        // just set.
        entry(r)->m_resetFn(cond, r.def());
        EXPECT_FALSE(cond->m_satisfied) << c.what << ": reset";
    }
    // The scene is a local that ends before TearDown releases the network, so the pointer must not
    // stay behind. The controller and rig are already detached, as the last row attaches only the
    // scene.
    mNet->m_physicsScene = nullptr;
}

TEST_F(TransitConditionsTest, NodeActiveMeansUpdatedInThePreviousFrame)
{
    // The first-frame row guards the subtraction: 0 - 1 in unsigned arithmetic is 0xFFFFFFFF, the
    // same value the bin holds when never updated, so a bare comparison with the previous frame
    // would report the node as active.
    const struct {
        const char* what;
        uint16_t node;
        uint32_t frame, lastUpdated;
        bool satisfied;
    } cases[] = {
        {"updated in the previous frame", kSource, 20, 19, true},
        {"updated this frame only", kSource, 20, 20, false},
        {"updated long ago", kSource, 20, 5, false},
        {"never updated, in the first frame", kSource, 0, 0xFFFFFFFF, false},
        {"a node the network does not have", 99, 20, 19, false},
    };
    for (const auto& c : cases) {
        Record r(617, 40);
        r.put(36, c.node);
        TransitCondition* cond = make(r);
        ASSERT_NE(cond, nullptr);
        // The source's bin is set in every row, also when the record names node 99, so a lookup
        // that fell back on some other node could show up as satisfied.
        mNet->getNodeBin(kSource)->m_lastUpdateFrame = c.lastUpdated;
        // The frame number is set directly and the update called without step(), because each row
        // picks its own frame and step() would raise it.
        mNet->m_currentFrameNo = c.frame;
        entry(r)->m_updateFn(cond, r.def(), mNet);
        EXPECT_EQ(cond->m_satisfied != 0, c.satisfied) << c.what;
    }
}

TEST_F(TransitConditionsTest, FalseNeverFires)
{
    Record r(607, 36);
    TransitCondition* cond = make(r);
    ASSERT_NE(cond, nullptr);
    EXPECT_FALSE(step(r, cond, {}, nullptr));
    // Type 607 stores nothing beyond its 36 bytes and shares the default update, so its result
    // rests on that function leaving the condition unsatisfied.
    EXPECT_EQ(entry(r)->m_updateFn, &TransitConditionDef::defaultInstanceUpdate);
}

TEST_F(TransitConditionsTest, DependenciesNameWhatWillBeProducedWithinTheCapacity)
{
    const AttribAddress pos = address(kSource, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS);
    const AttribAddress track = address(kSource, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    // The count covers only addresses whose node can produce them, so kSilent and the absent node
    // 99 give 0. Type 611 needs its position and track together: with room for one it writes
    // neither, rather than half a dependency.
    const struct {
        const char* what;
        Record record;
        uint32_t capacity;
        uint32_t written;
    } cases[] = {
        {"a playback position", Record(603, 52).addr(36, address(kSource, ATTRIB_SEMANTIC_TIME_POS)), 4, 1},
        {"sampled events", Record(602, 52).addr(36, address(kSource, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER)), 1, 1},
        {"curve events", Record(610, 60).addr(36, address(kSource, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER)), 4, 1},
        {"no room", Record(603, 52).addr(36, address(kSource, ATTRIB_SEMANTIC_TIME_POS)), 0, 0},
        {"a node that produces nothing", Record(603, 52).addr(36, address(kSilent, ATTRIB_SEMANTIC_TIME_POS)), 4, 0},
        {"a node the network does not have", Record(602, 52).addr(36, address(99, ATTRIB_SEMANTIC_TIME_POS)), 4, 0},
        {"position and track", Record(611, 68).addr(36, pos).addr(48, track), 2, 2},
        {"room for one of the two", Record(611, 68).addr(36, pos).addr(48, track), 1, 0},
        {"a request", Record(601, 44), 4, 0},
    };
    for (const auto& c : cases) {
        Record r = c.record;
        TransitCondition* cond = make(r);
        ASSERT_NE(cond, nullptr) << c.what;
        AttribAddress out[4];
        // The fill pattern marks untouched entries, so the last check can tell that the entry
        // after the written ones was left alone. Four entries match the largest capacity, and at
        // most two are written, so that entry always exists.
        std::memset(out, 0xAB, sizeof(out));
        EXPECT_EQ(entry(r)->m_queueDepsFn(cond, r.def(), mNet, c.capacity, out), c.written) << c.what;
        if (c.written) {
            AttribAddress first;
            // The first address sits at offset 36 in each record that yields a dependency.
            // Comparing raw bytes covers every field, so the address must come back exactly as it
            // was stored.
            std::memcpy(&first, r.bytes + 36, sizeof(first));
            EXPECT_EQ(std::memcmp(&out[0], &first, sizeof(first)), 0) << c.what << ": the stored address";
        }
        if (c.written == 2)
            EXPECT_EQ(std::memcmp(&out[1], &track, sizeof(track)), 0) << c.what;
        EXPECT_EQ(out[c.written].m_owningNodeID, 0xABAB) << c.what << ": nothing written past the count";
    }
}

} // namespace

} // namespace transit_conditions_test
