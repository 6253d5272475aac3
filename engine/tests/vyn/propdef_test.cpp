// Property definitions and the property registry.
#include "prop_fixture.h"
#include "vyn/strings/crc32.h"

namespace qor::test {
namespace {

// Index 0 is taken by the empty definition from the start, so the count begins at 1 and real
// definitions get indices from 1 up. That lets 0 serve as the "not found" and "refused" answer in
// the tests below.
TEST_F(PropTest, FreshRegistryHoldsOnlyTheEmptyDefinition)
{
    const CPropHolder& holder = *CPropDef::mHolder;
    EXPECT_EQ(holder.GetCount(), 1u);
    EXPECT_EQ(holder.GetInfo(0).mName, Name());
    EXPECT_EQ(holder.GetInfo(0).mType, nullptr);
    EXPECT_GE(holder.mInfos.capacity(), CPropHolder::kReservedRecords);
    // An index without a record reads as the empty definition.
    EXPECT_EQ(&holder.GetInfo(77), &holder.GetInfo(0));
    const CPropDef empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetType(), nullptr);
}

TEST_F(PropTest, DefinitionsResolveByCaseInsensitiveNameAndExactType)
{
    const CPropDef a(Name("Position"), PropTypeOf<GVec3<float>>());
    const CPropDef b(Name("position"), PropTypeOf<GVec3<float>>());
    const CPropDef c(Name("POSITION"), PropTypeOf<GVec3<float>>());
    EXPECT_NE(a.GetIndex(), 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a.GetName().c_str(), std::string("Position"));
    EXPECT_EQ(a.GetType(), PropTypeOf<GVec3<float>>());

    // The other variant and another type are other definitions, in the same bucket.
    const CPropDef pointer(Name("Position"), PropPointerTypeOf<GVec3<float>>());
    const CPropDef other(Name("Position"), PropTypeOf<float>());
    EXPECT_NE(pointer.GetIndex(), 0u);
    EXPECT_NE(other.GetIndex(), 0u);
    EXPECT_NE(pointer, a);
    EXPECT_NE(other, a);
    EXPECT_NE(other, pointer);
    // The empty record plus a, pointer and other: b and c resolved to the record of a instead of
    // adding their own.
    EXPECT_EQ(CPropDef::mHolder->GetCount(), 4u);

    // A bucket depends on the name alone, so the three types share one, and it lists their indices
    // in the order of registration.
    const auto& bucket = CPropDef::mHolder->mBuckets[CPropHolder::BucketOf(Name("Position"))];
    ASSERT_EQ(bucket.size(), 3u);
    EXPECT_EQ(bucket[0], a.GetIndex());
    EXPECT_EQ(bucket[1], pointer.GetIndex());
    EXPECT_EQ(bucket[2], other.GetIndex());
}

TEST_F(PropTest, BucketIsCrcPlusLengthOfTheLowerCasedName)
{
    for (const char* text : {"", "Position", "a_rather_long_property_name_of_forty_chars"}) {
        unsigned int length = 0;
        // The call also stores the text's length in its second argument. The mask keeps 9 bits of
        // the sum, so buckets run from 0 to 511.
        const unsigned int crc = vyn::ComputeCRC32Lower(text, length);
        EXPECT_EQ(CPropHolder::BucketOf(Name(text)), (crc + length) & 0x1FFu) << text;
    }
}

// Register does not look for an existing pair; resolving through CPropDef does. A search returns
// the earliest record, so the duplicate at index 2 is not what a name resolves to.
TEST_F(PropTest, RegisterAppendsEvenAnExistingPair)
{
    CPropHolder& holder = *CPropDef::mHolder;
    const Name name("Speed");
    const std::uint16_t first = holder.Register(name, PropTypeOf<float>());
    const std::uint16_t second = holder.Register(name, PropTypeOf<float>());
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(holder.FindByName(name, PropTypeOf<float>()), first);
    EXPECT_EQ(holder.FindByName(name, PropTypeOf<int>()), 0u);
    EXPECT_EQ(holder.FindByName(Name("Other"), PropTypeOf<float>()), 0u);
    EXPECT_EQ(CPropDef(name, PropTypeOf<float>()).GetIndex(), first);
}

TEST_F(PropTest, RecordsHoldOneReferenceOnTheirName)
{
    const Name name("Counted");
    // The baseline already includes the reference held by the local name, so the differences below
    // come from the registry alone.
    const std::int32_t refs = name.GetItem()->mReferences;
    const CPropDef def(name, PropTypeOf<int>());
    EXPECT_EQ(name.GetItem()->mReferences, refs + 1);
    CPropHolder::EndGlobal();
    EXPECT_EQ(name.GetItem()->mReferences, refs) << "the registry gives its references back";
    ASSERT_TRUE(CPropHolder::StartGlobal());
}

TEST_F(PropTest, ResolvingWithoutRegistryGivesTheEmptyDefinitionAndANotice)
{
    CPropHolder::EndGlobal();
    const CPropDef def(Name("Speed"), PropTypeOf<float>());
    EXPECT_TRUE(def.IsEmpty());
    EXPECT_EQ(def.GetType(), nullptr);
    EXPECT_STREQ(def.GetName().c_str(), "");
    ASSERT_EQ(TNotices::sMessages.size(), 1u);
    EXPECT_EQ(TNotices::sMessages[0], "Error vyn must be initialized");
    // The first start must succeed and the second must be refused, which makes the conjunction
    // false. It also leaves a registry running for TearDown to end.
    EXPECT_FALSE(CPropHolder::StartGlobal() && CPropHolder::StartGlobal()) << "only one registry at a time";
}

TEST_F(PropTest, FullRegistryRefusesTheNextDefinitionInsteadOfWrapping)
{
    CPropHolder& holder = *CPropDef::mHolder;
    const Name filler("Filler");
    // One pair is enough to fill the registry because Register appends duplicates. Indices are 16
    // bits wide, so a record after 0xFFFF would wrap to 0 and pass for the empty definition.
    const CPropType* type = PropTypeOf<int>();
    while (holder.GetCount() < CPropHolder::kMaxRecords) ASSERT_NE(holder.Register(filler, type), 0u);
    EXPECT_EQ(holder.GetInfo(0xFFFF).mName, filler) << "the last 16-bit index is in use";

    EXPECT_EQ(holder.Register(filler, type), 0u);
    const CPropDef refused(Name("OneTooMany"), type);
    EXPECT_TRUE(refused.IsEmpty());
    EXPECT_EQ(holder.GetCount(), CPropHolder::kMaxRecords);
    EXPECT_EQ(holder.GetInfo(0).mType, nullptr) << "index 0 is still the empty definition";
    // One notice for the direct Register call and one for the definition that could not be
    // resolved.
    EXPECT_EQ(TNotices::sMessages.size(), 2u);

    // A table refuses an entry it could not name.
    CPropTable table;
    EXPECT_EQ(table.Add(Name("OneTooMany"), 5), CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(table.GetSize(), 0u);
    // Existing definitions keep working.
    EXPECT_EQ(CPropDef(filler, type).GetIndex(), 1u);
}

} // namespace
} // namespace qor::test
