/*
 * Builds rig definitions and rig-to-animation maps in aligned blocks, sized by
 * getMemoryRequirements and filled by init, then checks their queries and what locate accepts. The
 * refusal tests copy a good block, overwrite one stored field at a fixed byte offset and expect
 * locate to return false. The attribute test loads a rig and a map into the registry first,
 * because the attributes find them by object id, and releases them at the end. A last test covers
 * the plain fields and the size check of a character controller.
 */
#include "KxBundle.h"
#include "KxTestHost.h"

#include "QVVector3.h"
#include "kxAttribRegistration.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace rig_test {

namespace {

using kxtest::AlignedBlock;
using kxtest::RuntimeTest;
using QVP::Memory;

const char* const kBones[] = {"root", "hips", "spine", "head"};
// Runs parallel to kBones and forms one chain: head hangs from spine (2), spine from hips (1),
// hips from root (0).
const uint32_t kParents[] = {KX::AnimRigDef::kNoParent, 0, 1, 2};

// The last argument to init, 1, is what getCharacterRootBoneIndex later returns. A failed init is
// only recorded by the EXPECT, so the block is returned either way.
AlignedBlock buildRig()
{
    const Memory::Format f = KX::AnimRigDef::getMemoryRequirements(4, kBones);
    AlignedBlock b(nullptr, f.size);
    Memory::Resource r{b.data(), f};
    EXPECT_NE(KX::AnimRigDef::init(r, 4, kParents, kBones, 0, 1), nullptr);
    return b;
}

// A map of the given entries (rig channel, anim channel) over `channels` rig channels.
AlignedBlock buildMap(const std::vector<std::pair<uint16_t, uint16_t>>& entries, uint32_t channels)
{
    // The same entry and channel counts must go to getMemoryRequirements and init, since the block
    // is exactly as large as the first call asks.
    const Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(uint32_t(entries.size()), channels);
    AlignedBlock b(nullptr, f.size);
    Memory::Resource r{b.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, uint32_t(entries.size()), channels);
    EXPECT_NE(m, nullptr);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(m->setEntry(uint32_t(i), entries[i].first, entries[i].second));
    return b;
}

// Both helpers view the block's own bytes, so the pointer is good only while the block lives.
KX::RigToAnimMap* mapOf(AlignedBlock& b) { return reinterpret_cast<KX::RigToAnimMap*>(b.data()); }
KX::AnimRigDef* rigOf(AlignedBlock& b) { return reinterpret_cast<KX::AnimRigDef*>(b.data()); }

TEST(Rig, BuiltLayoutAndQueries)
{
    AlignedBlock b = buildRig();
    KX::AnimRigDef* rig = rigOf(b);
    // locate leaves the stored offsets as offsets: the words read below, after it has run, are
    // still 64 and 88.
    ASSERT_TRUE(rig->locate(uint32_t(b.size)));
    EXPECT_EQ(rig->getInstanceMemoryRequirements(), KX::AnimRigDef::getMemoryRequirements(4, kBones));
    const uint32_t* words = reinterpret_cast<const uint32_t*>(b.data());
    EXPECT_EQ(words[8], 64u) << "hierarchy right after the header";
    // The parent indices start at byte 72, so four of them at 4 bytes each end at 88.
    EXPECT_EQ(words[11], 88u) << "names after the parent indices";
    EXPECT_EQ(words[12] % 128, 0u) << "bind pose 128-aligned";
    EXPECT_EQ(rig->getNumBones(), 4u);
    EXPECT_EQ(rig->getParentBoneIndex(3), 2u);
    EXPECT_EQ(rig->getCharacterRootBoneIndex(), 1u);
    EXPECT_EQ(rig->getBoneIndexFromName("spine"), 2u);
    EXPECT_EQ(rig->getBoneIndexFromName("tail"), KX::AnimRigDef::kNotFound);
    EXPECT_STREQ(rig->getBoneName(3), "head");
    const QVP::DataBuffer* pose = rig->getBindPose()->getTransformBuffer();
    EXPECT_EQ(pose->getLength(), 4u);
    // init was given no pose, yet an orientation already reads w = 1, so init fills the bind pose
    // itself. The cast only reaches getChannel; nothing is written through it.
    EXPECT_EQ(const_cast<QVP::DataBuffer*>(pose)->getChannel<QVP::Quat>(1, 3)->w, 1.0f);
}

TEST(Rig, LocateRefusesRigsThatPointOutside)
{
    AlignedBlock good = buildRig();
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // The second member is a byte offset into the block. Bytes 32 to 48 hold header words, 64 the
    // bone count and 72 the first parent index, so 72 + 8 is the parent of bone 2. With four
    // bones, 4 is the first index out of range.
    const Case cases[] = {
        {"hierarchy offset past the end", 32, 0x7FFFFFF0},
        {"hierarchy inside the header", 32, 8},
        {"bone count past the block", 64, 100000},
        {"parent index out of range", 72 + 8, 9},
        {"trajectory bone out of range", 36, 4},
        {"root bone out of range", 40, 77},
        {"name table past the end", 44, 0xFFFFFFF0},
        {"bind pose past the end", 48, 0xFFFFFF00},
        {"bind pose misaligned", 48, 4},
    };
    for (const Case& c : cases) {
        // Each case patches a fresh copy, so a refusal can come only from that one field.
        AlignedBlock bad(good.data(), good.size);
        std::memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_FALSE(rigOf(bad)->locate(uint32_t(bad.size))) << c.what;
    }
    // A bind pose with fewer channels than bones.
    AlignedBlock fewer(good.data(), good.size);
    // Only the count changes, from 4 to 5, while the bind pose still has four channels. A fifth
    // parent index would also lie at 72 + 16 = 88, where the names begin.
    KX::AnimRigDef* rig = rigOf(fewer);
    const uint32_t bones = 5;
    std::memcpy(fewer.data() + 64, &bones, 4);
    EXPECT_FALSE(rig->locate(uint32_t(fewer.size)));
}

TEST(RigToAnimMap, EntrySearches)
{
    // Dense map over 8 channels: entry i maps rig i to anim 7 - i.
    std::vector<std::pair<uint16_t, uint16_t>> dense;
    for (uint16_t i = 0; i < 8; ++i)
        dense.push_back({i, uint16_t(7 - i)});
    AlignedBlock d = buildMap(dense, 8);
    uint32_t index = 99;
    EXPECT_TRUE(mapOf(d)->findEntryIndexForRigChannelIndex(5, index));
    EXPECT_EQ(index, 5u);
    // Entry 5 was stored as {5, 7 - 5}, so searching by animation channel 2 must lead back to it.
    EXPECT_TRUE(mapOf(d)->findEntryIndexForAnimChannelIndex(2, index));
    EXPECT_EQ(index, 5u) << "anim channel 2 lies in entry 5";
    EXPECT_TRUE(mapOf(d)->findEntryIndexForAnimChannelIndex(7, index));
    EXPECT_EQ(index, 0u);

    // Rig channels ascend with gaps, so an entry's index differs from its rig channel: channel 6
    // sits in entry 3. This rules out a plain lookup by position.
    AlignedBlock sparse = buildMap({{0, 0}, {2, 1}, {4, 2}, {6, 3}, {9, 4}}, 12);
    KX::RigToAnimMap* m = mapOf(sparse);
    struct Case {
        uint32_t rig;
        bool found;
        uint32_t index;
    };
    // The misses cover a gap between entries (1 and 5), a channel after the last entry (11) and
    // one past the map's 12 channels (100).
    for (const Case& c : {Case{0, true, 0}, Case{5, false, 0}, Case{6, true, 3}, Case{9, true, 4}, Case{11, false, 0},
                          Case{100, false, 0}, Case{1, false, 0}}) {
        // Reset before each search to show that a miss leaves the output alone: 77 must survive
        // it.
        index = 77;
        EXPECT_EQ(m->findEntryIndexForRigChannelIndex(c.rig, index), c.found) << c.rig;
        EXPECT_EQ(index, c.found ? c.index : 77u) << c.rig;
    }
    EXPECT_FALSE(m->findEntryIndexForAnimChannelIndex(5, index));
    // With no entries, channel 0 is within the rig's 4 channels and still has to miss.
    AlignedBlock empty = buildMap({}, 4);
    EXPECT_FALSE(mapOf(empty)->findEntryIndexForRigChannelIndex(0, index));
    EXPECT_FALSE(mapOf(empty)->findEntryIndexForAnimChannelIndex(0, index));
}

TEST(RigToAnimMap, TablesEqualityAndBounds)
{
    EXPECT_EQ(KX::RigToAnimMap::getMemoryRequirements(4, 8), Memory::Format(400, 16)); // (48 + 4 + 351) rounded down
    AlignedBlock a = buildMap({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4);
    AlignedBlock b = buildMap({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4);
    // comp and comp2 differ only in the last pair, where rig channel 3 goes with 0 or with 1.
    const uint16_t rig[] = {0, 1, 2, 3}, comp[] = {3, 2, 1, 0}, comp2[] = {3, 2, 1, 1};
    ASSERT_TRUE(mapOf(a)->addCompToRigMapTablePos(2, rig, comp));
    ASSERT_TRUE(mapOf(a)->addCompToRigMapTableQuat(4, rig, comp));
    ASSERT_TRUE(mapOf(b)->addCompToRigMapTablePos(2, rig, comp));
    ASSERT_TRUE(mapOf(b)->addCompToRigMapTableQuat(4, rig, comp2));
    EXPECT_FALSE(mapOf(a)->isEqual(*mapOf(b))) << "one orientation pair differs";
    AlignedBlock c = buildMap({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4);
    ASSERT_TRUE(mapOf(c)->addCompToRigMapTablePos(2, rig, comp));
    ASSERT_TRUE(mapOf(c)->addCompToRigMapTableQuat(4, rig, comp));
    EXPECT_TRUE(mapOf(c)->setEntry(0, 0, 0)); // same entries
    // a and c now hold the same entries and tables, so the used-channel set is the only difference
    // left for isEqual to see.
    const_cast<QVP::BitArray*>(mapOf(c)->getUsedChannels())->clearAll();
    EXPECT_TRUE(mapOf(a)->isEqual(*mapOf(c))) << "used-channel sets are not compared";
    EXPECT_EQ(mapOf(a)->getQuatTable(0)[3].m_compChannelIndex, 0u);

    // Tables are bounded: a ninth table, a channel past the rig or more
    // pairs than the map has room for are refused.
    const uint16_t bad[] = {4};
    // The map has 4 rig channels, 0 to 3, so 4 is the first one refused. The refused call uses up
    // no table.
    EXPECT_FALSE(mapOf(a)->addCompToRigMapTablePos(1, bad, comp));
    // One position table exists already, so seven more make eight. They hold no pairs and so take
    // no pair room, which leaves the number of tables as the reason for the next refusal.
    for (int k = 1; k < 8; ++k)
        ASSERT_TRUE(mapOf(a)->addCompToRigMapTablePos(0, rig, comp));
    EXPECT_FALSE(mapOf(a)->addCompToRigMapTablePos(1, rig, comp)) << "eight tables at most";
    // Channel 0 is valid on both sides, so only the number of pairs can cause the refusal.
    std::vector<uint16_t> many(200, 0);
    EXPECT_FALSE(mapOf(b)->addCompToRigMapTableQuat(200, many.data(), many.data())) << "past the room";

    // The unpatched block has to pass first; otherwise the two refusals below would prove nothing.
    ASSERT_TRUE(mapOf(a)->locate(uint32_t(a.size)));
    AlignedBlock broken(a.data(), a.size);
    // A multiple of 16 far beyond this small block, so the offset is refused for its range and not
    // for its alignment.
    const uint32_t far = 0xFFFF0;
    std::memcpy(broken.data() + mapOf(a)->getNumEntries() * 0 + 28, &far, 4); // position table offsets
    EXPECT_FALSE(mapOf(broken)->locate(uint32_t(broken.size)));
    AlignedBlock badEntry(a.data(), a.size);
    const uint16_t channel = 9;
    std::memcpy(badEntry.data() + 40, &channel, 2);
    EXPECT_FALSE(mapOf(badEntry)->locate(uint32_t(badEntry.size))) << "entry's rig channel past the rig";
}

using RigAttributes = RuntimeTest;

TEST_F(RigAttributes, ResolveRegisteredRecordsByObjectId)
{
    std::vector<kxtest::BundleRecord> bundle;
    bundle.push_back({11, KX::Manager::kAsset_Rig, buildRig()});
    bundle.push_back({12, KX::Manager::kAsset_RigToAnimMap, buildMap({{0, 3}, {1, 2}, {2, 1}, {3, 0}}, 4)});
    ASSERT_EQ(kxtest::loadBundle(bundle), 2u);
    const auto* rig = static_cast<const KX::AnimRigDef*>(KX::Manager::getObjectPtrFromObjectID(11));
    const auto* map = static_cast<const KX::RigToAnimMap*>(KX::Manager::getObjectPtrFromObjectID(12));
    // spine is bone 2 in the rig, and the map's entry {2, 1} sends rig channel 2 to animation
    // channel 1.
    EXPECT_EQ(map->getAnimChannelIndexFromRigBoneName("spine", rig), 1u);
    EXPECT_EQ(map->getAnimChannelIndexFromRigBoneName("tail", rig), KX::RigToAnimMap::kNotFound);

    // Both attributes are laid out here through one resource. By the sizes given to locate they
    // take 32 and 48 bytes, which fit in 96.
    alignas(16) uint8_t memory[96];
    Memory::Resource r{memory, {96, 16}};
    KX::AttribDataRig* rigAttr = KX::AttribDataRig::init(r, rig);
    ASSERT_NE(rigAttr, nullptr);
    // init receives a pointer but stores the object id, which is what locate later resolves again.
    EXPECT_EQ(rigAttr->m_rigObjectId, 11);
    EXPECT_EQ(rigAttr->getRig(), rig);
    ASSERT_TRUE(KX::AttribDataRig::locate(rigAttr, 32));
    KX::AttribDataRigToAnimMap* mapAttr = KX::AttribDataRigToAnimMap::init(r, 12, 4, map->getMemoryRequirements(4, 4));
    ASSERT_NE(mapAttr, nullptr);
    // Stands for a stale value in stored bytes. locate has to clear it, or the map would read as
    // resolved before fixupRigToAnimMap ran.
    mapAttr->m_fixedUp = 7;
    ASSERT_TRUE(KX::AttribDataRigToAnimMap::locate(mapAttr, 48));
    EXPECT_EQ(mapAttr->getRigToAnimMap(), nullptr) << "unresolved until fixed up";
    ASSERT_TRUE(mapAttr->fixupRigToAnimMap());
    EXPECT_EQ(mapAttr->getRigToAnimMap(), map);
    EXPECT_TRUE(mapAttr->unfixRigToAnimMap());
    EXPECT_EQ(mapAttr->getRigToAnimMap(), nullptr);
    // The registered map covers 4 rig channels, so fixup compares the counts and refuses 5.
    mapAttr->m_numRigChannels = 5;
    EXPECT_FALSE(mapAttr->fixupRigToAnimMap()) << "a map for another rig";
    mapAttr->m_mapObjectId = 11;
    EXPECT_FALSE(mapAttr->fixupRigToAnimMap()) << "object 11 is a rig, not a map";

    // locate looks the id up again and checks the kind of object found, so changing the id alone
    // is enough to make it fail. This has to run before the bundle is released.
    rigAttr->m_rigObjectId = 12;
    EXPECT_FALSE(KX::AttribDataRig::locate(rigAttr, 32)) << "object 12 is not a rig";
    rigAttr->m_rigObjectId = 99;
    EXPECT_FALSE(KX::AttribDataRig::locate(rigAttr, 32)) << "id not registered";
    kxtest::releaseBundle(bundle, 2);
    EXPECT_EQ(KX::Manager::getNumRegisteredObjects(), 0u);
}

TEST(CharacterController, HandsOutStoredFields)
{
    KX::SampleCharacterController c{3, 1.8f, 0.4f, 0.05f, 0.3f, 10.0f, 45.0f, 0xFF00FF00u, 2};
    EXPECT_TRUE(c.getVisible());
    EXPECT_EQ(c.getColour(), 0xFF00FF00u);
    EXPECT_FLOAT_EQ(c.getMaxSlopeAngle(), 45.0f);
    EXPECT_TRUE(c.locate(36));
    // The record is nine 4-byte fields, 36 bytes, so 35 cuts into the last one.
    EXPECT_FALSE(c.locate(35));
}

} // namespace

} // namespace rig_test
