// Property tables: packed storage against a model, search, merges, clones,
// modified flags and handles.
#include <map>
#include <random>
#include <string>
#include <vector>

#include "prop_fixture.h"

namespace qor::test {
namespace {

// ------------------------------------------------ packed storage vs. a model

// Value kinds the model knows; each entry's value derives from a seed.
enum EKind { kInt, kDouble, kBool, kName, kVector, kPointer, kKinds };

// The expected value is not stored: Write and Matches both derive it from kind and seed, so their
// formulas must stay in step.
struct TModelEntry {
    EKind kind;
    int seed;
};

const CPropType* TypeOfKind(EKind kind)
{
    switch (kind) {
    case kInt: return PropTypeOf<int>();
    case kDouble: return PropTypeOf<double>();
    case kBool: return PropTypeOf<bool>();
    case kName: return PropTypeOf<Name>();
    case kVector: return PropTypeOf<dtl::vector<int>>();
    default: return PropPointerTypeOf<int>();
    }
}

// The model test uses an id once, so a name occurs at one position at most and Find must return
// exactly that index.
Name EntryName(std::uint32_t id) { return CreateStrId("p%u", id); }

// Supplies values of several sizes and lifetimes for the model test. Names and vectors own
// resources, so an entry that is moved, copied or destroyed wrongly shows up as a bad value, not
// just as a bad offset.
class PropTableModel : public PropTest {
protected:
    // Writes the value of `seed` into an entry's value of the given kind.
    void Write(EKind kind, void* value, int seed)
    {
        // The target must already hold a constructed object of the kind, because names and vectors
        // are assigned to. Pointer entries are left alone here; the caller sets the pointer before
        // the insert.
        switch (kind) {
        case kInt: *static_cast<int*>(value) = seed; break;
        case kDouble: *static_cast<double*>(value) = seed * 0.5; break;
        case kBool: *static_cast<bool*>(value) = (seed & 1) != 0; break;
        case kName: *static_cast<Name*>(value) = CreateStrId("n%d", seed); break;
        case kVector: {
            auto& v = *static_cast<dtl::vector<int>*>(value);
            v.clear();
            ASSERT_TRUE(v.push_back(seed));
            ASSERT_TRUE(v.push_back(seed + 1));
            break;
        }
        default: break; // the entry points at mVariables[seed % kVariables]
        }
    }

    // The value that a copy-constructing insert starts from.
    struct TSource {
        int i = 0;
        double d = 0;
        bool b = false;
        Name n;
        dtl::vector<int> v;
        int* p = nullptr;
        // Gives the address that insert copies from. For a pointer entry that is the address of p,
        // since the entry stores the pointer and not the int behind it.
        const void* Of(EKind kind) const
        {
            switch (kind) {
            case kInt: return &i;
            case kDouble: return &d;
            case kBool: return &b;
            case kName: return &n;
            case kVector: return &v;
            default: return &p;
            }
        }
    };

    ::testing::AssertionResult Matches(const TModelEntry& m, const void* value)
    {
        // Compares a stored value with the one its seed stands for. A bool keeps just the parity,
        // so seeds 4 and 6 both expect false.
        bool ok = false;
        switch (m.kind) {
        case kInt: ok = *static_cast<const int*>(value) == m.seed; break;
        case kDouble: ok = *static_cast<const double*>(value) == m.seed * 0.5; break;
        case kBool: ok = *static_cast<const bool*>(value) == ((m.seed & 1) != 0); break;
        case kName: ok = *static_cast<const Name*>(value) == CreateStrId("n%d", m.seed); break;
        case kVector: {
            const auto& v = *static_cast<const dtl::vector<int>*>(value);
            ok = v.size() == 2 && v[0] == m.seed && v[1] == m.seed + 1;
            break;
        }
        // The table follows a pointer entry to its variable, so the address itself is compared:
        // seed 13 must lead to mVariables[5].
        default: ok = value == &mVariables[m.seed % kVariables]; break;
        }
        return ok ? ::testing::AssertionSuccess()
                  : ::testing::AssertionFailure() << "kind " << m.kind << " seed " << m.seed;
    }

    // Seeds are drawn from 0 to 999, so the remainder is a valid index from 0 to 7. The variables
    // live in the test object and outlast the table that points at them.
    static constexpr int kVariables = 8;
    int mVariables[kVariables] = {};
};

TEST_F(PropTableModel, RandomInsertsAndRemovesMatchAMapModel)
{
    // The seed is fixed, and the standard defines the numbers this engine yields, so a failing
    // step number can be reached again by running the test.
    std::mt19937 random(20240601u);
    CPropTable table;
    ASSERT_TRUE(table.MakeImp());
    // The reference is used through the whole run, which holds because the edits change this
    // storage in place. Assigning another table to the handle would break it.
    ptable& storage = *table.GetPTable();
    std::map<std::uint32_t, TModelEntry> model; // entry id -> kind and value
    std::vector<std::uint32_t> order;           // entry ids in table order
    std::uint32_t nextId = 0;

    for (int step = 0; step < 400; ++step) {
        const std::uint32_t count = static_cast<std::uint32_t>(order.size());
        const int op = static_cast<int>(random() % 10);
        const std::uint32_t version = storage.version();
        // An empty table is sent here whatever was drawn, as the remove and rewrite branches take
        // a remainder by count and would divide by zero. Positions run from 0 to count, so
        // appending is covered too.
        if (op < 4 || count == 0) {
            // One entry, copy-constructed from a value.
            const std::uint32_t pos = random() % (count + 1);
            const EKind kind = static_cast<EKind>(random() % kKinds);
            const int seed = static_cast<int>(random() % 1000);
            TSource source;
            // The source is a local, non-const object, so casting away the const that Of adds is
            // allowed. A pointer's target is named separately, and its value is set before Write,
            // which does nothing for that kind.
            void* target = kind == kPointer ? static_cast<void*>(&source.p) : const_cast<void*>(source.Of(kind));
            if (kind == kPointer) source.p = &mVariables[seed % kVariables];
            Write(kind, target, seed);
            const std::uint32_t id = nextId++;
            ASSERT_NE(storage.insert(pos, CPropDef(EntryName(id), TypeOfKind(kind)), source.Of(kind)), nullptr);
            model[id] = {kind, seed};
            order.insert(order.begin() + pos, id);
        } else if (op < 6) {
            // Up to three default-constructed entries, then values written in place.
            const std::uint32_t pos = random() % (count + 1);
            const std::uint32_t n = 1 + random() % 3;
            CPropDef defs[3];
            EKind kinds[3];
            for (std::uint32_t k = 0; k < n; ++k) {
                // Leaving out the last kind keeps pointers away: a default one would be null,
                // while Matches expects an address in mVariables.
                kinds[k] = static_cast<EKind>(random() % (kKinds - 1)); // pointer entries start null
                // These names are made from ids not yet consumed. The loop after the insert takes
                // the same ids from nextId in the same order, so names and model agree.
                defs[k] = CPropDef(EntryName(nextId + k), TypeOfKind(kinds[k]));
            }
            // All n entries are constructed in one edit. Write depends on it, because it assigns
            // to names and vectors that must exist already.
            ASSERT_NE(storage.insert(pos, defs, n), nullptr);
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t id = nextId++;
                const int seed = static_cast<int>(random() % 1000);
                Write(kinds[k], table.GetValuePtr(pos + k), seed);
                model[id] = {kinds[k], seed};
                order.insert(order.begin() + pos + k, id);
            }
        } else if (op < 8) {
            const std::uint32_t first = random() % count;
            // The end is exclusive and may equal first. With 5 entries and first 3 it is 3, 4 or
            // 5, so empty ranges and removals up to the end both occur.
            const std::uint32_t end = first + random() % (count - first + 1);
            storage.remove(first, end);
            // The model is erased first because the ids to erase are read from order, which the
            // next line shortens.
            for (std::uint32_t i = first; i < end; ++i) model.erase(order[i]);
            order.erase(order.begin() + first, order.begin() + end);
        } else {
            const std::uint32_t i = random() % count;
            TModelEntry& m = model[order[i]];
            // Nothing changed in this step, so the checks below can be skipped. A pointer entry
            // would have to be given another variable to match a new seed.
            if (m.kind == kPointer) continue;
            m.seed = static_cast<int>(random() % 1000);
            Write(m.kind, table.GetValuePtr(i), m.seed);
        }
        // The check covers the draws that insert or remove, including an empty removal. Rewriting
        // a value in place is left out, as the layout stays the same.
        if (op < 8) {
            EXPECT_NE(storage.version(), version) << "structure changes move the version";
        }

        ASSERT_EQ(table.GetSize(), order.size()) << "step " << step;
        // The layout is checked before values are read, since a wrong offset would make the reads
        // below touch another entry's slot.
        ASSERT_TRUE(LayoutHolds(table)) << "step " << step;
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            const TModelEntry& m = model.at(order[i]);
            const Name name = EntryName(order[i]);
            ASSERT_EQ(table.GetName(i), name) << "step " << step << " index " << i;
            ASSERT_EQ(table.Find(name, TypeOfKind(m.kind)), i);
            ASSERT_TRUE(Matches(m, table.GetValuePtr(i))) << "step " << step << " index " << i;
        }
    }
    table.Remove(0, table.GetSize());
    EXPECT_EQ(table.GetSize(), 0u);
    EXPECT_EQ(storage.mRaw.mDataSize, 0u);
}

TEST_F(PropTest, InsertingBeforeTheFirstEntryKeepsEveryValue)
{
    CPropTable table;
    table.Add(Name("A"), 1.5f);
    table.Add(Name("B"), true);
    ptable& storage = *table.GetPTable();
    const CPropDef def(Name("C"), PropTypeOf<double>());
    const double c = 7.25;
    // A new first entry pushes back both the entry records and the slots behind them, so A and B
    // must be moved and their offsets worked out anew. The 8-byte value in front of smaller ones
    // tests alignment as well.
    ASSERT_NE(storage.insert(0, def, &c), nullptr);

    // Reading goes through the const view because value access on the writable table marks
    // entries, and the check for marks below would then fail.
    const CPropTableConst& reader = table;
    ASSERT_EQ(reader.GetSize(), 3u);
    EXPECT_EQ(reader.GetDef(0), def);
    EXPECT_EQ(reader.GetName(1), Name("A"));
    EXPECT_EQ(reader.GetName(2), Name("B"));
    EXPECT_EQ(*reader.GetValueAs<double>(0), 7.25);
    EXPECT_EQ(*reader.GetValueAs<float>(1), 1.5f);
    EXPECT_EQ(*reader.GetValueAs<bool>(2), true);
    EXPECT_FALSE(table.IsAnyModified());
    EXPECT_TRUE(LayoutHolds(table));
}

TEST_F(PropTest, DefaultsAreAppendedInOneStepAfterTheEntriesThere)
{
    CPropTable table;
    table.Add(Name("A"), 1.5f);
    const CPropDef defs[] = {CPropDef(Name("B"), PropTypeOf<int>()), CPropDef(Name("C"), PropTypeOf<Name>())};
    // The answer is the index of the first new entry: one entry was there, so B gets 1 and C gets
    // 2.
    ASSERT_EQ(table.AddDefaults(defs, 2), 1u);
    const CPropTableConst& reader = table;
    ASSERT_EQ(reader.GetSize(), 3u);
    EXPECT_EQ(*reader.GetValueAs<float>(0), 1.5f);
    EXPECT_EQ(*reader.GetValueAs<int>(1), 0);
    EXPECT_TRUE(reader.GetValueAs<Name>(2)->IsEmpty());
    EXPECT_TRUE(LayoutHolds(table));

    // Nothing to add, or an empty definition among them: nothing added.
    const CPropDef withEmpty[] = {CPropDef(Name("D"), PropTypeOf<int>()), CPropDef()};
    EXPECT_EQ(table.AddDefaults(defs, 0), CPropTable::INVALID_PROPERTY);
    // One empty definition refuses the whole batch. D is valid and comes first, yet it must not be
    // left behind, so the size stays 3.
    EXPECT_EQ(table.AddDefaults(withEmpty, 2), CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(table.GetSize(), 3u);

    // Appends one at a time grow the block by more than each needs.
    CPropTable grown;
    for (int i = 0; i < 64; ++i) grown.Add(Name("E"), i);
    // Spare room spares most appends from moving the block. The last value is read back to show
    // that the moves which did happen kept the contents.
    EXPECT_GT(grown.GetPTable()->mRaw.capacity(), grown.GetPTable()->mRaw.used_bytes());
    EXPECT_EQ(*static_cast<const CPropTableConst&>(grown).GetValueAs<int>(63), 63);
    EXPECT_TRUE(LayoutHolds(grown));
}

TEST_F(PropTest, RemovingKeepsTheOthersAndAnEmptyRangeOnlyMovesTheVersion)
{
    CPropTable table;
    table.Add(Name("A"), 1);
    // The entry in the middle holds a counted name, so removing it has to destroy a value and
    // close the gap in front of C.
    table.Add(Name("B"), Name("middle"));
    table.Add(Name("C"), 3.0);
    ptable& storage = *table.GetPTable();
    const std::uint32_t used = storage.mRaw.used_bytes();
    const std::uint32_t capacity = storage.mRaw.capacity();

    std::uint32_t version = storage.version();
    storage.remove(1, 1);
    // Anything that remembers places by version must look them up again even after an empty
    // removal; the bytes in use do not change.
    EXPECT_NE(storage.version(), version);
    EXPECT_EQ(storage.mRaw.used_bytes(), used);

    storage.remove(1, 2);
    ASSERT_EQ(table.GetSize(), 2u);
    EXPECT_EQ(table.GetValue(Name("A"), 0), 1);
    EXPECT_EQ(table.GetValue(Name("C"), 0.0), 3.0);
    EXPECT_EQ(table.Find(Name("B"), PropTypeOf<Name>()), CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(storage.mRaw.capacity(), capacity) << "the block keeps its size";
    EXPECT_TRUE(LayoutHolds(table));

    // Out-of-range requests are refused or cut, never followed.
    const int v = 9;
    // With two entries left, valid insert positions are 0 to 2, so 5 is refused and null comes
    // back.
    EXPECT_EQ(storage.insert(5, CPropDef(Name("X"), PropTypeOf<int>()), &v), nullptr);
    EXPECT_EQ(storage.insert(0, CPropDef(), &v), nullptr) << "an entry needs a definition";
    // The end is cut from 99 to the size, 2, so entry 1 goes and entry 0 stays.
    storage.remove(1, 99);
    EXPECT_EQ(table.GetSize(), 1u);
    EXPECT_TRUE(LayoutHolds(table));

    storage.mRaw.compact_memory();
    EXPECT_EQ(storage.mRaw.capacity(), storage.mRaw.used_bytes());
    // Clearing empties the table, and compacting then has nothing to keep, so the block itself is
    // given up and the capacity falls to 0.
    storage.clear();
    storage.mRaw.compact_memory();
    EXPECT_EQ(storage.mRaw.mBlock, nullptr);
    EXPECT_EQ(storage.mRaw.capacity(), 0u);
}

TEST_F(PropTest, DataChecksumDependsOnValuesNotNames)
{
    CPropTable a, b;
    a.Add(Name("Speed"), 4);
    a.Add(Name("On"), true);
    b.Add(Name("Other"), 4);
    b.Add(Name("Names"), true);
    // Both tables hold the int 4 followed by the bool true, so their values agree while their
    // definitions differ.
    EXPECT_EQ(a.GetPTable()->mRaw.compute_data_crc32(), b.GetPTable()->mRaw.compute_data_crc32());
    *b.GetValueAs<int>(0) = 5;
    EXPECT_NE(a.GetPTable()->mRaw.compute_data_crc32(), b.GetPTable()->mRaw.compute_data_crc32());
    EXPECT_NE(a.GetPTable()->mRaw.compute_full_crc32(), 0u);
}

// ------------------------------------------------------------------ search

TEST_F(PropTest, FindByNameMatchesEitherVariantFindByDefinitionIsExact)
{
    // The pointer table reads this variable on demand, so it is declared first and outlives the
    // table.
    float speed = 3.0f;
    CPropTable direct, pointer;
    direct.Add(Name("Speed"), 2.0f);
    pointer.AddPointer(Name("Speed"), &speed);

    EXPECT_EQ(direct.Find(Name("Speed"), PropTypeOf<float>()), 0u);
    EXPECT_EQ(pointer.Find(Name("speed"), PropTypeOf<float>()), 0u);
    EXPECT_EQ(pointer.Find(Name("Speed"), PropPointerTypeOf<float>()), 0u);
    EXPECT_EQ(direct.Find(Name("Speed"), PropTypeOf<int>()), CPropTable::INVALID_PROPERTY);
    // A null type is no wildcard: it matches nothing, even where the name does.
    EXPECT_EQ(direct.Find(Name("Speed"), nullptr), CPropTable::INVALID_PROPERTY);

    const CPropDef directDef(Name("Speed"), PropTypeOf<float>());
    EXPECT_EQ(direct.Find(directDef), 0u);
    // A definition stands for one name and one exact type, so the direct definition does not find
    // the pointer entry that the search by name found above.
    EXPECT_EQ(pointer.Find(directDef), CPropTable::INVALID_PROPERTY);

    EXPECT_EQ(pointer.GetValue(Name("Speed"), 0.0f), 3.0f) << "reads the outside variable";
    EXPECT_EQ(*pointer.GetValueAs<float>(0), 3.0f);
    EXPECT_EQ(pointer.GetValueAs<int>(0), nullptr);

    // An emptied table still has storage, unlike the handle without an implementation further
    // down. Both must answer that nothing was found.
    CPropTable emptied;
    emptied.Add(Name("Speed"), 1.0f);
    emptied.Remove(0, 1);
    EXPECT_EQ(emptied.Find(Name("Speed"), PropTypeOf<float>()), CPropTable::INVALID_PROPERTY);

    const CPropTable none;
    EXPECT_EQ(none.Find(directDef), CPropTable::INVALID_PROPERTY);
    // Without an implementation GetValue hands back the caller's default, and the other readers
    // answer with 0, null or the invalid index.
    EXPECT_EQ(none.GetValue(Name("Speed"), 1.0f), 1.0f);
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_EQ(none.GetValuePtr(0), nullptr);
}

TEST_F(PropTest, FindNextVisitsEqualEntriesInTableOrder)
{
    CPropTable table;
    table.Add(Name("A"), 1);
    table.Add(Name("B"), 2);
    table.Add(Name("A"), 3);
    table.Add(Name("A"), 4.0f);
    table.Add(Name("A"), 5);
    // Index 3 has the same name but holds a float, so the walk must go from 2 straight to 4.
    const CPropDef a(Name("A"), PropTypeOf<int>());

    std::vector<std::uint32_t> byName, byDef;
    // On a table FindNext starts behind the index it is given, so passing the last match moves on.
    // A window's FindNext includes its start and would return the same entry here.
    for (std::uint32_t i = table.Find(Name("A"), PropTypeOf<int>()); i != CPropTable::INVALID_PROPERTY;
         i = table.FindNext(Name("A"), PropTypeOf<int>(), i))
        byName.push_back(i);
    for (std::uint32_t i = table.Find(a); i != CPropTable::INVALID_PROPERTY; i = table.FindNext(a, i))
        byDef.push_back(i);
    EXPECT_EQ(byName, (std::vector<std::uint32_t>{0, 2, 4}));
    EXPECT_EQ(byDef, byName);
    EXPECT_EQ(table.FindNext(a, 99), CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(table.GetValue(Name("A"), 0), 1) << "the first match wins";
}

// Entries a name search must pass over to reach the match behind them, in a
// small table (a scan) and in a large one (the index): each decoy carries the
// name searched for, or no usable record at all.
TEST_F(PropTest, NameSearchesPassOverEntriesThatCannotMatch)
{
    const Name speed("Speed");
    struct TDecoy {
        const char* what;
        CPropDef def;
    };
    // Building the list registers the definitions, before a table uses them. The second decoy
    // calls Register directly, as a record with a name and no type is wanted.
    const std::vector<TDecoy> decoys = {
        {"a definition beyond the registry", CPropDef(std::uint16_t(0xFFFF))},
        {"a record of the name without a type", CPropDef(CPropDef::mHolder->Register(speed, nullptr))},
        {"the name in another value type", CPropDef(speed, PropTypeOf<float>())},
        {"the empty definition", CPropDef()},
    };
    for (const TDecoy& decoy : decoys)
        for (std::uint32_t fillers : {0u, 10u}) {
            SCOPED_TRACE(::testing::Message() << decoy.what << ", " << fillers << " other entries");
            CPropTable table;
            ASSERT_TRUE(table.MakeImp());
            // The decoy goes in through the raw storage because insert on ptable refuses an empty
            // definition, and one of the decoys is exactly that.
            ASSERT_NE(table.GetPTable()->mRaw.insert(0, &decoy.def, 1), nullptr);
            for (std::uint32_t i = 0; i < fillers; ++i) table.Add(CreateStrId("other%u", i), int(i));
            EXPECT_EQ(table.Find(speed, PropTypeOf<int>()), CPropTable::INVALID_PROPERTY);
            // Entries without a usable record read as the empty name, but they have no type, so a
            // search for the empty name with a real type must pass them over too.
            EXPECT_EQ(table.Find(Name(), PropTypeOf<int>()), CPropTable::INVALID_PROPERTY);

            const std::uint32_t match = table.Add(speed, 5);
            // One decoy and the fillers stand in front, so the match is at index 1 in the small
            // table and 11 in the large one.
            ASSERT_EQ(match, fillers + 1u);
            EXPECT_EQ(table.Find(speed, PropTypeOf<int>()), match);
            EXPECT_EQ(table.Find(speed, PropPointerTypeOf<int>()), match) << "either variant of the value type";
            EXPECT_EQ(table.FindNext(speed, PropTypeOf<int>(), match), CPropTable::INVALID_PROPERTY);
            EXPECT_EQ(table.GetValue(speed, 0), 5);
        }
}

// Tables outliving their registry are a caller's mistake; their searches
// answer nothing rather than read records that are gone.
TEST_F(PropTest, NameSearchesFindNothingWithoutARegistry)
{
    for (std::uint32_t size : {1u, 12u}) {
        CPropTable table;
        for (std::uint32_t i = 0; i < size; ++i) table.Add(CreateStrId("p%u", i), int(i));
        // Searching while the registry is there lets the larger table build its index first. The
        // search below then shows that an existing index is not trusted without a registry.
        ASSERT_EQ(table.Find(CreateStrId("p%u", size - 1), PropTypeOf<int>()), size - 1);
        CPropHolder* holder = CPropDef::mHolder;
        CPropDef::mHolder = nullptr;
        // This must not be an ASSERT: returning here would skip the line that puts the registry
        // back, which the table's destruction and TearDown come after.
        EXPECT_EQ(table.Find(CreateStrId("p%u", size - 1), PropTypeOf<int>()), CPropTable::INVALID_PROPERTY)
            << size << " entries";
        CPropDef::mHolder = holder;
    }
}

// Large tables answer name searches through an index; every edit must leave
// the answers those of a plain scan over the entries.
TEST_F(PropTest, LargeTablesFindByNameAsAScanDoesThroughEveryEdit)
{
    // Few names and types against hundreds of steps make duplicates common, so first and next
    // matches are both put to work. The empty name is included because it has no string item
    // behind it.
    const std::vector<Name> names = {Name("a"), Name("b"), Name("c"), Name("d"), Name("e"), Name("f"), Name("")};
    const std::vector<const CPropType*> types = {PropTypeOf<int>(), PropTypeOf<float>(), PropPointerTypeOf<int>()};
    // The reference answer: the first entry from start on with an equal name and the same value
    // type, direct or pointer. It reads the table plainly and uses no index.
    auto scan = [](const CPropTable& t, const Name& n, const CPropType* type, std::uint32_t start) {
        for (std::uint32_t i = start; i < t.GetSize(); ++i)
            if (t.GetName(i) == n && t.GetType(i)->IsSameFamily(type)) return i;
        return CPropTable::INVALID_PROPERTY;
    };
    std::mt19937 rng(99);
    int variable = 7;
    CPropTable table;
    for (int step = 0; step < 400; ++step) {
        const Name& n = names[rng() % names.size()];
        const std::uint32_t size = table.GetSize();
        switch (rng() % 8) {
        case 0: // insert before the end
            // An empty table has no position before its end, and the remainder by size would
            // divide by zero, so this case falls through to a plain append.
            if (size) {
                const int v = step;
                table.GetPTable()->insert(rng() % size, CPropDef(n, PropTypeOf<int>()), &v);
                break;
            }
            [[fallthrough]];
        case 1: table.Add(n, step); break;
        case 2: table.Add(n, float(step)); break;
        case 3: table.AddPointer(n, &variable); break;
        case 4:
            // Removing waits until there are more than 12 entries, so the table can grow into the
            // size where the index works and is not cut back at once.
            if (size > 12) {
                // Drawn one statement at a time: arguments of one call are
                // evaluated in an order each compiler picks for itself.
                const std::uint32_t first = rng() % size;
                // The end is drawn from 1 to size without regard to first, so a pair such as 9 and
                // 4 can come up. The searches must agree with the scan after that as well.
                const std::uint32_t end = rng() % size + 1;
                table.Remove(first, end);
            }
            break;
        case 5: {
            // The handle moves to a new implementation here, so answers prepared for the old table
            // must not carry over to the clone.
            const CPropTable copy = table.Clone();
            table = copy;
            break;
        }
        // Two of the eight draws end here. AddUnique searches by name itself, so it uses the index
        // in the middle of the edits, and it may write through a pointer entry into variable.
        default: table.AddUnique(n, step, true); break;
        }
        for (const Name& name : names)
            for (const CPropType* type : types) {
                std::uint32_t expected = scan(table, name, type, 0);
                ASSERT_EQ(table.Find(name, type), expected) << "step " << step;
                // Walks the chain of matches to its end, comparing every step with a scan that
                // starts one behind the last match. The final comparison checks that both report
                // the end.
                for (std::uint32_t i = expected; i != CPropTable::INVALID_PROPERTY;) {
                    expected = scan(table, name, type, i + 1);
                    ASSERT_EQ(table.FindNext(name, type, i), expected) << "step " << step;
                    i = expected;
                }
            }
        // An entry said to lead its name is what a search from the start
        // finds; once searches have indexed a large table, every entry that
        // a search finds first is said to lead.
        for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
            const bool first = scan(table, table.GetName(i), table.GetType(i), 0) == i;
            // This has to come after the searches above, as they are what builds the index that
            // the stricter check below counts on.
            const bool leads = table.GetPTable()->leads_name(i);
            if (leads) ASSERT_TRUE(first) << "step " << step << " entry " << i;
            // From 8 entries on, and for names with a string item, the answer must be right in
            // both directions. Otherwise a leading entry may be reported as not leading, which
            // costs a search but gives no wrong result.
            if (table.GetSize() >= 8 && table.GetName(i).GetItem())
                ASSERT_EQ(leads, first) << "step " << step << " entry " << i;
        }
    }
    // Guards the test itself: had the table stayed small, the steps above would have compared one
    // scan with another.
    EXPECT_GT(table.GetSize(), 40u) << "the table grew past the size where the index is used";
}

// ------------------------------------------------------------------ merges

struct TKV {
    const char* name;
    int value;
};

enum EMerge { kUnion, kAppend, kAssign, kAddUniqueKeep, kAddUniqueOverwrite };

// One row of the merge table. The lists expected and modified run in parallel, one element per
// entry of the result, and the add-unique operations use just the first element of src.
struct TMergeCase {
    const char* what;
    EMerge op;
    std::vector<TKV> dst; // every entry marked modified before the merge
    std::vector<TKV> src; // null source table when `srcNull`
    bool srcNull;
    std::vector<TKV> expected;
    std::vector<bool> modified;
};

// Add appends without searching, so repeated names in a list become separate entries, and the
// entries start unmarked.
CPropTable TableOf(const std::vector<TKV>& entries)
{
    CPropTable t;
    for (const TKV& e : entries) t.Add(Name(e.name), e.value);
    return t;
}

TEST_F(PropTest, MergesAndAddUniqueAsATableOfCases)
{
    const std::vector<TMergeCase> cases = {
        {"union keeps this value and appends the new",
         kUnion,
         {{"A", 1}, {"B", 2}},
         {{"B", 5}, {"C", 3}},
         false,
         {{"A", 1}, {"B", 2}, {"C", 3}},
         {true, true, false}},
        {"append takes duplicates",
         kAppend,
         {{"A", 1}, {"B", 2}},
         {{"B", 5}, {"C", 3}},
         false,
         {{"A", 1}, {"B", 2}, {"B", 5}, {"C", 3}},
         {true, true, false, false}},
        {"union into no entries copies duplicates",
         kUnion,
         {},
         {{"B", 5}, {"B", 6}},
         false,
         {{"B", 5}, {"B", 6}},
         {false, false}},
        {"union takes the first of equal definitions",
         kUnion,
         {{"A", 1}},
         {{"B", 5}, {"B", 6}},
         false,
         {{"A", 1}, {"B", 5}},
         {true, false}},
        {"assign replaces and cleans", kAssign, {{"A", 1}, {"B", 2}}, {{"C", 3}}, false, {{"C", 3}}, {false}},
        {"assign from the empty handle changes nothing", kAssign, {{"A", 1}}, {}, true, {{"A", 1}}, {true}},
        {"union from the empty handle changes nothing", kUnion, {{"A", 1}}, {}, true, {{"A", 1}}, {true}},
        {"append from the empty handle changes nothing", kAppend, {{"A", 1}}, {}, true, {{"A", 1}}, {true}},
        {"add-unique keeps an existing value",
         kAddUniqueKeep,
         {{"A", 1}, {"B", 2}},
         {{"B", 9}},
         false,
         {{"A", 1}, {"B", 2}},
         {false, false}},
        {"add-unique overwrites when asked",
         kAddUniqueOverwrite,
         {{"A", 1}, {"B", 2}},
         {{"B", 9}},
         false,
         {{"A", 1}, {"B", 9}},
         {false, true}},
        {"add-unique appends a new name",
         kAddUniqueKeep,
         {{"A", 1}},
         {{"C", 9}},
         false,
         {{"A", 1}, {"C", 9}},
         {false, false}},
        {"add-unique on the empty handle", kAddUniqueOverwrite, {}, {{"C", 9}}, false, {{"C", 9}}, {false}},
    };
    for (const TMergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPropTable dst = TableOf(c.dst);
        const bool addUnique = c.op == kAddUniqueKeep || c.op == kAddUniqueOverwrite;
        // Merges start with marked entries, so a kept entry shows true and a copied one false.
        // Add-unique starts unmarked, so the mark on B can come from nothing but the overwrite.
        for (std::uint32_t i = 0; i < dst.GetSize(); ++i)
            if (!addUnique) dst.GetValuePtr(i);
        // An empty handle and a table without entries are different sources: the first has no
        // implementation at all, and merging from it must succeed without changing the target.
        const CPropTable src = c.srcNull ? CPropTable() : TableOf(c.src);
        switch (c.op) {
        case kUnion: EXPECT_TRUE(dst.Union(src)); break;
        case kAppend: EXPECT_TRUE(dst.Append(src)); break;
        case kAssign: EXPECT_TRUE(dst.Assign(src)); break;
        case kAddUniqueKeep:
        case kAddUniqueOverwrite: {
            const std::uint32_t index = dst.AddUnique(Name(c.src[0].name), c.src[0].value, c.op == kAddUniqueOverwrite);
            EXPECT_EQ(index, dst.Find(Name(c.src[0].name), PropTypeOf<int>()));
            break;
        }
        }
        // Stops the case on a wrong size, because the loop uses the table's size to index expected
        // and modified.
        ASSERT_EQ(dst.GetSize(), c.expected.size());
        for (std::uint32_t i = 0; i < dst.GetSize(); ++i) {
            EXPECT_EQ(dst.GetName(i), Name(c.expected[i].name)) << i;
            // The qualified call picks the reading version of the base class. The writable one
            // would mark the entry and spoil the flag check on the next line.
            EXPECT_EQ(*dst.CPropTableConst::GetValueAs<int>(i), c.expected[i].value) << i;
            EXPECT_EQ(dst.GetFlags(i) != 0, c.modified[i]) << i;
        }
        EXPECT_TRUE(LayoutHolds(dst));
    }
}

TEST_F(PropTest, MergesMatchByExactDefinition)
{
    int outside = 4;
    CPropTable dst = TableOf({{"A", 1}});
    CPropTable src;
    src.AddPointer(Name("A"), &outside);
    // Union compares definitions, and "A" as an int differs from "A" as a pointer to int, so the
    // source entry is appended instead of being taken for a duplicate.
    ASSERT_TRUE(dst.Union(src));
    ASSERT_EQ(dst.GetSize(), 2u) << "the pointer variant is another property";
    EXPECT_EQ(dst.GetValuePtr(1), &outside) << "a copied pointer entry points at the same variable";

    // AddUnique finds either variant and writes through the pointer.
    CPropTable withPointer;
    withPointer.AddPointer(Name("A"), &outside);
    // The search inside AddUnique goes by name and value type, so it finds the pointer entry at
    // index 0. The value 12 lands in outside, and the entry is marked although its own slot still
    // holds the same pointer.
    EXPECT_EQ(withPointer.AddUnique(Name("A"), 12, true), 0u);
    EXPECT_EQ(outside, 12);
    EXPECT_NE(withPointer.GetFlags(0), 0u);

    // A pointer entry without a variable reads as absent.
    CPropTable unset;
    int* none = nullptr;
    // AddDef takes the address of the value to copy, which for this type is the address of a
    // pointer. Passing &none therefore stores a null pointer in the entry.
    ASSERT_EQ(unset.AddDef(CPropDef(Name("A"), PropPointerTypeOf<int>()), &none), 0u);
    EXPECT_EQ(unset.GetValue(Name("A"), 77), 77);
    // The entry is still found and its index returned, so no second "A" is added, but there is no
    // variable for the 5 to go to.
    EXPECT_EQ(unset.AddUnique(Name("A"), 5, true), 0u);
}

TEST_F(PropTest, MergingATableWithItself)
{
    CPropTable table = TableOf({{"A", 1}, {"B", 2}});
    // Both handles share one implementation, so source and target are the same storage in the
    // three merges below.
    CPropTable same = table;
    EXPECT_TRUE(table.Union(same));
    EXPECT_TRUE(table.Assign(same));
    EXPECT_EQ(table.GetSize(), 2u);
    // The source grows while it is read, so the number of entries to copy has to be settled at the
    // start: 2 + 2 gives 4, and index 3 is the copy of B.
    EXPECT_TRUE(table.Append(same));
    ASSERT_EQ(table.GetSize(), 4u);
    EXPECT_EQ(*table.CPropTableConst::GetValueAs<int>(3), 2);
    EXPECT_TRUE(LayoutHolds(table));
}

// ------------------------------------------------------- clones and handles

TEST_F(PropTest, CloneCopiesEntriesButSharesNestedTables)
{
    CPropTable nested = TableOf({{"X", 1}});
    CPropTable table;
    table.Add(Name("Label"), Name("hello"));
    table.Add(Name("Child"), nested);
    // Marks the first entry on purpose. Without it the check that the clone is clean would hold
    // even if marks were copied.
    table.GetValuePtr(0);

    const CPropTable clone = table.Clone();
    ASSERT_FALSE(clone.IsEmpty());
    EXPECT_NE(clone.GetImp(), table.GetImp());
    ASSERT_EQ(clone.GetSize(), 2u);
    EXPECT_EQ(clone.GetValue(Name("Label"), Name()), Name("hello"));
    EXPECT_EQ(clone.GetFlags(0), 0u) << "clones are clean";

    CPropTable childOfClone = clone.GetValue(Name("Child"), CPropTable());
    // The value of a nested entry is a handle, and copying a handle adds a reference to the same
    // table. Code that needs an independent child has to clone that child itself.
    EXPECT_EQ(childOfClone.GetImp(), nested.GetImp());
    childOfClone.Add(Name("Y"), 2);
    EXPECT_EQ(nested.GetValue(Name("Y"), 0), 2) << "visible through the first table";

    *table.GetValueAs<Name>(0) = Name("changed");
    EXPECT_EQ(clone.GetValue(Name("Label"), Name()), Name("hello")) << "the clone's own values stay";

    EXPECT_TRUE(CPropTable().Clone().IsEmpty());
}

TEST_F(PropTest, ModifiedFlagsFollowWriteAccess)
{
    CPropTable table = TableOf({{"A", 1}, {"B", 2}});
    EXPECT_FALSE(table.IsAnyModified());
    // Constness picks the behaviour: the same call through the const base leaves the entry
    // unmarked, while the writable table marks it.
    const CPropTableConst& reader = table;
    EXPECT_NE(reader.GetValuePtr(1), nullptr);
    EXPECT_FALSE(table.IsAnyModified()) << "reading does not mark";
    *static_cast<int*>(table.GetValuePtr(1)) = 5;
    EXPECT_EQ(table.GetFlags(1), 1u);
    EXPECT_TRUE(table.IsAnyModified());
    // Clearing touches the marks and not the values, so B still reads 5.
    table.ClearAllModified();
    EXPECT_FALSE(table.IsAnyModified());
    EXPECT_EQ(table.GetValue(Name("B"), 0), 5);
}

// A copy constructs, and emptying destroys, exactly the values that count
// references, through edits of the copied table between copies and copies
// of copies, on both sides of the size up to which a table remembers which
// of its entries count.
TEST_F(PropTest, CopiesTakeAndGiveBackTheReferencesOfEveryCountedValueThroughEdits)
{
    const Name counted("CountedByCopies");
    const std::int32_t refs = counted.GetItem()->mReferences;
    // Counts the references beyond those that existed at the start, so the local name counted is
    // not included and 0 means that everything was given back.
    const auto held = [&] { return counted.GetItem()->mReferences - refs; };
    for (const std::uint32_t entries : {3u, 127u, 128u, 129u, 200u}) {
        SCOPED_TRACE(entries);
        ptable source;
        std::int32_t named = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const int n = static_cast<int>(i);
            // Every third entry holds the counted name, starting with the first: 1 of 3, 43 of
            // 127, 128 or 129, and 67 of 200. The ints between them must not be treated as
            // counted.
            if (i % 3 == 0) {
                ASSERT_NE(source.push_back(CPropDef(EntryName(i), PropTypeOf<Name>()), &counted), nullptr);
                ++named;
            } else {
                ASSERT_NE(source.push_back(CPropDef(EntryName(i), PropTypeOf<int>()), &n), nullptr);
            }
        }
        ASSERT_EQ(held(), named);
        {
            ptable copy;
            ASSERT_TRUE(copy.assign(source));
            EXPECT_EQ(held(), 2 * named);
            // Assigning over equal contents has to give back the old references as well as take
            // new ones; missing either half would change the total.
            ASSERT_TRUE(copy.assign(source)) << "again over its own values";
            EXPECT_EQ(held(), 2 * named);
            // The copied table's layout changes: a counted value in front,
            // a plain one (old entry 1) taken out.
            ASSERT_NE(source.insert(0, CPropDef(Name("front"), PropTypeOf<Name>()), &counted), nullptr);
            // The insert in front moved old entry 1 to index 2. Taking it out restores the entry
            // count, while the number of counted values is now one higher.
            source.remove(2, 3);
            ptable second;
            ASSERT_TRUE(second.assign(source));
            ASSERT_TRUE(copy.assign(second)) << "a copy of a copy";
            // source, second and copy hold named + 1 references each. With 3 entries named is 1,
            // which makes 6.
            EXPECT_EQ(held(), 3 * (named + 1));
            ASSERT_EQ(copy.size(), entries);
            EXPECT_EQ(*static_cast<const Name*>(copy.mRaw.value(0)), counted);
            // After the edits the order is front, old entry 0, old entry 2, so index 2 holds the
            // int 2.
            EXPECT_EQ(*static_cast<const int*>(copy.mRaw.value(2)), 2);
            copy.remove(0, 1);
            EXPECT_EQ(held(), 3 * (named + 1) - 1) << "a partial remove destroys its entry";
        }
        // copy and second are gone by now and gave back their shares; source still has its
        // original names and the one put in front.
        EXPECT_EQ(held(), named + 1);
    }
    EXPECT_EQ(held(), 0);
}

TEST_F(PropTest, HandlesShareAndReleaseTheirTable)
{
    const Name label("OnlyHere");
    const std::int32_t refs = label.GetItem()->mReferences;
    {
        CPropTable a;
        EXPECT_TRUE(a.IsEmpty());
        a.Add(Name("Label"), label);
        EXPECT_EQ(label.GetItem()->mReferences, refs + 1);
        CPropTableConst b(a);
        CPropTable c;
        c = b;
        EXPECT_EQ(a.GetImp(), c.GetImp());
        // The table handle, the const handle and the assigned one each hold a reference to the
        // same implementation.
        EXPECT_EQ(a.GetImp()->GetRefCount(), 3);
        CPropTable& alias = c;
        // Self-assignment goes through an alias. Releasing the old table before taking the new one
        // must not be able to destroy it, and the count has to come out unchanged.
        c = alias;
        EXPECT_EQ(a.GetImp()->GetRefCount(), 3);
        c = CPropTable();
        EXPECT_EQ(a.GetImp()->GetRefCount(), 2);
    }
    EXPECT_EQ(label.GetItem()->mReferences, refs) << "the last handle destroyed the values";

    TPropTableImp* imp = nullptr;
    // Create hands over an implementation that already counts one reference. No handle owns it
    // here, so the caller has to release it.
    ASSERT_TRUE(CPropTableConst::Create(imp));
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->GetRefCount(), 1);
    imp->Release();
}

} // namespace
} // namespace qor::test
