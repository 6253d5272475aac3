/*
 * Pins down the attribute header and address: their sizes, the names looked up from their ids, and
 * what the base locate changes and refuses. A second part registers the attribute types and
 * checks, type by type, which of the locate, dislocate, relocate, create and copy functions the
 * manager then returns. Only that part needs the runtime fixture, and registration has to come
 * before the lookups.
 */
#include "KxTestHost.h"
#include "kxAttribData.h"
#include "kxAttribRegistration.h"
#include "kxManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace attrib_data_test {

namespace {

TEST(AttribDataModel, SizesOfHeaderHandleAndAddress)
{
    EXPECT_EQ(sizeof(KX::AttribData), 16u);
    EXPECT_EQ(sizeof(KX::AttribAddress), 12u);
    EXPECT_EQ(offsetof(KX::AttribAddress, m_validFrame), 8u);
    // The handle holds a pointer, so it is widened; its format follows it.
    EXPECT_EQ(offsetof(KX::AttribDataHandle, m_format), sizeof(void*));
}

TEST(AttribDataModel, SemanticAndTypeNames)
{
    struct Case {
        uint16_t id;
        const char* semantic;
        const char* type;
    };
    // Each id is looked up in both name tables. The rows crowd around the ends because the tables
    // differ in length: type names stop after 63 and semantic names after 66, and ids beyond give
    // "Unknown".
    const Case cases[] = {
        {0, "ATTRIB_SEMANTIC_UPDATE_TIME_POS", "ATTRIB_TYPE_BOOL"},
        {3, "ATTRIB_SEMANTIC_ANIM_SAMPLE_POS", "ATTRIB_TYPE_FLOAT"},
        {13, "ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET", "ATTRIB_TYPE_TRANSFORM_BUFFER"},
        {43, "ATTRIB_SEMANTIC_2_FLOAT_OPERATION", "ATTRIB_TYPE_CHARACTER_CONTROLLER_DEF"},
        {50, "ATTRIB_SEMANTIC_PHYSICS_INITIALISATION", "ATTRIB_TYPE_2_FLOAT_OPERATION"},
        {61, "ATTRIB_SEMANTIC_DEAD_BLEND_DEF", "ATTRIB_TYPE_PLAYBACK_POS_INIT"},
        {62, "ATTRIB_SEMANTIC_DEAD_BLEND_STATE", "ATTRIB_TYPE_MAX"},
        {63, "ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE", "ATTRIB_TYPE_NA"},
        {64, "ATTRIB_SEMANTIC_PLAYBACK_POS_INIT", "Unknown"},
        {65, "ATTRIB_SEMANTIC_MAX", "Unknown"},
        {66, "ATTRIB_SEMANTIC_NA", "Unknown"},
        {67, "Unknown", "Unknown"},
        {0xFFFF, "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        KX::AttribAddress address{1, 0xFFFF, c.id, 0xFFFF, 0xFFFFFFFF};
        EXPECT_STREQ(address.getAttribSemanticName(), c.semantic) << c.id;
        KX::AttribData header{c.id, 0, 0, nullptr};
        EXPECT_STREQ(header.getAttribTypeName(), c.type) << c.id;
    }
}

TEST(AttribDataModel, BaseLocateClearsTheAllocatorAndChecksTheHeader)
{
    alignas(16) uint8_t stored[32];
    // A non-zero fill makes it visible that the allocator pointer is cleared and that the other
    // fields are not.
    std::memset(stored, 0xAB, sizeof(stored));
    auto* a = reinterpret_cast<KX::AttribData*>(stored);
    EXPECT_FALSE(KX::AttribData::locate(a, 15));
    // 28 bytes are enough for the 16-byte header, so this refusal comes from the address, which is
    // 4 bytes off the 16-byte boundary.
    EXPECT_FALSE(KX::AttribData::locate(reinterpret_cast<KX::AttribData*>(stored + 4), 28));
    ASSERT_TRUE(KX::AttribData::locate(a, 16));
    EXPECT_EQ(a->m_allocator, nullptr);
    EXPECT_EQ(a->m_type, 0xABAB) << "the header's other fields stay as stored";
    EXPECT_EQ(a->m_storedAllocatorWord, 0xABABABABu);
}

class AttribRegistration : public kxtest::RuntimeTest {};

TEST_F(AttribRegistration, EveryTypeHasTheFunctionsOfTheTable)
{
    ASSERT_TRUE(KX::registerAttribDatas());
    auto in = [](uint16_t t, std::initializer_list<uint16_t> list) {
        for (uint16_t x : list)
            if (x == t)
                return true;
        return false;
    };
    for (uint16_t t = 0; t < KX::ATTRIB_TYPE_MAX; ++t) {
        // Only run-time types are never stored in a definition.
        const bool stored = !in(t, {17, 18, 19, 39});
        // Relocation does not depend on being stored: 18, 19 and 39 have a relocate function but
        // no locate function.
        const bool relocatable = in(t, {6, 7, 8, 9, 13, 18, 19, 26, 27, 28, 38, 39, 45, 46, 47, 52, 60});
        // Create and copy come as a pair, so one list serves both checks.
        const bool creatable = in(t, {0, 1, 2, 3, 4, 5, 10, 11, 12, 49, 50, 51});
        EXPECT_EQ(KX::Manager::getAttribLocateFn(t) != nullptr, stored) << t;
        EXPECT_EQ(KX::Manager::getAttribDislocateFn(t) != nullptr, stored) << t;
        EXPECT_EQ(KX::Manager::getAttribRelocateFn(t) != nullptr, relocatable) << t;
        EXPECT_EQ(KX::Manager::getAttribCreateFn(t) != nullptr, creatable) << t;
        EXPECT_EQ(KX::Manager::getAttribCopyFn(t) != nullptr, creatable) << t;
    }
}

} // namespace

} // namespace attrib_data_test
