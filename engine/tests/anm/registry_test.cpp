// The animatable property registry and the per-type frame and table writers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "anm_fixture.h"

#include "anm/util/anmGID.h"
#include "anm/api/anmPropRegistry.h"
#include "anm/util/CPropRegistry.h"

namespace {
namespace registry_test {

using namespace anmtest;
using qor::CPropTable;
using qor::GMat4x4;
using qor::GVec3;
using qor::PropTypeOf;
using qor::anm::CPropRegistry;
using qor::anm::TArray;
using qor::anm::TBindAnim;
using qor::anm::TBindMixer;
using Quat = qor::numeric::TQuaternion<float>;
using Vec3ub = GVec3<unsigned char>;

// Tests work on the registry that belongs to the fixture's module, not on one built by hand, so a
// name added in a test takes the next index after the built-in ones.
class RegistryTest : public AnmModuleTest {
protected:
    CPropRegistry& Reg() { return *Module()->mPropRegistry; }
    // Goes from the C++ type to its type index and from there to the table of writers. The result
    // is dereferenced unchecked, so T must be one of the registered types: for any other, FindType
    // answers the type count, which is no valid index.
    template <class T> const CPropRegistry::TTypeData& DataOf()
    {
        return *Reg().GetTypeData(Reg().FindType(PropTypeOf<T>()));
    }
};

// A repeatable stream of small random numbers for the differential tests.
struct TLcg {
    // State of the stream. Every draw advances it, so the order of the calls decides which layout,
    // frame and binds a round gets.
    std::uint32_t mSeed;
    std::uint32_t operator()(std::uint32_t n)
    {
        // The unsigned product wraps modulo 2^32, which is well defined. The low bits of such a
        // generator repeat after short periods, so the shift drops eight of them before the
        // remainder is taken. The answer lies in 0 to n - 1, and n must not be 0.
        mSeed = mSeed * 1664525u + 1013904223u;
        return (mSeed >> 8) % n;
    }
};

// A frame of up to five positions and up to fifteen binds from it into a
// table of `entries`, some past the end of the frame or of the table.
struct TRandomFrame {
    // Takes the generator by reference, so the frame continues the stream that built the tables
    // and the next round goes on after it.
    TRandomFrame(TLcg& next, int round, std::uint32_t entries)
    {
        const std::uint32_t count = next(6);
        // x holds the round and y the index in the frame, so a value copied from the wrong source
        // differs from the right one even when the random z agrees.
        for (std::uint32_t i = 0; i < count; ++i) frame.emplace_back(float(round), float(i), float(next(100)));
        // Adding 2 lets each index run up to two places past its end: with count 3 the sources are
        // 0 to 4, of which 3 and 4 name nothing. An empty frame gives only binds without a source.
        // Braces evaluate left to right, so the source is drawn before the target.
        for (std::uint32_t k = next(16); k > 0; --k) binds.push_back({next(count + 2), next(entries + 2)});
    }
    TArray<const void> Data() const
    {
        // The element size travels with the untyped pointer, because the writers compare it with
        // their own type before they read.
        return TArray<const void>(frame.data(), static_cast<std::uint32_t>(frame.size()), sizeof(GVec3<float>));
    }
    TArray<TBindAnim> Binds() { return TArray<TBindAnim>(binds.data(), binds.size()); }

    std::vector<GVec3<float>> frame;
    std::vector<TBindAnim> binds;
};

TEST_F(RegistryTest, AFreshRegistryHoldsTheBuiltInNamesAndTypes)
{
    // The position in this list is the expected index. Several names share a type, so names and
    // types are counted separately: ten names, five types.
    const struct {
        const char* name;
        const qor::CPropType* type;
    } expected[] = {
        {"Positions", PropTypeOf<GVec3<float>>()}, {"Rotations", PropTypeOf<Quat>()},
        {"Scales", PropTypeOf<GVec3<float>>()},    {"BonePos", PropTypeOf<GVec3<float>>()},
        {"BoneRot", PropTypeOf<Quat>()},           {"Fov", PropTypeOf<float>()},
        {"AspectRatio", PropTypeOf<float>()},      {"SHr", PropTypeOf<GMat4x4<float>>()},
        {"SHg", PropTypeOf<GMat4x4<float>>()},     {"SHb", PropTypeOf<GMat4x4<float>>()},
    };
    ASSERT_EQ(Reg().GetCount(), 10u);
    for (std::uint32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(Reg().FindByName(Name(expected[i].name)), i);
        EXPECT_EQ(Reg().GetRecordType(i)->mType, expected[i].type);
    }
    const qor::CPropType* types[] = {PropTypeOf<float>(), PropTypeOf<Vec3ub>(), PropTypeOf<GVec3<float>>(),
                                     PropTypeOf<GMat4x4<float>>(), PropTypeOf<Quat>()};
    ASSERT_EQ(Reg().GetTypeCount(), 5u);
    for (std::uint32_t t = 0; t < 5; ++t) EXPECT_EQ(Reg().FindType(types[t]), t);

    // Not found is reported as the current count, one past the last index. That is no fixed value:
    // 10 means missing here, but becomes a real index as soon as another name is added.
    EXPECT_EQ(Reg().FindByName(Name("Color")), 10u);
    EXPECT_EQ(Reg().FindType(PropTypeOf<int>()), 5u);
    // Only the direct variant is a registered type.
    EXPECT_EQ(Reg().FindType(qor::PropPointerTypeOf<float>()), 5u);
    // A second AddTransforms must not shift the registry indices.
    Reg().AddTransforms();
    EXPECT_EQ(Reg().GetCount(), 10u);
    EXPECT_EQ(Reg().FindByName(Name("SHb")), 9u);
}

TEST_F(RegistryTest, AddingNamesByTypeAndByTypeName)
{
    EXPECT_FALSE(Reg().Add(Name("Fov"), PropTypeOf<float>())) << "already registered";
    EXPECT_FALSE(Reg().Add(Name("Angle"), PropTypeOf<int>())) << "type not registered";
    EXPECT_FALSE(Reg().Add(Name(""), PropTypeOf<float>()));
    EXPECT_TRUE(Reg().Add(Name("Angle"), PropTypeOf<float>()));
    // Index 10 shows two things: the lookup ignores case, and the refused calls above used up no
    // index.
    EXPECT_EQ(Reg().FindByName(Name("ANGLE")), 10u);

    // The type name is matched without regard to case as well: the built-in list is also searched
    // for it as Vec3ub.
    EXPECT_TRUE(Reg().Add(Name("Tint"), Name("vec3ub")));
    EXPECT_EQ(Reg().GetTypeOf(Name("Tint")), PropTypeOf<Vec3ub>());
    // A known type name answers true even when the name exists already; the
    // first registration stays.
    EXPECT_TRUE(Reg().Add(Name("Fov"), Name("Vec3f")));
    EXPECT_EQ(Reg().GetTypeOf(Name("Fov")), PropTypeOf<float>());
    // A refused type name must not leave the property name behind, so Spin is still reported as
    // missing, that is, as the count.
    EXPECT_FALSE(Reg().Add(Name("Spin"), Name("Quatf"))) << "quaternions have no type name";
    EXPECT_EQ(Reg().FindByName(Name("Spin")), Reg().GetCount());
}

TEST_F(RegistryTest, TypeNamesStayFoundAcrossTheSortOfTheirList)
{
    std::vector<Name> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(qor::CreateStrId("Type%d", i));
        Reg().AddPropType(names.back(), PropTypeOf<float>());
        // Checked after each addition, since the sorted part can never be longer than the list
        // itself, whether or not this addition caused a sort.
        const std::uint32_t count = Reg().GetTypeNames().size();
        EXPECT_LE(Reg().GetSortedCount(), count);
    }
    // 44 pairs, so the list was sorted on the way.
    EXPECT_GT(Reg().GetSortedCount(), 16u);
    // Looks up every name again after the last addition, so names added before a sort and names
    // added after it must both be found.
    for (const Name& n : names) EXPECT_EQ(Reg().FindPropType(n), PropTypeOf<float>()) << n.c_str();
    for (const char* builtin : {"float", "Vec3ub", "Vec3f", "Mat4x4f"})
        EXPECT_NE(Reg().FindPropType(Name(builtin)), nullptr) << builtin;
    EXPECT_EQ(Reg().FindPropType(Name("Type99")), nullptr);
}

// Uses the fixture without a module and makes one halfway. The same facade object then starts to
// answer, so it must look for the module at each call and not keep what it found when it was
// constructed.
TEST_F(AnmTest, TheFacadeToleratesPartsWithoutAModule)
{
    const qor::anmPropRegistry facade(Parts());
    EXPECT_FALSE(facade.Add(Name("X"), PropTypeOf<float>()));
    // With no registry the count is 0, so the answer 0 still follows the rule that a missing name
    // gives the count.
    EXPECT_EQ(facade.FindByName(Name("Fov")), 0u);
    EXPECT_EQ(facade.Count(), 0u);
    EXPECT_EQ(facade.GetTypeInfo(0), nullptr);
    EXPECT_FALSE(facade.Supports(PropTypeOf<float>()));

    ASSERT_NE(MakeModule(nullptr, qortest::NoAnimCodecs()), nullptr);
    EXPECT_TRUE(facade.Add(Name("X"), PropTypeOf<float>()));
    EXPECT_EQ(facade.FindByName(Name("Fov")), 5u);
    // Ten built-in names plus X. The X offered before the module existed was refused and not kept
    // for later.
    EXPECT_EQ(facade.Count(), 11u);
    EXPECT_EQ(facade.GetTypeInfo(1), PropTypeOf<Quat>());
    EXPECT_EQ(facade.GetTypeInfo(11), nullptr) << "past the records";
    EXPECT_TRUE(facade.Supports(PropTypeOf<Vec3ub>()));
    EXPECT_FALSE(facade.Supports(PropTypeOf<int>()));
}

// ---- Frame and table writers ------------------------------------------------------

template <class T> T Value(const CPropTable& t, std::uint32_t i) { return *t.GetValueAs<T>(i); }

TEST_F(RegistryTest, TableBlendsCopyAtFullWeightAndExtrapolateWithFade)
{
    CPropTable dst, src;
    dst.Add(Name("a"), 2.0f);
    src.Add(Name("a"), 6.0f);
    // A weight of 1 or more in the plain blend copies the source. Extrapolating would give -0.5 *
    // 2 + 1.5 * 6 = 8, not 6.
    TBindMixer heavy[] = {{0, 0, 1.5f}};
    DataOf<float>().mBlendTables(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(heavy, 1));
    EXPECT_EQ(Value<float>(dst, 0), 6.0f);
    EXPECT_EQ(dst.GetFlags(0), 1u);

    *dst.GetValueAs<float>(0) = 2.0f;
    TBindMixer full[] = {{0, 0, 1.0f}};
    // Here the fade multiplies the weight, 1 * 1.5 = 1.5, and the result is not cut to a copy: the
    // same inputs now do give 8.
    DataOf<float>().mBlendTablesWithFade(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(full, 1), 1.5f);
    EXPECT_FLOAT_EQ(Value<float>(dst, 0), -0.5f * 2.0f + 1.5f * 6.0f);

    TBindMixer half[] = {{0, 0, 0.25f}};
    *dst.GetValueAs<float>(0) = 2.0f;
    // Between 0 and 1 the values mix linearly: 0.75 * 2 + 0.25 * 6 = 3.
    DataOf<float>().mBlendTables(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(half, 1));
    EXPECT_FLOAT_EQ(Value<float>(dst, 0), 3.0f);
}

TEST_F(RegistryTest, QuaternionsBlendAlongTheShorterArcAndNormalise)
{
    CPropTable dst, src;
    dst.Add(Name("q"), Quat(0, 0, 0, 2));
    src.Add(Name("q"), Quat(0, 0, 1, 0));
    // The target has length 2, so a writer that skipped weight 0 as having no effect would leave
    // it unnormalised.
    TBindMixer none[] = {{0, 0, 0.0f}};
    DataOf<Quat>().mBlendTables(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(none, 1));
    EXPECT_EQ(Value<Quat>(dst, 0), Quat(0, 0, 0, 1)) << "weight 0 keeps the direction but normalises";

    // q and -q are the same rotation: the blend never passes through zero.
    const float h = std::sqrt(0.5f);
    *dst.GetValueAs<Quat>(0) = Quat(0, 0, h, h);
    *src.GetValueAs<Quat>(0) = Quat(0, 0, -h, -h);
    // The dot product of the two is -1, so one sign has to be flipped before mixing. Without that
    // the midpoint would be (0, 0, 0, 0), which has no direction to normalise.
    TBindMixer mid[] = {{0, 0, 0.5f}};
    DataOf<Quat>().mBlendTables(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(mid, 1));
    const Quat q = Value<Quat>(dst, 0);
    EXPECT_NEAR(q.z, h, 1e-6f);
    EXPECT_NEAR(q.w, h, 1e-6f);
}

TEST_F(RegistryTest, ByteVectorsMixInFloatRoundDownAndStayInRange)
{
    // The effective weight is weight * fade. 127.5 becomes 127 and 10.5 becomes 10. With weight 2
    // the third case reaches 510, 300 and -255 before the limits apply. Converting a NaN or an
    // out-of-range float to a byte is undefined in C++, so both must be handled before the
    // conversion.
    const struct {
        Vec3ub d, s;
        float weight, fade;
        Vec3ub expected;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 0.5f, 1.0f, {127, 127, 127}},
        {{10, 10, 10}, {11, 11, 11}, 0.5f, 1.0f, {10, 10, 10}},
        {{0, 100, 255}, {255, 200, 0}, 1.0f, 2.0f, {255, 255, 0}}, // extrapolated past both ends
        {{0, 0, 0}, {0, 0, 0}, std::nanf(""), 1.0f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        CPropTable dst, src;
        dst.Add(Name("c"), c.d);
        src.Add(Name("c"), c.s);
        TBindMixer bind[] = {{0, 0, c.weight}};
        DataOf<Vec3ub>().mBlendTablesWithFade(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(bind, 1), c.fade);
        EXPECT_EQ(Value<Vec3ub>(dst, 0), c.expected);
    }
}

TEST_F(RegistryTest, MatricesMixElementByElement)
{
    // Each element has its own value, so a swapped or skipped element shows. The halfway mix is (i
    // + 100 + i) / 2 = 50 + i.
    GMat4x4<float> a{}, b{};
    for (int i = 0; i < 16; ++i) {
        a.m[i] = float(i);
        b.m[i] = float(100 + i);
    }
    CPropTable dst, src;
    dst.Add(Name("m"), a);
    src.Add(Name("m"), b);
    TBindMixer bind[] = {{0, 0, 0.5f}};
    DataOf<GMat4x4<float>>().mBlendTables(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(bind, 1));
    const GMat4x4<float> r = Value<GMat4x4<float>>(dst, 0);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(r.m[i], 50.0f + float(i));
}

// Binds come from documents and tables of other code: one that points
// outside the frame or the table, or at an entry of another type, is skipped
// and the others still apply.
TEST_F(RegistryTest, FrameCopiesSkipBindsThatNameNothingOfTheirType)
{
    GVec3<float> outside(9, 9, 9);
    CPropTable table;
    table.Add(Name("Positions"), GVec3<float>(0, 0, 0)); // 0
    table.Add(Name("Fov"), 1.0f);                        // 1: another type
    table.AddPointer(Name("Positions"), &outside);       // 2: pointer variant
    // From here on, a flag of 1 can only come from the copy under test.
    table.ClearAllModified();

    const GVec3<float> frame[] = {{1, 2, 3}, {4, 5, 6}};
    // Each bind is source, then target. {1, 0} puts (4, 5, 6) into entry 0, {0, 1} meets a float,
    // {0, 2} writes through the pointer, {7, 0} lies past the frame and {0, 99} past the table.
    // {7, 0} comes after the good bind to entry 0, so wrongly applying it would spoil that value.
    TBindAnim binds[] = {{1, 0}, {0, 1}, {0, 2}, {7, 0}, {0, 99}};
    DataOf<GVec3<float>>().mCopyFrame(*table.GetPTable(), TArray<const void>(frame, 2, sizeof(GVec3<float>)),
                                      TArray<TBindAnim>(binds, 5));
    EXPECT_EQ(Value<GVec3<float>>(table, 0), GVec3<float>(4, 5, 6));
    EXPECT_EQ(Value<float>(table, 1), 1.0f);
    EXPECT_EQ(table.GetFlags(1), 0u);
    EXPECT_EQ(outside, GVec3<float>(1, 2, 3)) << "a pointer entry writes its variable";
    EXPECT_EQ(table.GetFlags(0), 1u);
    EXPECT_EQ(table.GetFlags(2), 1u);

    // A frame of another element size is not read at all.
    const float floats[] = {7, 7, 7, 7, 7, 7};
    // The six floats hold as many numbers as two vectors, and source 1 is within the count, so it
    // is the element size alone that must stop this copy.
    DataOf<GVec3<float>>().mCopyFrame(*table.GetPTable(), TArray<const void>(floats, 6, sizeof(float)),
                                      TArray<TBindAnim>(binds, 1));
    EXPECT_EQ(Value<GVec3<float>>(table, 0), GVec3<float>(4, 5, 6));

    TBindAnim blend[] = {{0, 0}};
    // Mixes the entry's present value with the frame: halfway from (4, 5, 6) to (1, 2, 3).
    DataOf<GVec3<float>>().mCopyBlendFrame(*table.GetPTable(), TArray<const void>(frame, 2, sizeof(GVec3<float>)),
                                           TArray<TBindAnim>(blend, 1), 0.5f);
    EXPECT_EQ(Value<GVec3<float>>(table, 0), GVec3<float>(2.5f, 3.5f, 4.5f));
}

// The two-step frame copy (binds checked once against the layout, then the
// frames copied) must write exactly what the checked copy writes, whatever
// the binds name: random layouts of direct, pointer (with and without a
// variable) and other-type entries, with binds inside and outside both.
TEST_F(RegistryTest, ResolvedFrameCopiesWriteWhatCheckedCopiesWrite)
{
    // A fixed seed makes every run build the same rounds, so the round and entry in a failure
    // message can be found again.
    TLcg next{12345};
    const CPropRegistry::TTypeData& vec = DataOf<GVec3<float>>();
    for (int round = 0; round < 50; ++round) {
        const std::uint32_t entries = 1 + next(12);
        // Each table gets its own outside variables, or one copy would hide the other's mistakes.
        // Both vectors have their full size before any address is taken, so the pointers stay
        // valid for the round.
        std::vector<GVec3<float>> outsideA(entries, GVec3<float>(9, 9, 9)), outsideB = outsideA;
        CPropTable a, b;
        for (std::uint32_t i = 0; i < entries; ++i) {
            switch (next(4)) {
            case 0:
                a.Add(Name("Positions"), GVec3<float>(0, 0, 0));
                b.Add(Name("Positions"), GVec3<float>(0, 0, 0));
                break;
            case 1:
                a.Add(Name("Fov"), 1.0f);
                b.Add(Name("Fov"), 1.0f);
                break;
            case 2:
                a.AddPointer(Name("Positions"), &outsideA[i]);
                b.AddPointer(Name("Positions"), &outsideB[i]);
                break;
            default:
                // A pointer entry without a variable: both copies must get past it without writing
                // through null.
                a.AddPointer(Name("Positions"), static_cast<GVec3<float>*>(nullptr));
                b.AddPointer(Name("Positions"), static_cast<GVec3<float>*>(nullptr));
                break;
            }
        }
        a.ClearAllModified();
        b.ClearAllModified();
        TRandomFrame random(next, round, entries);
        const TArray<const void> data = random.Data();
        const std::vector<TBindAnim>& binds = random.binds;

        vec.mCopyFrame(*a.GetPTable(), data, random.Binds());
        std::vector<qor::anm::TCopyStep> steps;
        for (const TBindAnim& bind : binds) {
            qor::anm::TCopyStep step;
            // Resolving sees the table and the bind but not the frame, so a source past the
            // frame's end can still become a step. The resolved copy has to check that itself.
            // Steps keep the order of the binds, because several may write the same entry.
            if (vec.mResolveCopyStep(*b.GetPTable(), bind, step)) steps.push_back(step);
        }
        vec.mCopyFrameResolved(*b.GetPTable(), data, TArray<const qor::anm::TCopyStep>(steps.data(), steps.size()));

        for (std::uint32_t i = 0; i < entries; ++i) {
            EXPECT_EQ(a.GetFlags(i), b.GetFlags(i)) << "round " << round << " entry " << i;
            // Direct entries by value; pointer entries through their variables below.
            if (a.GetPTable()->mRaw.type(i)->mKind != qor::CPropType::ePointer) {
                // Null for an entry of another type. Table b was filled in step with a, so where a
                // has a value, b has one of the same type.
                if (const auto* v = a.GetValueAs<GVec3<float>>(i))
                    EXPECT_EQ(*v, *b.GetValueAs<GVec3<float>>(i)) << "round " << round << " entry " << i;
                if (const auto* f = a.GetValueAs<float>(i))
                    EXPECT_EQ(*f, *b.GetValueAs<float>(i)) << "round " << round << " entry " << i;
            }
            EXPECT_EQ(outsideA[i], outsideB[i]) << "round " << round << " entry " << i;
        }
    }
}

// The copy without a check per step (every step names a direct entry, the
// frame checked once against the end of the sources) must write exactly
// what the checked copy writes: random direct and other-type layouts, binds
// inside and outside both, and frames shorter than the sources, which fall
// back to the check per step.
TEST_F(RegistryTest, DirectFrameCopiesWriteWhatCheckedCopiesWrite)
{
    TLcg next{777};
    const CPropRegistry::TTypeData& vec = DataOf<GVec3<float>>();
    for (int round = 0; round < 60; ++round) {
        const std::uint32_t entries = 1 + next(12);
        CPropTable a, b;
        for (std::uint32_t i = 0; i < entries; ++i) {
            // About two entries in three take vectors. Pointer entries are left out, because the
            // direct copy requires steps that name direct entries.
            if (next(3) != 0) {
                a.Add(Name("Positions"), GVec3<float>(0, 0, 0));
                b.Add(Name("Positions"), GVec3<float>(0, 0, 0));
            } else {
                a.Add(Name("Fov"), 1.0f);
                b.Add(Name("Fov"), 1.0f);
            }
        }
        a.ClearAllModified();
        b.ClearAllModified();
        TRandomFrame random(next, round, entries);
        const TArray<const void> data = random.Data();
        const std::vector<TBindAnim>& binds = random.binds;

        vec.mCopyFrame(*a.GetPTable(), data, random.Binds());
        std::vector<qor::anm::TCopyStep> steps;
        std::uint32_t sourceEnd = 0;
        for (const TBindAnim& bind : binds) {
            qor::anm::TCopyStep step;
            if (!vec.mResolveCopyStep(*b.GetPTable(), bind, step)) continue;
            ASSERT_EQ(step.mPointer, 0u);
            steps.push_back(step);
            // One past the highest source of the steps that were kept; refused binds do not raise
            // it. Sources 0, 3 and 1 give 4, so a frame of 4 passes the single check and a frame
            // of 3 needs the check per step. Without steps it stays 0.
            sourceEnd = std::max(sourceEnd, step.mSource + 1);
        }
        vec.mCopyFrameDirect(*b.GetPTable(), data, TArray<const qor::anm::TCopyStep>(steps.data(), steps.size()),
                             sourceEnd);

        for (std::uint32_t i = 0; i < entries; ++i) {
            EXPECT_EQ(a.GetFlags(i), b.GetFlags(i)) << "round " << round << " entry " << i;
            if (const auto* v = a.GetValueAs<GVec3<float>>(i))
                EXPECT_EQ(*v, *b.GetValueAs<GVec3<float>>(i)) << "round " << round << " entry " << i;
            if (const auto* f = a.GetValueAs<float>(i))
                EXPECT_EQ(*f, *b.GetValueAs<float>(i)) << "round " << round << " entry " << i;
        }
    }
}

TEST_F(RegistryTest, TableCopiesAndMixerBindsCheckBothTables)
{
    CPropTable dst, src;
    // Two entries with the same name: binds address them by index, so the name plays no part.
    dst.Add(Name("f"), 0.0f);
    dst.Add(Name("f"), 0.0f);
    src.Add(Name("f"), 5.0f);
    // {0, 1} copies 5 into the second entry. {3, 0} names a source that src does not have, so the
    // first entry keeps 0.
    TBindAnim copies[] = {{0, 1}, {3, 0}};
    DataOf<float>().mCopyTables(*dst.GetPTable(), *src.GetPTable(), TArray<TBindAnim>(copies, 2));
    EXPECT_EQ(Value<float>(dst, 0), 0.0f);
    EXPECT_EQ(Value<float>(dst, 1), 5.0f);

    // Mixer indices are signed, and -1 on either side names nothing. Index 2 is past the end of
    // both tables. Only the last bind applies, and its weight of 1 copies the 5.
    TBindMixer mixes[] = {{-1, 0, 1.0f}, {0, -1, 1.0f}, {0, 2, 1.0f}, {0, 0, 1.0f}};
    DataOf<float>().mBlendTables(*dst.GetPTable(), *src.GetPTable(), TArray<TBindMixer>(mixes, 4));
    EXPECT_EQ(Value<float>(dst, 0), 5.0f);
}

} // namespace registry_test
} // namespace
