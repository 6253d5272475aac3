// Records built with the runtime's own init functions (and the stored event
// track layout), located as a bundle, dislocated, copied elsewhere and
// located again: every lookup answers the same and the stored bytes come
// back unchanged.
#include "KxBundle.h"
#include "KxRecordWriters.h"
#include "KxTestHost.h"

#include "QVStringTable.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackSync.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace end_to_end_test {

namespace {

using kxtest::AlignedBlock;
using kxtest::BundleRecord;
using QVP::Memory;

// The position in this list is the bone index, and kParents runs parallel to it. Thighs and spine
// all hang from the pelvis (index 1), and each parent stands before its children.
const char* const kBones[] = {"root", "pelvis", "thigh_l", "thigh_r", "spine", "neck", "head"};
const uint32_t kParents[] = {KX::AnimRigDef::kNoParent, 0, 1, 1, 1, 4, 5};
// Must match the length of both arrays above, since init and the size query take the count
// separately.
constexpr uint32_t kNumBones = 7;

// The order of the records matters: the rig is at index 0, the two maps at 1 and 2, and the tracks
// follow from 3. ARefusedRecordIsNeverRegistered changes a record by its index and counts the ones
// in front of it.
std::vector<BundleRecord> buildBundle()
{
    std::vector<BundleRecord> records;
    {
        const Memory::Format f = KX::AnimRigDef::getMemoryRequirements(kNumBones, kBones);
        AlignedBlock b(nullptr, f.size);
        Memory::Resource r{b.data(), f};
        KX::AnimRigDef* rig = KX::AnimRigDef::init(r, kNumBones, kParents, kBones, 0, 1);
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and do
        // not compile in a function that returns the records.
        EXPECT_NE(rig, nullptr);
        *rig->getBindPose()->getTransformBuffer()->getChannel<QVP::Vector3>(0, 6) = QVP::Vector3(0, 1.7f, 0, 0);
        records.push_back({100, KX::Manager::kAsset_Rig, std::move(b)});
    }
    // The two maps differ only in the animation channel of each entry: variant 0 maps entry i to
    // i, variant 1 to 4 - i. The head, rig channel 6 in entry 4, thus gets channel 4 in map 200
    // and channel 0 in map 201.
    for (int variant = 0; variant < 2; ++variant) {
        const Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(5, kNumBones);
        AlignedBlock b(nullptr, f.size);
        Memory::Resource r{b.data(), f};
        KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, 5, kNumBones);
        // Channels 1 (pelvis) and 5 (neck) have no entry, so answers() also records what a lookup
        // gives for an unmapped bone.
        const uint16_t rigCh[] = {0, 2, 3, 4, 6};
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(m->setEntry(i, rigCh[i], uint16_t(variant ? 4 - i : i)));
        // Paired with rigCh by position. The first three pairs go to the position table, the last
        // two, rig channels 4 and 6 with 3 and 2, to the rotation table.
        const uint16_t comp[] = {1, 0, 4, 3, 2};
        EXPECT_TRUE(m->addCompToRigMapTablePos(3, rigCh, comp));
        EXPECT_TRUE(m->addCompToRigMapTableQuat(2, rigCh + 3, comp + 3));
        records.push_back({200 + variant, KX::Manager::kAsset_RigToAnimMap, std::move(b)});
    }
    // The three kinds of track share one stored layout, so a single writer serves them and only
    // the asset type differs.
    auto track = [&](int32_t id, uint32_t type, const std::vector<kxtest::EventWords>& events, const char* name) {
        kxtest::StoredBytes s = kxtest::writeEventTrack(id * 10, events, name);
        records.push_back({id, type, AlignedBlock(s.data(), s.size)});
    };
    track(300, KX::Manager::kAsset_EventTrackDiscrete,
          {{0.0f, 0.25f, 1}, {0.25f, 0.25f, 2}, {0.5f, 0.25f, 3}, {0.75f, 0.25f, 4}}, "footsteps");
    track(301, KX::Manager::kAsset_EventTrackCurve, {{0.2f, 1.0f, 7}, {0.6f, 3.0f, 8}}, "blend_curve");
    // The second event starts at 0.8 and lasts 0.4, so it reaches past the track's end at 1.
    track(302, KX::Manager::kAsset_EventTrackDuration, {{0.1f, 0.3f, 5}, {0.8f, 0.4f, 6}}, "grab");
    // This definition is stored as the plain bytes of the struct, with no init function or writer
    // involved.
    const KX::SampleCharacterController controller{1, 1.8f, 0.35f, 0.02f, 0.4f, 50.0f, 40.0f, 0x00FF00FFu, 1};
    records.push_back({400, KX::Manager::kAsset_CharacterControllerDef, AlignedBlock(&controller, sizeof(controller))});
    return records;
}

// Everything a user can ask of the bundle, as text.
std::vector<std::string> answers()
{
    std::vector<std::string> out;
    auto add = [&](const std::string& s) { out.push_back(s); };
    // Objects are fetched by id and not through pointers kept from building, so the same questions
    // can be put to the first load and to the copy. A bundle must be loaded when this runs.
    const auto* rig = static_cast<const KX::AnimRigDef*>(KX::Manager::getObjectPtrFromObjectID(100));
    add(std::to_string(rig->getNumBones()) + " " + std::to_string(rig->getTrajectoryBoneIndex()) + " " +
        std::to_string(rig->getCharacterRootBoneIndex()));
    for (uint32_t i = 0; i < rig->getNumBones(); ++i) {
        add(std::string(rig->getBoneName(i)) + " parent " + std::to_string(rig->getParentBoneIndex(i)) + " index " +
            std::to_string(rig->getBoneIndexFromName(kBones[i])));
        auto* pose = const_cast<QVP::DataBuffer*>(rig->getBindPose()->getTransformBuffer());
        add(std::to_string(pose->getChannel<QVP::Vector3>(0, i)->y) + " " +
            std::to_string(pose->getChannel<QVP::Quat>(1, i)->w) + " " + std::to_string(pose->hasChannel(i)));
    }
    for (int32_t id : {200, 201}) {
        const auto* map = static_cast<const KX::RigToAnimMap*>(KX::Manager::getObjectPtrFromObjectID(id));
        for (const char* bone : kBones)
            add(std::to_string(map->getAnimChannelIndexFromRigBoneName(bone, rig)));
        // Five entries use channels 0 to 4, so the sixth pass asks for a channel that no entry
        // has.
        for (uint32_t a = 0; a < 6; ++a) {
            // Set anew for each channel, so that what a failed lookup leaves in the index becomes
            // part of the compared text.
            uint32_t index = 99;
            add(std::to_string(map->findEntryIndexForAnimChannelIndex(a, index)) + std::to_string(index));
        }
        add(std::to_string(map->getPosTableSize(0)) + " " + std::to_string(map->getQuatTable(0)[1].m_compChannelIndex));
        add(std::to_string(map->getUsedChannels()->isBitSet(1)) + std::to_string(map->getUsedChannels()->isBitSet(2)));
    }
    const auto* steps = static_cast<const KX::EventTrackDefDiscrete*>(KX::Manager::getObjectPtrFromObjectID(300));
    add(steps->getName());
    const KX::EventDefDiscrete* found[8];
    // The end lies before the start, so the search runs from 0.9 over the track's end to 0.4, a
    // stretch that holds the events starting at 0 and 0.25.
    const uint32_t n = steps->findEventsBetweenTimes(0.9f, false, 0.4f, true, found, 8, 0, 1);
    for (uint32_t i = 0; i < n; ++i)
        add("passed " + std::to_string(found[i]->m_userData));
    KX::EventTrackSync sync{};
    EXPECT_TRUE(sync.init(0.1f, 0.8f, steps, true, -1, 1.5f));
    add(std::to_string(sync.m_numEvents) + " " + std::to_string(sync.getRealPosInfoFromRealFraction(0.5f)));
    const auto* curve = static_cast<const KX::EventTrackDefCurve*>(KX::Manager::getObjectPtrFromObjectID(301));
    add(std::string(curve->getName()) + " " + std::to_string(curve->getValueAtTime(0.4f)) + " " +
        std::to_string(curve->getEventAtTime(0.4f)->m_userData));
    const auto* dur = static_cast<const KX::EventTrackDefDuration*>(KX::Manager::getObjectPtrFromObjectID(302));
    add(std::string(dur->getName()) + " " + std::to_string(dur->getEvent(1).m_duration));
    const auto* cc = static_cast<const KX::SampleCharacterController*>(KX::Manager::getObjectPtrFromObjectID(400));
    add(std::to_string(cc->getRadius()) + " " + std::to_string(cc->getVisible()));
    return out;
}

using EndToEnd = kxtest::RuntimeTest;

TEST_F(EndToEnd, DislocateCopyAndLocateAnswerTheSame)
{
    std::vector<BundleRecord> bundle = buildBundle();
    // Taken before loading, because locating works on the blocks in place and the later comparison
    // needs the bytes as built.
    std::vector<std::vector<uint8_t>> stored;
    for (const BundleRecord& r : bundle)
        stored.push_back(r.block.bytes());

    ASSERT_EQ(kxtest::loadBundle(bundle), bundle.size());
    const std::vector<std::string> before = answers();
    // Keeps the later comparison from passing on a nearly empty list.
    ASSERT_GT(before.size(), 30u);
    kxtest::releaseBundle(bundle, bundle.size());
    // Nothing may stay registered, or the second round of answers could come from the first load.
    ASSERT_EQ(KX::Manager::getNumRegisteredObjects(), 0u);

    // Copy the dislocated bytes elsewhere and load them again there.
    std::vector<BundleRecord> copied;
    for (size_t i = 0; i < bundle.size(); ++i) {
        EXPECT_EQ(bundle[i].block.bytes(), stored[i]) << "record " << bundle[i].objectId << " came back changed";
        copied.push_back(
            {bundle[i].objectId, bundle[i].assetType, AlignedBlock(bundle[i].block.data(), bundle[i].block.size)});
    }
    // The original blocks go before the copies are loaded, so the second answers cannot rest on
    // them.
    bundle.clear();
    ASSERT_EQ(kxtest::loadBundle(copied), copied.size());
    EXPECT_EQ(answers(), before);
    kxtest::releaseBundle(copied, copied.size());
}

TEST_F(EndToEnd, ARefusedRecordIsNeverRegistered)
{
    std::vector<BundleRecord> bundle = buildBundle();
    // 268,435,456 events could never fit in the block, so the count alone has to make locating
    // fail.
    uint32_t huge = 0x10000000;
    std::memcpy(bundle[3].block.data(), &huge, 4); // the discrete track's event count
    const size_t taken = kxtest::loadBundle(bundle);
    EXPECT_EQ(taken, 3u) << "loading stops at the refused record";
    EXPECT_FALSE(KX::Manager::objectIsRegistered(300));
    EXPECT_FALSE(
        KX::locateAssetRecord(KX::Manager::kAsset_NetworkDef, bundle[0].block.data(), uint32_t(bundle[0].block.size)))
        << "a rig's bytes do not pass as a network definition";
    // Only the records that were taken are released; the refused one and those behind it were
    // never loaded.
    kxtest::releaseBundle(bundle, taken);
}

} // namespace

} // namespace end_to_end_test
