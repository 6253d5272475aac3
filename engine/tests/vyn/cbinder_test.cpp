// The binder template: its wrappers' answers for null and foreign objects,
// the defaults of a binder that only reads, and registration under a second
// type id in both directions.
#include "vyn/bindings/CBinder.h"

#include "binding_fixture.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

using namespace qor;
using namespace qor::vyn;

namespace {

using HS = TBindName;

struct TBase {
    int mKind = 0; // 1 for a TDerived
    int mSize = 3;
};
struct TDerived : TBase {
    TDerived() { mKind = 1; }
    float mWeight = 0.5f;
};

// Reads only: every action query takes the template's defaults.
struct TBaseBinder : CBinder<TBase, TBaseBinder> {
    static bool _GetProperties(CPropTable& out, const TBase& b)
    {
        out.Add(HS("Category"), HS("Base"));
        out.Add(HS("Size"), b.mSize);
        return true;
    }
};

// Registered under the base's id too: answers only for objects of its kind.
struct TDerivedBinder : CBinder<TDerived, TDerivedBinder> {
    static TDerived* GetImp(dtl::TTypeId, const void* object)
    {
        auto* b = static_cast<TBase*>(const_cast<void*>(object));
        return b && b->mKind == 1 ? static_cast<TDerived*>(b) : nullptr;
    }
    static bool _GetProperties(CPropTable& out, const TDerived& d)
    {
        out.Add(HS("Category"), HS("Derived"));
        out.Add(HS("Weight"), d.mWeight);
        return true;
    }
    static bool _SetProperties(const CPropTable& in, TDerived& d)
    {
        d.mWeight = in.GetValue<float>(HS("Weight"), d.mWeight);
        return true;
    }
    static bool _GetActions(CPropTable& out, const TDerived&)
    {
        out.Add(HS("Reset"), CPropTable());
        return true;
    }
    static bool _DoAction(const CPropTable&, TDerived& d, const TBindName& action)
    {
        if (action == HS("reset")) d.mWeight = 0; // names compare without case
        return true;
    }
};

using BinderTemplate = test::RuntimeFixture;

std::vector<HS> Keys(const CPropTable& t)
{
    std::vector<HS> keys;
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) keys.push_back(t.GetName(i));
    return keys;
}

TEST_F(BinderTemplate, AReadOnlyBinderTakesTheDefaults)
{
    ASSERT_TRUE(TBaseBinder::Bind(true));
    TBase b;
    CPropTable t;
    const dtl::TTypeId id = dtl::TypeId<TBase>();
    EXPECT_TRUE(GetProperties(id, t, &b));
    EXPECT_EQ(Keys(t), (std::vector<HS>{HS("Category"), HS("Size")}));
    EXPECT_TRUE(GetActions(id, t, &b));
    EXPECT_EQ(t.GetSize(), 0u);
    EXPECT_TRUE(DoAction(id, CPropTable(), &b, HS("Anything")));
    EXPECT_TRUE(SetProperties(id, CPropTable(), &b));
    // Null object: nothing read or written, the walk goes on; actions stop.
    EXPECT_TRUE(GetProperties(id, t, nullptr));
    EXPECT_EQ(t.GetSize(), 0u);
    EXPECT_TRUE(SetProperties(id, CPropTable(), nullptr));
    EXPECT_FALSE(GetActions(id, t, nullptr));
    EXPECT_FALSE(DoAction(id, CPropTable(), nullptr, HS("Anything")));

    ASSERT_TRUE(TBaseBinder::Bind(false));
    EXPECT_TRUE(GetProperties(id, t, &b));
    EXPECT_EQ(t.GetSize(), 0u); // removed: a holder built again matched it
}

TEST_F(BinderTemplate, SecondTypeIdsInBothDirections)
{
    // Base first under the derived id, then the derived binder there and
    // under the base's id.
    ASSERT_TRUE(TBaseBinder::Bind(true));
    ASSERT_TRUE(TBaseBinder::Bind<TDerived>(true));
    ASSERT_TRUE(TDerivedBinder::Bind(true));
    ASSERT_TRUE(TDerivedBinder::Bind<TBase>(true));

    TDerived d;
    TBase plain;
    vynBindedObj asDerived, asBase, plainAsBase;
    asDerived._init(dtl::TypeId<TDerived>(), nullptr, &d, &d);
    asBase._init(dtl::TypeId<TBase>(), nullptr, static_cast<TBase*>(&d), static_cast<TBase*>(&d));
    plainAsBase._init(dtl::TypeId<TBase>(), nullptr, &plain, &plain);

    const std::vector<HS> both{HS("Category"), HS("Size"), HS("Category"), HS("Weight")};
    CPropTable t;
    ASSERT_TRUE(asDerived.GetProperties(t));
    EXPECT_EQ(Keys(t), both);
    ASSERT_TRUE(asBase.GetProperties(t));
    EXPECT_EQ(Keys(t), both); // known only as the base, the derived entries still show
    ASSERT_TRUE(plainAsBase.GetProperties(t));
    EXPECT_EQ(Keys(t), (std::vector<HS>{HS("Category"), HS("Size")})); // not its kind

    // The walk over a base reached object: the derived binder's action runs.
    ASSERT_TRUE(asBase.GetActions(t));
    EXPECT_EQ(Keys(t), (std::vector<HS>{HS("Reset")}));
    EXPECT_TRUE(asBase.DoAction(HS("RESET"), CPropTable()));
    EXPECT_EQ(d.mWeight, 0.f);
    // A plain base has no derived binder to answer: listing stops there.
    EXPECT_FALSE(plainAsBase.GetActions(t));

    CPropTable in;
    in.Add(HS("Weight"), 2.f);
    EXPECT_TRUE(asDerived.SetProperties(in));
    EXPECT_EQ(d.mWeight, 2.f);

    EXPECT_TRUE(TDerivedBinder::Bind<TBase>(false));
    ASSERT_TRUE(asBase.GetProperties(t));
    EXPECT_EQ(Keys(t), (std::vector<HS>{HS("Category"), HS("Size")}));
}

TEST_F(BinderTemplate, RegistrationOutsideTheRegistryFails)
{
    Bindings_End();
    EXPECT_FALSE(TBaseBinder::Bind(true));
    EXPECT_FALSE(TBaseBinder::Bind<TDerived>(false));
    ASSERT_TRUE(Bindings_Init());
}

} // namespace
