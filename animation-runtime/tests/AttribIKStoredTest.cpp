// The IK nodes' and the dead blend's definition and state attributes: their
// stored layouts, sizes and init values, and the registered locate refusing
// records that are short or of another type.
#include "KxTestHost.h"
#include "kxAttribDataIK.h"
#include "kxAttribRegistration.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace attrib_ik_stored_test {

namespace {

using namespace KX;

// These records are used where they lie in stored data, so each offset is part of the format.
// Flags are packed as single bytes, for example at 122 and 123 in the gun-aim chain, and inserting
// one would shift its neighbours.
TEST(AttribIKStored, Layouts)
{
    struct Row {
        const char* field;
        size_t offset;
        size_t expected;
    };
    // The foot state's embedded transform begins at 16 and the next listed field at 64. The 48
    // bytes between them hold the transform's own 16-byte header as well as its values.
    const Row rows[] = {
        {"head-look eye offset", offsetof(AttribDataHeadLookSetup, m_endEffectorOffset), 32},
        {"head-look default target", offsetof(AttribDataHeadLookSetup, m_defaultTarget), 48},
        {"head-look blend weight", offsetof(AttribDataHeadLookSetup, m_defaultBlendWeight), 64},
        {"head-look bias", offsetof(AttribDataHeadLookSetup, m_bias), 68},
        {"head-look by deltas", offsetof(AttribDataHeadLookSetup, m_updateTargetByDeltas), 72},
        {"head-look chain root", offsetof(AttribDataHeadLookChain, m_rootJointIndex), 20},
        {"gun-aim barrel", offsetof(AttribDataGunAimIKChain, m_barrelOffset), 32},
        {"gun-aim primary hinge", offsetof(AttribDataGunAimIKChain, m_primaryArmHingeAxis), 80},
        {"gun-aim gun joint", offsetof(AttribDataGunAimIKChain, m_gunJointIndex), 96},
        {"gun-aim primary arm end", offsetof(AttribDataGunAimIKChain, m_primaryArmEndJointIndex), 112},
        {"gun-aim bias", offsetof(AttribDataGunAimIKChain, m_bias), 116},
        {"gun-aim by deltas", offsetof(AttribDataGunAimIKChain, m_updateTargetByDeltas), 122},
        {"gun-aim secondary arm", offsetof(AttribDataGunAimIKChain, m_useSecondaryArm), 123},
        {"two-bone orientation", offsetof(AttribDataTwoBoneIKSetup, m_defaultTargetOrientation), 32},
        {"two-bone reference axis", offsetof(AttribDataTwoBoneIKSetup, m_midJointReferenceAxis), 64},
        {"two-bone flip", offsetof(AttribDataTwoBoneIKSetup, m_flipMidJointRotationDirection), 80},
        {"two-bone by deltas", offsetof(AttribDataTwoBoneIKSetup, m_updateTargetByDeltas), 85},
        {"two-bone swivel angle", offsetof(AttribDataTwoBoneIKSetup, m_defaultSwivelAngle), 88},
        {"two-bone swivel weight", offsetof(AttribDataTwoBoneIKSetup, m_defaultSwivelOrientationWeight), 96},
        {"two-bone chain root", offsetof(AttribDataTwoBoneIKChain, m_rootJointIndex), 24},
        {"foot ball axis", offsetof(AttribDataLockFootSetup, m_ballRotationAxis), 32},
        {"foot up axis", offsetof(AttribDataLockFootSetup, m_upAxisFlags), 60},
        {"foot toe bound", offsetof(AttribDataLockFootSetup, m_toeLowerHeightBound), 68},
        {"foot ground fix", offsetof(AttribDataLockFootSetup, m_fixGroundPenetration), 73},
        {"foot knee scale", offsetof(AttribDataLockFootSetup, m_kneeAxisScale), 76},
        {"foot simple hierarchy", offsetof(AttribDataLockFootSetup, m_assumeSimpleHierarchy), 81},
        {"foot blend weight", offsetof(AttribDataLockFootSetup, m_defaultBlendWeight), 84},
        {"foot swivel weight", offsetof(AttribDataLockFootSetup, m_defaultSwivelOrientationWeight), 88},
        {"foot chain toe", offsetof(AttribDataLockFootChain, m_toeIndex), 32},
        {"foot chain footfall", offsetof(AttribDataLockFootChain, m_footfallEventID), 36},
        {"foot state trajectory", offsetof(AttribDataLockFootState, m_accumulatedTrajectory), 16},
        {"foot state previous", offsetof(AttribDataLockFootState, m_previousFootPosition), 64},
        {"foot state locked", offsetof(AttribDataLockFootState, m_lockedFootPosition), 80},
        {"foot state free", offsetof(AttribDataLockFootState, m_footFree), 96},
        {"foot state started", offsetof(AttribDataLockFootState, m_footfallStarted), 98},
        {"dead-blend all bones", offsetof(AttribDataDeadBlendDefDefault, m_blendAllBonesToPhysics), 17},
        {"dead-blend state duration", offsetof(AttribDataDeadBlendStateDefault, m_duration), 20},
        {"dead-blend state to physics", offsetof(AttribDataDeadBlendStateDefault, m_blendingToPhysics), 24},
        {"dead-blend state slerp", offsetof(AttribDataDeadBlendStateDefault, m_slerpTrajectoryPosition), 26},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.offset, r.expected) << r.field;
}

class AttribIKStoredTest : public kxtest::RuntimeTest {
protected:
    // The base fixture is set up before the registration. A failed ASSERT here makes gtest skip
    // the test body, so no test runs with functions that were not registered.
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ASSERT_TRUE(registerAttribDatas());
    }
};

// Each type: its id, its size, and an init into a resource.
struct TypeCase {
    uint16_t type;
    // Counts the whole record with its 16-byte header, and is a multiple of 16 for each entry in
    // the table.
    uint32_t size;
    AttribData* (*init)(QVP::Memory::Resource&);
};
// Gives the differently typed init functions one common signature, so that they fit the table's
// function pointer. A type can join the table if its init accepts a resource and a 0 and its
// result converts to AttribData*.
template <typename T> AttribData* initOf(QVP::Memory::Resource& r) { return T::init(r, 0); }

// Sizes are rounded up to the 16-byte alignment. The foot state shows it: its last listed flag is
// at byte 98, so the fields reach 99 and the record takes 112.
const TypeCase kTypes[] = {
    {ATTRIB_TYPE_HEAD_LOOK_SETUP, 80, initOf<AttribDataHeadLookSetup>},
    {ATTRIB_TYPE_HEAD_LOOK_CHAIN, 32, initOf<AttribDataHeadLookChain>},
    {ATTRIB_TYPE_GUN_AIM_IK_CHAIN, 128, initOf<AttribDataGunAimIKChain>},
    {ATTRIB_TYPE_TWO_BONE_IK_SETUP, 112, initOf<AttribDataTwoBoneIKSetup>},
    {ATTRIB_TYPE_TWO_BONE_IK_CHAIN, 32, initOf<AttribDataTwoBoneIKChain>},
    {ATTRIB_TYPE_LOCK_FOOT_SETUP, 96, initOf<AttribDataLockFootSetup>},
    {ATTRIB_TYPE_LOCK_FOOT_CHAIN, 48, initOf<AttribDataLockFootChain>},
    {ATTRIB_TYPE_LOCK_FOOT_STATE, 112, initOf<AttribDataLockFootState>},
    {ATTRIB_TYPE_DEAD_BLEND_DEF_DEFAULT, 32, initOf<AttribDataDeadBlendDefDefault>},
    {ATTRIB_TYPE_DEAD_BLEND_STATE_DEFAULT, 32, initOf<AttribDataDeadBlendStateDefault>},
};

// Runs each type through the same cycle: init at an awkward address, locate, dislocate, and then
// two refusals. The refusals come last because the final one overwrites the record's type id.
TEST_F(AttribIKStoredTest, RegisteredLocateChecksSizeAndTypeAndGivesBackTheBytes)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.type);
        alignas(16) uint8_t block[160] = {};
        // Starting 8 bytes into an aligned block forces init to skip 8 bytes of padding. The
        // largest type still fits: 16 + 128 = 144, within the block's 160 bytes.
        QVP::Memory::Resource r{block + 8, {sizeof(block) - 8, 16}};
        AttribData* a = c.init(r);
        ASSERT_EQ(reinterpret_cast<uint8_t*>(a), block + 16) << "placed on the next 16-byte boundary";
        // The resource pointer must stop right behind the record, so that the next init can carry
        // on from there. For the 80-byte head-look setup that is byte 96.
        EXPECT_EQ(uint32_t(r.ptr - block), 16 + c.size) << "init consumes exactly the size";
        EXPECT_EQ(a->m_type, c.type);
        AttribLocateFn locate = Manager::getAttribLocateFn(c.type);
        AttribDislocateFn dislocate = Manager::getAttribDislocateFn(c.type);
        ASSERT_NE(locate, nullptr);
        ASSERT_NE(dislocate, nullptr);
        // These types are registered for locating and dislocating but not for relocating or
        // creating. The foot state does have a create function of its own, which has to be called
        // directly and not through the Manager.
        EXPECT_EQ(Manager::getAttribRelocateFn(c.type), nullptr);
        EXPECT_EQ(Manager::getAttribCreateFn(c.type), nullptr);

        // Stored allocator words are whatever the tools left; locate clears them.
        std::memset(a->bytes() + 4, 0xAB, 12);
        // The snapshot begins after the 16-byte header, because locate changes the allocator word
        // in the header. The comparison after dislocate therefore covers the payload and not the
        // header.
        const std::vector<uint8_t> stored(a->bytes() + 16, a->bytes() + c.size);
        ASSERT_TRUE(locate(a, c.size));
        EXPECT_EQ(a->m_allocator, nullptr);
        ASSERT_TRUE(dislocate(a));
        EXPECT_EQ(std::vector<uint8_t>(a->bytes() + 16, a->bytes() + c.size), stored) << "payload as stored";
        // One byte less than the full size must be enough for a refusal, though the record itself
        // is still intact.
        EXPECT_FALSE(locate(a, c.size - 1)) << "short record";
        a->m_type = ATTRIB_TYPE_FLOAT;
        EXPECT_FALSE(locate(a, c.size)) << "another type's bytes";
    }
}

// Nine records are laid end to end in one block. It is aligned and their sizes are multiples of
// 16, so no padding arises and they take 608 of the 1024 bytes.
TEST_F(AttribIKStoredTest, InitValues)
{
    alignas(16) uint8_t block[1024] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    auto* look = AttribDataHeadLookSetup::init(r, 0);
    EXPECT_EQ(look->m_defaultBlendWeight, 1.0f);
    EXPECT_EQ(look->m_bias, 0.0f);
    // Joint indices begin as all ones here and in the gun-aim and foot chains, whereas the
    // two-bone chain below begins at 0. A check for an index not yet filled in can't use the same
    // value for all of them.
    auto* lookChain = AttribDataHeadLookChain::init(r, 0);
    EXPECT_EQ(lookChain->m_endJointIndex, 0xFFFFFFFFu);
    EXPECT_EQ(lookChain->m_rootJointIndex, 0xFFFFFFFFu);
    auto* gun = AttribDataGunAimIKChain::init(r, 0);
    for (uint32_t joint : {gun->m_gunJointIndex, gun->m_spineEndJointIndex, gun->m_spineRootJointIndex,
                           gun->m_secondaryArmEndJointIndex, gun->m_primaryArmEndJointIndex})
        EXPECT_EQ(joint, 0xFFFFFFFFu);
    auto* twoBone = AttribDataTwoBoneIKSetup::init(r, 0);
    // A w of 1 belongs to the identity rotation; an all-zero quaternion would not be a rotation.
    // Just w is compared here.
    EXPECT_EQ(twoBone->m_defaultTargetOrientation.w, 1.0f);
    EXPECT_EQ(twoBone->m_assumeSimpleHierarchy, 1);
    EXPECT_EQ(twoBone->m_keepEndEffOrientation, 1);
    EXPECT_EQ(twoBone->m_matchTargetOrientation, 0);
    EXPECT_EQ(twoBone->m_defaultBlendWeight, 1.0f);
    auto* twoBoneChain = AttribDataTwoBoneIKChain::init(r, 0);
    EXPECT_EQ(twoBoneChain->m_endJointIndex, 0u);
    auto* footChain = AttribDataLockFootChain::init(r, 0);
    for (uint32_t w : {footChain->m_hipIndex, footChain->m_kneeIndex, footChain->m_ankleIndex, footChain->m_ballIndex,
                       footChain->m_toeIndex, footChain->m_footfallEventID})
        EXPECT_EQ(w, 0xFFFFFFFFu);
    auto* foot = AttribDataLockFootState::init(r, 0);
    // The outer init must also fill in the nested header, because locate refuses a foot state
    // whose embedded record doesn't carry the transform id.
    EXPECT_EQ(foot->m_accumulatedTrajectory.m_type, ATTRIB_TYPE_TRANSFORM) << "the embedded transform's own header";
    EXPECT_EQ(foot->m_accumulatedTrajectory.m_att.w, 1.0f);
    // A new state starts with the foot free and outside a footfall.
    EXPECT_EQ(foot->m_footFree, 1);
    EXPECT_EQ(foot->m_inFootfall, 0);
    auto* dead = AttribDataDeadBlendDefDefault::init(r, 0);
    EXPECT_EQ(dead->m_computeVelocities, 1);
    EXPECT_EQ(dead->m_blendAllBonesToPhysics, 0);
    auto* deadState = AttribDataDeadBlendStateDefault::init(r, 0);
    EXPECT_EQ(deadState->m_blendMode, 0u);
    EXPECT_EQ(deadState->m_blendingFromPhysics, 0);
}

// Nested records have a header of their own, which both locate and copy must take into account.
// The test first breaks the nested type id, and then copies between two states whose headers
// differ.
TEST_F(AttribIKStoredTest, FootLockStateEmbedsATransformAndCopiesPastItsHeader)
{
    // The block is exactly one record long, so init succeeds only if it needs no more than 112
    // bytes from an aligned start.
    alignas(16) uint8_t block[112] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    AttribDataLockFootState* s = AttribDataLockFootState::init(r, 0);
    // The outer id and the size stay correct, so the refusal can come only from the check on the
    // embedded record.
    s->m_accumulatedTrajectory.m_type = ATTRIB_TYPE_VELOCITY;
    EXPECT_FALSE(AttribDataLockFootState::locate(s, 112)) << "the embedded record is no transform";
    s->m_accumulatedTrajectory.m_type = ATTRIB_TYPE_TRANSFORM;
    ASSERT_TRUE(AttribDataLockFootState::locate(s, 112));

    QVP::HeapAllocator heap;
    // The 3 becomes the reference count of the new state, and it must still be there after the
    // copy.
    AttribDataHandle h = AttribDataLockFootState::create(&heap, 3);
    ASSERT_NE(h.m_attribData, nullptr);
    EXPECT_EQ(h.m_format, QVP::Memory::Format(112, 16));
    auto* copy = static_cast<AttribDataLockFootState*>(h.m_attribData);
    EXPECT_EQ(copy->m_allocator, &heap);
    // The source is changed after the destination was created, so these values can reach the
    // destination only through copy.
    s->m_accumulatedTrajectory.m_pos.y = 2.0f;
    s->m_lockedFootPosition.x = 4.0f;
    s->m_footfallStarted = 1;
    // A count of 9 in the nested header exposes a copy that takes everything after the outer
    // header as one run of bytes. The destination's nested count must remain 0, so the embedded
    // values have to be copied without the header in front of them.
    s->m_accumulatedTrajectory.m_refCount = 9;
    ASSERT_TRUE(AttribDataLockFootState::copy(s, copy));
    EXPECT_EQ(copy->m_accumulatedTrajectory.m_pos.y, 2.0f);
    EXPECT_EQ(copy->m_lockedFootPosition.x, 4.0f);
    EXPECT_EQ(copy->m_footfallStarted, 1);
    EXPECT_EQ(copy->m_accumulatedTrajectory.m_refCount, 0) << "headers stay";
    EXPECT_EQ(copy->m_refCount, 3);
    // The heap that create used is also recorded in the copy's allocator field, and the memory
    // must go back to that heap.
    heap.memFree(copy);
}

} // namespace

} // namespace attrib_ik_stored_test
