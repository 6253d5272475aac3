// The stored layouts of the transition records as bytes: each record laid
// out by its init with distinct values, every field read back at its
// offset, and each record's size; the state machine's records laid out by
// their inits against the same records written and located.
#include "kxAttribDataDefs.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataValues.h"
#include "kxStateMachine.h"

#include "KxBundle.h"
#include "KxStateMachineWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace transit_layout_test {

namespace {

using namespace KX;

// One expected value inside a record. Bytes that no entry names, such as padding, are not
// compared.
struct Field {
    uint32_t offset;
    uint32_t width; // 1, 2 or 4 bytes
    uint32_t bits;  // the expected bytes as an unsigned value (floats by their bits)
};

// Copies the bits instead of casting the pointer, which would break aliasing rules. Comparing bits
// makes the check exact: -1.0f is expected as 0xBF800000, with no tolerance.
uint32_t floatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Runs an init on a zeroed, 16-aligned block and returns the bytes from the block's start to where
// the init left r.ptr. The vector's length is therefore the size the init took, which expectFields
// compares with the record's size. A byte the init does not write reads as 0.
template <typename InitFn> std::vector<uint8_t> laidOut(InitFn init)
{
    alignas(16) uint8_t block[128] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    const void* a = init(r);
    EXPECT_NE(a, nullptr);
    return std::vector<uint8_t>(block, r.ptr);
}

// A wrong size is reported and the fields are still compared. A field that would reach past the
// bytes ends the helper before it is read.
void expectFields(const char* what, const std::vector<uint8_t>& bytes, uint32_t size,
                  std::initializer_list<Field> fields)
{
    EXPECT_EQ(bytes.size(), size) << what;
    for (const Field& f : fields) {
        ASSERT_LE(f.offset + f.width, bytes.size()) << what;
        // Cleared first because a width of 1 or 2 fills just the lowest bytes. On a little-endian
        // machine the value then compares directly, so a stored 0xFFFF is 0x0000FFFF here.
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + f.offset, f.width);
        EXPECT_EQ(v, f.bits) << what << " at " << f.offset;
    }
}

TEST(TransitLayouts, RecordsStoreTheirFieldsWhereTheBundleHasThem)
{
    // The numbers differ from one another so that two swapped fields of the same width show up.
    expectFields("time transit", laidOut([](auto& r) {
                     return AttribDataTransitDef::init(r, 1.5f, 3, 0.25f, 2.5f, true, 7, true, 2, true, false, 1);
                 }),
                 64,
                 {{0, 2, ATTRIB_TYPE_TRANSIT_DEF},
                  {2, 2, 1},
                  {16, 4, floatBits(1.5f)},
                  {20, 4, 3},
                  {24, 4, floatBits(0.25f)},
                  {28, 4, floatBits(2.5f)},
                  {32, 1, 1},
                  {36, 4, 2},
                  {40, 1, 1},
                  {41, 1, 0},
                  {42, 1, 1},
                  {44, 2, 7},
                  {48, 4, 0}});
    // The flags at 41 and 42 are the reverse of the case above, which tells the two bytes apart.
    // The 7 is passed again, but here the half-word at 44 must hold 0xFFFF.
    expectFields("time transit, not reversible", laidOut([](auto& r) {
                     return AttribDataTransitDef::init(r, 1.0f, 0, 0.0f, 0.0f, false, 7, false, 0, false, true, 0);
                 }),
                 64, {{41, 1, 1}, {42, 1, 0}, {44, 2, 0xFFFF}});
    expectFields("sync-event transit", laidOut([](auto& r) {
                     return AttribDataTransitSyncEventsDef::init(r, 2.5f, 3, 5, true, true, 9, true, 1, 1);
                 }),
                 48,
                 {{0, 2, ATTRIB_TYPE_TRANSIT_SYNC_EVENTS_DEF},
                  {16, 4, floatBits(2.5f)},
                  {20, 4, 3},
                  {24, 4, 5},
                  {28, 1, 1},
                  {29, 1, 1},
                  {32, 4, 1},
                  {36, 1, 1},
                  {38, 2, 9},
                  {40, 4, 0}});
    expectFields("dead-blend definition", laidOut([](auto& r) { return AttribDataDeadBlendDefDefault::init(r, 1); }),
                 32, {{0, 2, ATTRIB_TYPE_DEAD_BLEND_DEF_DEFAULT}, {16, 1, 1}, {17, 1, 0}});
    // This init takes just the reference count, so the fields are set through the returned pointer
    // and the offsets tested are those of the struct's members. Byte 25 is left alone and stays 0.
    expectFields("dead-blend state", laidOut([](auto& r) {
                     AttribDataDeadBlendStateDefault* s = AttribDataDeadBlendStateDefault::init(r, 0);
                     s->m_blendMode = 3;
                     s->m_duration = -1.0f;
                     s->m_blendingToPhysics = 1;
                     s->m_slerpTrajectoryPosition = 1;
                     return s;
                 }),
                 32,
                 {{0, 2, ATTRIB_TYPE_DEAD_BLEND_STATE_DEFAULT},
                  {16, 4, 3},
                  {20, 4, floatBits(-1.0f)},
                  {24, 1, 1},
                  {25, 1, 0},
                  {26, 1, 1}});
    // The signed -2 is expected as its two's complement bits, 0xFFFFFFFE.
    expectFields("playback start",
                 laidOut([](auto& r) { return AttribDataPlaybackPosInit::init(r, true, 0.75f, -2, 0); }), 32,
                 {{0, 2, ATTRIB_TYPE_PLAYBACK_POS_INIT}, {16, 1, 1}, {20, 4, floatBits(0.75f)}, {24, 4, 0xFFFFFFFE}});
    // The flags go in as true, false and are expected as 0 at 20 and 1 at 21: the stored order is
    // the reverse of the argument order.
    expectFields("transit state",
                 laidOut([](auto& r) { return AttribDataTransitSyncEvents::init(r, 1.25f, true, false, 0); }), 32,
                 {{0, 2, ATTRIB_TYPE_TRANSIT_SYNC_EVENTS}, {16, 4, floatBits(1.25f)}, {20, 1, 0}, {21, 1, 1}});
}

// The expected sizes are written as plain numbers, so a member added to a struct or a change in
// its padding fails here by name.
TEST(TransitLayouts, StateMachineRecordsHaveTheirStoredSizes)
{
    const struct {
        const char* what;
        size_t size, expected;
    } rows[] = {
        {"state machine", sizeof(AttribDataStateMachineDef), 48},
        {"state", sizeof(StateDef), 20},
        {"state change", sizeof(StateChangeDef), 12},
        {"init data", sizeof(StateMachineInitData), 8},
        {"condition common part", sizeof(TransitConditionDef), 36},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.size, r.expected) << r.what;
    EXPECT_EQ(AttribDataStateMachineDef::getMemoryRequirements().size, 48u);
    EXPECT_EQ(AttribDataStateMachineDef::getMemoryRequirements().alignment, 16u);
}

} // namespace

namespace {

// Each init lays its record out at the resource's next boundary, writes the
// fields it owns and leaves the rest as it was; with the rest written as a
// stored record holds it, the bytes are those of that record located.
TEST(TransitLayouts, StateMachineInitsLayOutTheStoredRecords)
{
    // Not zero, so that a byte an init clears can be told from one it leaves alone.
    constexpr uint8_t kFill = 0xAB;
    // Two states, for nodes 7 and 9. The reference copy is located in its own block, because the
    // bytes in stored are needed below as the writer made them.
    const std::vector<uint8_t> stored = kxtest::writeStateMachineDef(1, {{7, {}, {{1, {}}}}, {9, {}, {}}}, {});
    kxtest::AlignedBlock want(stored.data(), stored.size());
    ASSERT_TRUE(AttribDataStateMachineDef::locate(reinterpret_cast<AttribData*>(want.data()), uint32_t(stored.size())));

    kxtest::AlignedBlock block(nullptr, stored.size() + 16);
    std::memset(block.data(), kFill, stored.size() + 16);
    // Starts 4 bytes past a boundary with 60 bytes: 12 go to rounding up and 48 to the record,
    // which leaves nothing for the second init below.
    QVP::Memory::Resource r{block.data() + 4, {12 + 48, 16}};
    AttribDataStateMachineDef* def = AttribDataStateMachineDef::init(r, 3);
    ASSERT_NE(def, nullptr);
    uint8_t* at = reinterpret_cast<uint8_t*>(def);
    EXPECT_EQ(at - block.data(), 16) << "rounded up to 16";
    EXPECT_EQ(r.ptr - block.data(), 16 + 48) << "48 bytes taken";
    EXPECT_EQ(def->m_type, ATTRIB_TYPE_STATE_MACHINE_DEF);
    EXPECT_EQ(def->m_refCount, 3);
    for (uint32_t b = 16; b < 48; ++b)
        EXPECT_EQ(at[b], kFill) << "byte " << b << " is the writer's";
    // The comparison below includes the header, so the count of 3, given to see init store it,
    // goes back to 0 first.
    def->m_refCount = 0;
    // The first 16 bytes are skipped so that the header being compared is the one init wrote.
    std::memcpy(at + 16, stored.data() + 16, stored.size() - 16);
    ASSERT_TRUE(AttribDataStateMachineDef::locate(def, uint32_t(stored.size())));
    EXPECT_EQ(std::vector<uint8_t>(at, at + stored.size()), want.bytes());
    EXPECT_EQ(def->findStateIndexOfNode(9), 1u);
    EXPECT_EQ(AttribDataStateMachineDef::init(r, 0), nullptr) << "no room left";

    // The init data: type 0, the node, its two padding words untouched.
    const uint8_t storedInit[8] = {0, 0, kFill, kFill, 0x34, 0x12, kFill, kFill};
    alignas(8) uint8_t initBlock[16];
    std::memset(initBlock, kFill, sizeof(initBlock));
    // From offset 1, 3 of the 15 bytes go to rounding and 8 to the record. The 4 left are too few
    // for another one, so the later init returns null.
    QVP::Memory::Resource ri{initBlock + 1, {15, 4}};
    StateMachineInitData* d = StateMachineInitData::init(ri, 0x1234);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(d) - initBlock, 4) << "rounded up to 4";
    EXPECT_EQ(ri.ptr - initBlock, 12) << "8 bytes taken";
    EXPECT_TRUE(StateMachineInitData::locate(d, 8));
    EXPECT_EQ(std::vector<uint8_t>(initBlock + 4, initBlock + 12), std::vector<uint8_t>(storedInit, storedInit + 8));
    EXPECT_EQ(StateMachineInitData::init(ri, 1), nullptr) << "no room left";
    EXPECT_EQ(StateMachineInitData::getMemoryRequirements().size, 8u);
    EXPECT_EQ(StateMachineInitData::getMemoryRequirements().alignment, 4u);
}

} // namespace

} // namespace transit_layout_test
