// Definition and state attributes with inner references: the source event
// track sets, the noise, ray-cast and transition definitions, and the
// physics set-up, state and initialisation. Their stored layouts, their
// init values, and locate refusing what does not fit.
#include "KxTestHost.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribRegistration.h"
#include "kxNodeInitData.h"
#include "kxRandom.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace attrib_defs_stored_test {

namespace {

using namespace KX;

// Backing memory for the attributes under test, zeroed and aligned to 128, the strictest alignment
// the tests here ask for. Each call of resource() starts again at byte 0, so attributes that are
// to lie one behind the other must be initialised from the same Resource, whose pointer moves on
// with each init.
struct Block {
    alignas(128) uint8_t bytes[4096] = {};
    QVP::Memory::Resource resource() { return QVP::Memory::Resource{bytes, {sizeof(bytes), 128}}; }
    // Reads a stored word by byte offset. Copying it out avoids reading the bytes through a
    // pointer of another type.
    uint32_t u32(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    }
};

// Stored attributes are used in place, so a field that moves would make existing bytes mean
// something else. The table names each field so that a failure says which one moved.
TEST(AttribDefsStored, LayoutsOfTheReferencingTypes)
{
    struct Row {
        const char* field;
        size_t offset;
        size_t expected;
    };
    // Offsets count from the start of the type named in offsetof. The last five rows count from
    // the map record, not from the attribute: with a record at byte 32, the filter offset at 16 is
    // byte 48 of the attribute.
    const Row rows[] = {
        {"noise flags", offsetof(AttribDataNoiseGenDef, m_flags), 16},
        {"noise time offset", offsetof(AttribDataNoiseGenDef, m_timeOffset), 24},
        {"noise tables", offsetof(AttribDataNoiseGenDef, m_tables), 28},
        {"ray delta", offsetof(AttribDataRayCastDef, m_rayDelta), 32},
        {"ray hit angle B", offsetof(AttribDataRayCastDef, m_outputHitAngleB), 53},
        {"transit dead-blend flag", offsetof(AttribDataTransitDef, m_deadBlendFlag), 32},
        {"transit dead-blend value", offsetof(AttribDataTransitDef, m_deadBlendValue), 36},
        {"transit freeze source", offsetof(AttribDataTransitDef, m_freezeSource), 40},
        {"transit reverse node", offsetof(AttribDataTransitDef, m_reverseInputCPConnection), 44},
        {"transit init data", offsetof(AttribDataTransitDef, m_nodeInitData), 48},
        {"sync transit flag", offsetof(AttribDataTransitSyncEventsDef, m_transitFlag), 29},
        {"sync transit value", offsetof(AttribDataTransitSyncEventsDef, m_transitValue), 32},
        {"sync transit reverse node", offsetof(AttribDataTransitSyncEventsDef, m_reverseInputCPConnection), 38},
        {"sync transit init data", offsetof(AttribDataTransitSyncEventsDef, m_nodeInitData), 40},
        {"physics setup controller value A", offsetof(AttribDataPhysicsSetup, m_requestedControllerValueA), 40},
        {"physics setup root control", offsetof(AttribDataPhysicsSetup, m_rootControlMethod), 48},
        {"physics setup parts", offsetof(AttribDataPhysicsSetup, m_partIndices), 52},
        {"physics state root", offsetof(AttribDataPhysicsState, m_rootTransform), 32},
        {"physics state last step", offsetof(AttribDataPhysicsState, m_lastPhysicsTimeStep), 96},
        {"physics state references rig", offsetof(AttribDataPhysicsState, m_referencesPhysicsRig), 108},
        {"physics state root by physics", offsetof(AttribDataPhysicsState, m_rootControlledByPhysics), 109},
        {"physics init second transform", offsetof(AttribDataPhysicsInitialisation, m_secondTransform), 96},
        {"physics init word", offsetof(AttribDataPhysicsInitialisation, m_reserved), 160},
        {"grouper override", offsetof(AttribDataPhysicsGrouperConfig, m_overrideNonPhysical), 17},
        {"physics rig definition id", offsetof(AttribDataPhysicsRigDef, m_physicsRigDefId), 16},
        {"controller definition id", offsetof(AttribDataCharacterControllerDef, m_characterControllerDefId), 16},
        {"physics map record", offsetof(AttribDataAnimToPhysicsMap, m_animToPhysicsMap), 16},
        {"map physics to anim", offsetof(AnimToPhysicsMap, m_physicsToAnim), 0},
        {"map part count", offsetof(AnimToPhysicsMap, m_numPhysicsParts), 4},
        {"map anim to physics", offsetof(AnimToPhysicsMap, m_animToPhysics), 8},
        {"map channel count", offsetof(AnimToPhysicsMap, m_numAnimChannels), 12},
        {"map bones filter", offsetof(AnimToPhysicsMap, m_bonesFilter), 16},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.offset, r.expected) << r.field;
}

class AttribDefsStoredTest : public kxtest::RuntimeTest {
protected:
    // The base set-up runs first, then the types are registered, because some tests fetch their
    // locate functions from the manager. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ASSERT_TRUE(registerAttribDatas());
    }
};

TEST_F(AttribDefsStoredTest, SourceEventTrackSetsHoldRegisteredTrackIds)
{
    Block b;
    QVP::Memory::Resource r = b.resource();
    auto* dur = AttribDataSourceDurationEventTrackSet::init(r, 3, 0);
    ASSERT_NE(dur, nullptr);
    // For three tracks, ids take 48 to 59, runtime ids 60 to 71, pairs 72 to 95 at 8 bytes each,
    // and words 96 to 107. Rounding 108 up to 16 gives 112.
    EXPECT_EQ(AttribDataSourceDurationEventTrackSet::getMemoryRequirements(3).size, 112u);
    EXPECT_EQ(b.u32(20), 48u) << "tracks";
    EXPECT_EQ(b.u32(24), 72u) << "pairs";
    EXPECT_EQ(b.u32(28), 60u) << "runtime ids";
    EXPECT_EQ(b.u32(32), 96u) << "words";
    for (uint32_t i = 0; i < 3; ++i) {
        // All bits set is the value after init, before a track has a runtime id.
        EXPECT_EQ(dur->getTrackRuntimeIDs()[i], 0xFFFFFFFFu);
        EXPECT_EQ(dur->getTrackWords()[i], 0xFFFFFFFFu);
    }

    Block d;
    QVP::Memory::Resource rd = d.resource();
    auto* none = AttribDataSourceDiscreteEventTrackSet::init(rd, 0, 0);
    ASSERT_NE(none, nullptr);
    // With no tracks only the fixed part is left, and locate has to accept exactly that size.
    EXPECT_EQ(AttribDataSourceDiscreteEventTrackSet::getMemoryRequirements(0).size, 32u);
    EXPECT_TRUE(AttribDataSourceDiscreteEventTrackSet::locate(none, 32)) << "no track to look up";

    // Tracks are named by object id and must be registered as the set's kind.
    Block c;
    QVP::Memory::Resource rc = c.resource();
    auto* curve = AttribDataSourceCurveEventTrackSet::init(rc, 2, 0);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(c.u32(24), 40u) << "runtime ids";
    EXPECT_EQ(c.u32(28), 48u) << "pairs";
    // Only the addresses of these integers matter: the manager hands them back as track pointers,
    // and nothing here reads a track through them.
    int trackA = 0, trackB = 0;
    curve->trackIds()[0] = 70;
    curve->trackIds()[1] = 71;
    const uint32_t size = AttribDataSourceCurveEventTrackSet::getMemoryRequirements(2).size;
    EXPECT_FALSE(AttribDataSourceCurveEventTrackSet::locate(curve, size)) << "70 not registered";
    ASSERT_TRUE(Manager::registerObject(&trackA, Manager::kAsset_EventTrackCurve, 70));
    // Registered under the discrete kind, so the id can be found but does not suit a curve set.
    // One such entry makes the whole set fail.
    ASSERT_TRUE(Manager::registerObject(&trackB, Manager::kAsset_EventTrackDiscrete, 71));
    EXPECT_FALSE(AttribDataSourceCurveEventTrackSet::locate(curve, size)) << "71 is a discrete track";
    // Both entries now name track 70; a set may hold the same track twice.
    curve->trackIds()[1] = 70;
    ASSERT_TRUE(AttribDataSourceCurveEventTrackSet::locate(curve, size));
    EXPECT_EQ(curve->getTrack(1), &trackA);
    EXPECT_EQ(curve->trackIds()[1], 70u) << "the stored id stays";
    EXPECT_FALSE(AttribDataSourceCurveEventTrackSet::locate(curve, size - 4)) << "pairs past the end";
    // The registered objects are locals of this test, so their ids are removed before the objects
    // go out of scope.
    EXPECT_TRUE(Manager::unregisterObject(70));
    EXPECT_TRUE(Manager::unregisterObject(71));
}

TEST_F(AttribDefsStoredTest, NoiseTablesDrawFromTheSeededGenerator)
{
    Block b;
    QVP::Memory::Resource r = b.resource();
    // The seed has to be set before init, because init draws the table values from the shared
    // generator.
    seedRuntimeRandom(5);
    AttribDataNoiseGenDef* n = AttribDataNoiseGenDef::init(r, 3, 2.0f, 0);
    ASSERT_NE(n, nullptr);
    // The tables start at 48, 76 and 152. The last holds 31 floats, 124 bytes, and ends at 276,
    // which rounds up to 288.
    EXPECT_EQ(uint32_t(r.ptr - b.bytes), 288u);
    EXPECT_EQ(b.u32(28), 48u);
    EXPECT_EQ(b.u32(32), 76u);
    EXPECT_EQ(b.u32(36), 152u);
    float tables[3][31];
    // The same seed replays the same sequence, so the tables filled here must match those from
    // init exactly. That holds only while init draws nothing else before them and fills them in
    // the same order.
    seedRuntimeRandom(5);
    AttribDataNoiseGenDef::fillTables(tables[0], tables[1], tables[2]);
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t i = 0; i < AttribDataNoiseGenDef::kTableSizes[t]; ++i) {
            EXPECT_EQ(n->getTable(t)[i], tables[t][i]);
            // The values lie in a half-open range: 0 may occur, 1 may not.
            EXPECT_TRUE(tables[t][i] >= 0.0f && tables[t][i] < 1.0f);
        }
    EXPECT_TRUE(AttribDataNoiseGenDef::locate(n, 288));
    // 168 + 124 = 292, four bytes past the 288 given. The offset keeps its 16-byte multiple with 8
    // to spare, so only the length is wrong.
    n->m_tables[2] = 168;
    EXPECT_FALSE(AttribDataNoiseGenDef::locate(n, 288)) << "31 floats from 168 pass the end";
    // Relocate works the offsets out from the layout again and does not read the old ones, so the
    // damaged 168 goes back to 152.
    ASSERT_TRUE(AttribDataNoiseGenDef::relocate(n));
    EXPECT_EQ(n->m_tables[2], 152u);
}

TEST_F(AttribDefsStoredTest, TransitionDefinitionsAndTheirInitData)
{
    Block b;
    QVP::Memory::Resource r = b.resource();
    // Node 12 is passed in, but a transition that is not reversible stores 0xFFFF in its place.
    AttribDataTransitDef* t = AttribDataTransitDef::init(r, 0.5f, 3, 0.25f, 1.5f, false, 12, true, 7, true, false, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_reverseInputCPConnection, 0xFFFF) << "not reversible";
    // An offset of 0 stands for no init data, which locate accepts and the getter returns as null.
    EXPECT_EQ(b.u32(48), 0u);
    EXPECT_TRUE(AttribDataTransitDef::locate(t, 64));
    EXPECT_EQ(t->getNodeInitData(), nullptr);

    // A reversible sync-event transition with node-init data behind it.
    ASSERT_TRUE(Manager::registerNodeInitDataType(0, NodeInitData::locate, NodeInitData::dislocate));
    Block s;
    QVP::Memory::Resource rs = s.resource();
    AttribDataTransitSyncEventsDef* e = AttribDataTransitSyncEventsDef::init(rs, 2, 1, 3, true, true, 12, true, 9, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_reverseInputCPConnection, 12);
    // Taken from the same resource as the attribute, so the array lies behind it in one block and
    // a single size covers both.
    NodeInitDataArray* arr = NodeInitDataArray::init(rs, 1);
    auto* rec = static_cast<NodeInitData*>(rs.alignAndIncrease({4, 4}));
    rec->m_typeID = 0;
    arr->setEntry(0, rec);
    // The offset counts from the start of the attribute, which here is also the start of the
    // block.
    e->m_nodeInitData = uint32_t(reinterpret_cast<uint8_t*>(arr) - s.bytes);
    const uint32_t size = uint32_t(rs.ptr - s.bytes);
    // The copy is taken before locate, while the references are still in their stored form.
    std::vector<uint8_t> stored(s.bytes, s.bytes + size);
    ASSERT_TRUE(AttribDataTransitSyncEventsDef::locate(e, size));
    EXPECT_EQ(e->getNodeInitData()->getEntry(0), rec);
    ASSERT_TRUE(AttribDataTransitSyncEventsDef::dislocate(e));
    // The first 16 bytes are left out because locate clears the allocator pointer in the header
    // and dislocate is not expected to bring its bytes back.
    EXPECT_EQ(std::vector<uint8_t>(s.bytes + 16, s.bytes + size),
              std::vector<uint8_t>(stored.begin() + 16, stored.end()));
    // Byte 20 lies before the init-data field itself, which is at 40, so an array there would
    // overlap the attribute's own fields.
    e->m_nodeInitData = 20;
    EXPECT_FALSE(AttribDataTransitSyncEventsDef::locate(e, size)) << "init data inside the fixed part";
    // An offset equal to the size is the first byte outside the block, the smallest value that
    // must fail for its position.
    e->m_nodeInitData = size;
    EXPECT_FALSE(AttribDataTransitSyncEventsDef::locate(e, size)) << "init data past the end";
}

TEST_F(AttribDefsStoredTest, PhysicsSetupStateAndInitialisation)
{
    Block b;
    QVP::Memory::Resource r = b.resource();
    AttribDataPhysicsSetup* setup = AttribDataPhysicsSetup::init(r, 3, 0);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(AttribDataPhysicsSetup::getMemoryRequirements(3).size, 112u) << "round-up(32 + 12, 16) + 64";
    EXPECT_EQ(b.u32(52), 64u);
    // The part indices are a complete int-array attribute inside this one, with its own header at
    // 64. The mask keeps the 16-bit type and drops the field that shares the word.
    EXPECT_EQ(b.u32(64) & 0xFFFF, uint32_t(ATTRIB_TYPE_INT_ARRAY)) << "the embedded array's stored type";
    EXPECT_EQ(setup->getNumPartIndices(), 3u);
    EXPECT_TRUE(AttribDataPhysicsSetup::locate(setup, 112));
    // The array's values start at 64 + 32 = 96 and three of them end at 108, so 100 bytes hold the
    // array's fixed part but not its values.
    EXPECT_FALSE(AttribDataPhysicsSetup::locate(setup, 100)) << "values past the end";

    Block s;
    QVP::Memory::Resource rs = s.resource();
    const QVP::Memory::Format pose = AttribDataTransformBuffer::getPosQuatMemoryRequirements(4);
    AttribDataPhysicsState* state = AttribDataPhysicsState::init(rs, 4, 0);
    ASSERT_NE(state, nullptr);
    // The pose starts at 128, behind the fixed part, and the total is rounded up to 128 again.
    EXPECT_EQ(AttribDataPhysicsState::getMemoryRequirements(4),
              QVP::Memory::Format(uint32_t(QVP::alignUp(128 + pose.size, 128)), 128));
    EXPECT_EQ(state->m_transforms, 128u);
    EXPECT_EQ(state->getTransforms()->getTransformBuffer()->getLength(), 4u);
    EXPECT_EQ(state->m_rootControlledByPhysics, 1);
    // The root transform starts with 1 on its diagonal; zeroed memory alone would not give that.
    EXPECT_EQ(state->m_rootTransform.m_rows[1][1], 1.0f);
    const uint32_t size = AttribDataPhysicsState::getMemoryRequirements(4).size;
    ASSERT_TRUE(AttribDataPhysicsState::locate(state, size));
    ASSERT_TRUE(AttribDataPhysicsState::dislocate(state));
    // 200 bytes cover the fixed part and leave 72 for the pose, too few for four channels.
    EXPECT_FALSE(AttribDataPhysicsState::locate(state, 200)) << "the pose passes the end";

    // A copy keeps the destination's own pose reference.
    state->m_lastPhysicsTimeStep = 0.5f;
    // A value that init does not set shows that copy carries over the pose contents and not just
    // the fixed fields.
    state->getTransforms()->getTransformBuffer()->getChannel<QVP::Vector3>(0, 2)->y = 3.0f;
    Block d;
    QVP::Memory::Resource rd = d.resource();
    AttribDataPhysicsState* dest = AttribDataPhysicsState::init(rd, 4, 0);
    ASSERT_TRUE(AttribDataPhysicsState::copy(state, dest));
    EXPECT_EQ(dest->m_lastPhysicsTimeStep, 0.5f);
    EXPECT_EQ(dest->getTransforms()->getTransformBuffer()->getChannel<QVP::Vector3>(0, 2)->y, 3.0f);
    // The destination must still refer to the pose in its own block, or later writes to one state
    // would show in the other.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(dest->getTransforms()), d.bytes + 128);

    Block i;
    QVP::Memory::Resource ri = i.resource();
    AttribDataPhysicsInitialisation* init = AttribDataPhysicsInitialisation::init(ri, 4, 0);
    ASSERT_NE(init, nullptr);
    // Two poses follow the fixed part, each on a 128 boundary: the first at 256, the second at the
    // next boundary after the first one's end.
    EXPECT_EQ(init->m_transforms[0], 256u);
    EXPECT_EQ(init->m_transforms[1], uint32_t(QVP::alignUp(256 + pose.size, 128)));
    const uint32_t isize = AttribDataPhysicsInitialisation::getMemoryRequirements(4).size;
    // Unlike the physics state, the total is not rounded up: it ends with the last byte of the
    // second pose.
    EXPECT_EQ(isize, init->m_transforms[1] + pose.size);
    ASSERT_TRUE(AttribDataPhysicsInitialisation::locate(init, isize));
    ASSERT_TRUE(AttribDataPhysicsInitialisation::dislocate(init));
    // This offset is aligned and inside the block, and the pose there is a valid one, so only the
    // check for overlap can refuse it.
    init->m_transforms[1] = 256;
    EXPECT_FALSE(AttribDataPhysicsInitialisation::locate(init, isize)) << "the poses overlap";
}

TEST_F(AttribDefsStoredTest, RunTimePointersAreNeverReadFromStoredBytes)
{
    // A stored character controller or physics rig attribute holds a word of
    // the 32-bit layout and padding: located, it points at nothing.
    Block b;
    // A non-zero fill would show up as a non-null pointer if locate kept the stored bytes.
    std::memset(b.bytes, 0x5A, 64);
    for (uint16_t type : {uint16_t(ATTRIB_TYPE_CHARACTER_CONTROLLER), uint16_t(ATTRIB_TYPE_PHYSICS_RIG)}) {
        auto* a = reinterpret_cast<AttribData*>(b.bytes);
        a->m_type = type;
        ASSERT_TRUE(Manager::getAttribLocateFn(type)(a, 32)) << type;
        // Both types are read through the rig attribute, so the test also relies on the two
        // keeping their pointer at the same place.
        EXPECT_EQ(reinterpret_cast<AttribDataPhysicsRig*>(a)->getPhysicsRig(), nullptr) << type;
        EXPECT_FALSE(Manager::getAttribLocateFn(type)(a, 31)) << type;
    }
}

TEST_F(AttribDefsStoredTest, PhysicsAndControllerDefinitionsByObjectId)
{
    Block b;
    QVP::Memory::Resource r = b.resource();
    // Both definitions come from one resource, the rig at byte 0 and the controller at byte 32.
    // That is why their ids are read at 16 and 48.
    AttribDataPhysicsRigDef* rig = AttribDataPhysicsRigDef::init(r, 90, 0);
    AttribDataCharacterControllerDef* cc = AttribDataCharacterControllerDef::init(r, 91, 0);
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(b.u32(16), 90u) << "the stored id";
    // This differs from the track sets, which refuse an id that is not registered: here locate
    // succeeds and the getter returns null. Locating again after registration fills in the
    // pointer, as the steps below show.
    EXPECT_TRUE(AttribDataPhysicsRigDef::locate(rig, 32)) << "an id not registered gives no definition";
    EXPECT_EQ(rig->getPhysicsRigDef(), nullptr);
    EXPECT_TRUE(AttribDataCharacterControllerDef::locate(cc, 32));
    EXPECT_EQ(cc->getCharacterControllerDef(), nullptr);

    int rigDef = 0, controller = 0, track = 0;
    ASSERT_TRUE(Manager::registerObject(&rigDef, Manager::kAsset_Rig, 90));
    ASSERT_TRUE(Manager::registerObject(&controller, Manager::kAsset_CharacterControllerDef, 91));
    ASSERT_TRUE(Manager::registerObject(&track, Manager::kAsset_EventTrackCurve, 92));
    ASSERT_TRUE(AttribDataPhysicsRigDef::locate(rig, 32));
    EXPECT_EQ(rig->getPhysicsRigDef(), &rigDef);
    ASSERT_TRUE(AttribDataCharacterControllerDef::locate(cc, 32));
    EXPECT_EQ(static_cast<const void*>(cc->getCharacterControllerDef()), &controller);
    ASSERT_TRUE(AttribDataCharacterControllerDef::dislocate(cc));
    EXPECT_EQ(b.u32(48), 91u) << "the id stays in the bytes";
    // Id 92 is registered, but as another kind. A missing object is accepted, an object of the
    // wrong kind is not.
    cc->m_characterControllerDefId = 92;
    EXPECT_FALSE(AttribDataCharacterControllerDef::locate(cc, 32)) << "an event track is no controller definition";
    cc->m_characterControllerDefId = 0;
    ASSERT_TRUE(AttribDataCharacterControllerDef::locate(cc, 32));
    EXPECT_EQ(cc->getCharacterControllerDef(), nullptr) << "0 names none";
    EXPECT_TRUE(Manager::unregisterObject(90));
    EXPECT_TRUE(Manager::unregisterObject(91));
    EXPECT_TRUE(Manager::unregisterObject(92));
}

TEST_F(AttribDefsStoredTest, AnimToPhysicsMapLayoutAndRefusedLocates)
{
    // Three channels, two parts: the record at 32, channel indices at 52,
    // part indices at 64, the filter at round-up(72, 16) = 80 from the attribute.
    Block b;
    QVP::Memory::Resource r = b.resource();
    const QVP::Memory::Format f = AttribDataAnimToPhysicsMap::getMemoryRequirements(3, 2);
    // The last term is 67 / 16 * 16 = 64, since the division drops the remainder, so the total is
    // 32 + 48 + 64 = 144.
    EXPECT_EQ(f, QVP::Memory::Format(32 + 48 + (16 + 12 + 8 + 31) / 16 * 16, 16));
    AttribDataAnimToPhysicsMap* a = AttribDataAnimToPhysicsMap::init(r, 3, 2, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(uint32_t(r.ptr - b.bytes), f.size);
    EXPECT_EQ(b.u32(16), 32u);
    // Offsets inside the record count from the record, not from the attribute: 20, 32 and 48 are
    // bytes 52, 64 and 80 of the block.
    EXPECT_EQ(b.u32(32 + 8), 20u) << "anim-to-physics after the record";
    EXPECT_EQ(b.u32(32 + 0), 32u) << "physics-to-anim after it";
    EXPECT_EQ(b.u32(32 + 16), 48u) << "the filter, from the record";
    AnimToPhysicsMap* map = a->getAnimToPhysicsMap();
    EXPECT_EQ(map->getPhysicsIndexFromAnimIndex(2), -1);
    EXPECT_EQ(map->getBonesFilter()->getValues()[1], 1.0f) << "no channel has a part";
    // The part comes first, then the channel: part 1 is tied to channel 2. The next call fails
    // because part 2 does not exist when there are two.
    ASSERT_TRUE(map->makeMappingBetweenPhysicsAndAnim(1, 2));
    EXPECT_FALSE(map->makeMappingBetweenPhysicsAndAnim(2, 0));
    // The filter is worked out from the mapping, so it is computed again after a change. Channel 2
    // now has a part and drops from 1 to 0.
    map->initializeBonesFilter();
    EXPECT_EQ(map->getBonesFilter()->getValues()[2], 0.0f);
    EXPECT_EQ(map->getAnimIndexFromPhysicsIndex(1), 2);
    // 2 is the first index past the two parts. An index outside the range gives -1, the same
    // answer as an entry without a partner.
    for (int32_t outside : {-1, 2, 100})
        EXPECT_EQ(map->getAnimIndexFromPhysicsIndex(outside), -1) << outside;

    std::vector<uint8_t> stored(b.bytes, b.bytes + f.size);
    ASSERT_TRUE(AttribDataAnimToPhysicsMap::locate(a, f.size));
    ASSERT_TRUE(AttribDataAnimToPhysicsMap::dislocate(a));
    // The range runs from the record offset at 16 through both index arrays and stops 8 bytes into
    // the filter's header. The attribute's own header is left out.
    EXPECT_EQ(std::vector<uint8_t>(b.bytes + 16, b.bytes + 88),
              std::vector<uint8_t>(stored.begin() + 16, stored.begin() + 88))
        << "record and indices as stored";

    struct Damage {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // Offsets are written as base plus field: 32 is the record, 52 the channel indices, 64 the
    // part indices and 80 the filter. In the boundary row 32 + 52 = 84 is no multiple of 16. In
    // the -2 row the point is that -1 is the only negative index with a meaning, no partner.
    const Damage damages[] = {
        {"record inside the attribute", 16, 8},
        {"record past the end", 16, f.size},
        {"negative channel count", 32 + 12, 0x80000000u},
        {"channel indices past the end", 32 + 8, f.size},
        {"part indices overlapping the record", 32 + 0, 4},
        {"filter past the end", 32 + 16, f.size},
        {"filter off its boundary", 32 + 16, 52},
        {"filter of another length", 80 + 16, 4},
        {"a channel naming part 2 of 2", 52 + 4, 2},
        {"a part naming channel 3 of 3", 64 + 0, 3},
        {"a channel naming part -2", 52 + 0, 0xFFFFFFFEu},
    };
    for (const Damage& d : damages) {
        // The stored bytes are put back before each case, so one damaged word is the only
        // difference from a block that locates.
        std::memcpy(b.bytes, stored.data(), stored.size());
        std::memcpy(b.bytes + d.at, &d.value, 4);
        EXPECT_FALSE(AttribDataAnimToPhysicsMap::locate(a, f.size)) << d.what;
    }
    std::memcpy(b.bytes, stored.data(), stored.size());
    // 90 bytes end inside the filter, which starts at 80, so the record and both index arrays
    // still fit.
    EXPECT_FALSE(AttribDataAnimToPhysicsMap::locate(a, 90)) << "short block";
}

} // namespace

} // namespace attrib_defs_stored_test
