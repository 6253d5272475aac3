// Bindings registry and bound objects: dispatch by type id, properties and
// actions through property tables, owners kept alive.
#include "vyn/bindings/bindings.h"

#include "binding_fixture.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

#include <string>
#include <vector>

using namespace qor;
using namespace qor::vyn;

namespace {

using HS = TBindName;

// A small inspectable object: two properties and two actions.
struct TLamp {
    int mPower = 0;
    bool mOn = false;
};

// The type id is ignored, and a null object is answered with false, which ends the dispatch with a
// failure.
bool LampGetProperties(dtl::TTypeId, CPropTable& out, const void* object)
{
    if (!object) return false;
    const auto* lamp = static_cast<const TLamp*>(object);
    out.Add(HS("Power"), lamp->mPower);
    out.Add(HS("On"), lamp->mOn);
    return true;
}

// Each read passes the lamp's present value as its default, so a table that holds only "On" leaves
// mPower as it was.
bool LampSetProperties(dtl::TTypeId, const CPropTable& in, void* object)
{
    if (!object) return false;
    auto* lamp = static_cast<TLamp*>(object);
    lamp->mPower = in.GetValue<int>(HS("Power"), lamp->mPower);
    lamp->mOn = in.GetValue<bool>(HS("On"), lamp->mOn);
    return true;
}

// Each action is an entry whose value is a table of its parameters: "Toggle" carries an empty one,
// "SetPower" one int named "Power". A caller can clone that table, fill it in and pass it to
// DoAction. The object isn't needed, so null is accepted.
bool LampGetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    out.Add(HS("Toggle"), CPropTable());
    CPropTable args;
    args.Add(HS("Power"), 0);
    out.Add(HS("SetPower"), args);
    return true;
}

bool LampDoAction(dtl::TTypeId, const CPropTable& params, void* object, const HS& action)
{
    if (!object) return false;
    auto* lamp = static_cast<TLamp*>(object);
    if (action == HS("Toggle")) {
        lamp->mOn = !lamp->mOn;
        return true;
    }
    if (action == HS("SetPower")) {
        // Without a "Power" parameter the power becomes -1; unlike LampSetProperties, the old
        // value is not kept.
        lamp->mPower = params.GetValue<int>(HS("Power"), -1);
        return true;
    }
    // An unknown action is an error here, although DoAction for a type without any binding
    // succeeds.
    return false;
}

// Every instance carries the same four function delegates, so a newly built one equals the one
// registered and can be used to remove it.
struct TLampBindings : TBindHolder {
    TLampBindings()
    {
        mGetProperties = dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &LampGetProperties>();
        mSetProperties = dtl::static_delegate<bool(dtl::TTypeId, const CPropTable&, void*), &LampSetProperties>();
        mGetActions = dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &LampGetActions>();
        mDoAction = dtl::static_delegate<bool(dtl::TTypeId, const CPropTable&, void*, const HS&), &LampDoAction>();
    }
};

// Bindings that log their calls, each with its own result.
std::vector<std::string> gCalls;

// The delegates made by Holder() point at this recorder, so it must stay alive and in place for as
// long as dispatch can reach its records.
struct TRecorder {
    std::string mName;
    bool mResult = true;
    // Starts as an address that is neither null nor a real object, so a binding that was handed
    // null can be told from one that never ran.
    const void* mLastObject = reinterpret_cast<const void*>(1);

    bool Get(dtl::TTypeId, CPropTable& out, const void* object)
    {
        gCalls.push_back(mName);
        mLastObject = object;
        const std::uint32_t i = out.Add(HS(mName.c_str()), 1);
        out.GetValuePtr(i); // marks the entry modified
        return mResult;
    }
    bool Set(dtl::TTypeId, const CPropTable&, void* object)
    {
        gCalls.push_back(mName + ".set");
        mLastObject = object;
        return mResult;
    }
    // The two action delegates stay empty, so a recorder takes no part in GetActions or DoAction.
    TBindHolder Holder() { return TBindHolder{{this, &TRecorder::Get}, {this, &TRecorder::Set}, {}, {}}; }
};

class Bindings : public test::RuntimeFixture {
protected:
    // The log is global and outlives a test, so it has to be emptied before each one.
    void SetUp() override
    {
        RuntimeFixture::SetUp();
        gCalls.clear();
    }
};

// Both ids land in bucket 0: 0x1000 >> 1 is 0x800 and 0x1040 >> 1 is 0x820, and the low five bits
// of each are zero. Adding 0x40 moves the shifted id by 32, one full turn of the mask.
constexpr dtl::TTypeId kType = 0x1000;
// Same bucket as kType ((id >> 1) & 0x1F), another type.
constexpr dtl::TTypeId kSameBucket = kType + 0x40;

// The foreign record sits between A and B in the shared bucket, so dispatch has to compare the
// full type id and still keep the order of registration.
TEST_F(Bindings, EveryRecordOfTheTypeRunsInOrderUntilOneFails)
{
    TRecorder a{"A"}, b{"B"}, other{"Other"};
    ASSERT_TRUE(AddBind(kType, a.Holder()));
    ASSERT_TRUE(AddBind(kSameBucket, other.Holder()));
    ASSERT_TRUE(AddBind(kType, b.Holder()));

    CPropTable out;
    out.Add(HS("Stale"), 3.0f); // emptied first
    EXPECT_TRUE(GetProperties(kType, out, &a));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(out.GetSize(), 2u);
    EXPECT_EQ(out.GetName(0), HS("A"));
    EXPECT_EQ(out.GetName(1), HS("B"));
    EXPECT_FALSE(out.IsAnyModified());

    gCalls.clear();
    a.mResult = false;
    EXPECT_FALSE(GetProperties(kType, out, &a));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A"}));
    // A adds its entry before it returns false, so the table keeps that entry after the failure,
    // while B is never reached.
    EXPECT_EQ(out.GetSize(), 1u);
    EXPECT_FALSE(out.IsAnyModified()); // cleared after a failure too

    gCalls.clear();
    EXPECT_FALSE(SetProperties(kType, out, &a));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A.set"}));
}

// With no record there is nothing that can fail, so all four calls return true even for a null
// object. The two that fill a table still empty it first.
TEST_F(Bindings, TypesWithoutRecordsSucceedWithAnEmptyTable)
{
    CPropTable out;
    out.Add(HS("Stale"), 1);
    EXPECT_TRUE(GetProperties(kType, out, nullptr));
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_TRUE(GetActions(kType, out, nullptr));
    EXPECT_TRUE(SetProperties(kType, out, nullptr));
    EXPECT_TRUE(DoAction(kType, out, nullptr, HS("Any")));
}

// The list A, B, A, C becomes B, C after a single removal. Records match by their delegates,
// including the recorder they point at, so a holder built again from the same recorder is equal.
// Removing something that isn't registered also returns true.
TEST_F(Bindings, RemoveTakesEveryEqualRecordAndKeepsTheOthers)
{
    TRecorder a{"A"}, b{"B"}, c{"C"};
    EXPECT_TRUE(AddBind(kType, a.Holder()));
    EXPECT_TRUE(AddBind(kType, b.Holder()));
    EXPECT_TRUE(AddBind(kType, a.Holder()));
    EXPECT_TRUE(AddBind(kType, c.Holder()));
    EXPECT_TRUE(RemoveBind(kType, a.Holder()));
    EXPECT_TRUE(RemoveBind(kType, TRecorder{"never"}.Holder()));
    EXPECT_TRUE(RemoveBind(kSameBucket, b.Holder())); // registered under another id

    CPropTable out;
    EXPECT_TRUE(GetProperties(kType, out, nullptr));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"B", "C"}));
}

// Registration does not look for duplicates: the same holder added twice gives two records and two
// calls, and one RemoveBind would take both.
TEST_F(Bindings, AddedTwiceRunsTwice)
{
    TRecorder a{"A"};
    EXPECT_TRUE(AddBind(kType, a.Holder()));
    EXPECT_TRUE(AddBind(kType, a.Holder()));
    CPropTable out;
    GetProperties(kType, out, nullptr);
    EXPECT_EQ(gCalls.size(), 2u);
}

// A binding that registers more bindings of its own type while it runs.
struct TGrower {
    int mRuns = 0;
    TRecorder mLate{"late"};
    bool Get(dtl::TTypeId type, CPropTable&, const void*)
    {
        // Only the first run registers, and what it adds is the recorder's record and not the
        // grower's own, so the walk comes to an end. Dispatch must not hold on to a record's
        // address across the call, since these additions may move the records.
        if (++mRuns == 1)
            for (int i = 0; i < 40; ++i) EXPECT_TRUE(AddBind(type, mLate.Holder()));
        return true;
    }
};

TEST_F(Bindings, BindingsMayRegisterWhileDispatchRuns)
{
    TGrower grower;
    EXPECT_TRUE(AddBind(kType, TBindHolder{{&grower, &TGrower::Get}, {}, {}, {}}));
    CPropTable out;
    EXPECT_TRUE(GetProperties(kType, out, nullptr)); // the bucket grows under the walk
    EXPECT_EQ(grower.mRuns, 1);
    EXPECT_EQ(gCalls.size(), 40u); // records added during the walk take part in it
}

TEST_F(Bindings, LampThroughABoundObject)
{
    ASSERT_TRUE(AddBind(dtl::TypeId<TLamp>(), TLampBindings()));
    TLamp lamp;
    lamp.mPower = 40;
    vynBindedObj obj;
    // The arguments are the type id, the owner, the pointer handed to writes and the pointer
    // handed to reads. With no owner nothing keeps the lamp alive, so it must outlive the bound
    // object.
    obj._init(dtl::TypeId<TLamp>(), nullptr, &lamp, &lamp);
    EXPECT_TRUE(obj.IsValid());
    EXPECT_FALSE(obj.IsConstant());

    CPropTable props;
    ASSERT_TRUE(obj.GetProperties(props));
    // The lower-case name finds "Power", as names compare without case. Both defaults differ from
    // the lamp's real values, so a failed lookup could not pass unnoticed.
    EXPECT_EQ(props.GetValue<int>(HS("power"), -1), 40);
    EXPECT_EQ(props.GetValue<bool>(HS("On"), true), false);

    // Edit the table and write it back.
    *props.GetValueAs<int>(props.Find(HS("Power"), PropTypeOf<int>())) = 60;
    ASSERT_TRUE(obj.SetProperties(props));
    EXPECT_EQ(lamp.mPower, 60);

    CPropTable actions;
    ASSERT_TRUE(obj.GetActions(actions));
    ASSERT_EQ(actions.GetSize(), 2u);
    EXPECT_EQ(actions.GetName(0), HS("Toggle"));
    // Index 1 is "SetPower", because entries keep the order in which LampGetActions added them.
    const CPropTable* setPowerArgs = actions.GetValueAs<CPropTable>(1);
    ASSERT_NE(setPowerArgs, nullptr);

    // Run an action with the parameter table it described.
    CPropTable params = setPowerArgs->Clone();
    *params.GetValueAs<int>(0) = 75;
    EXPECT_TRUE(obj.DoAction(HS("SetPower"), params));
    EXPECT_EQ(lamp.mPower, 75);
    EXPECT_TRUE(obj.DoAction(HS("toggle"), CPropTable()));
    EXPECT_TRUE(lamp.mOn);
    EXPECT_FALSE(obj.DoAction(HS("Explode"), CPropTable()));

    ASSERT_TRUE(RemoveBind(dtl::TypeId<TLamp>(), TLampBindings()));
    EXPECT_TRUE(obj.DoAction(HS("Explode"), CPropTable())); // nobody objects any more
}

TEST_F(Bindings, BoundObjectsRefuseWhatTheirPointersDoNotAllow)
{
    TRecorder r{"R"};
    EXPECT_TRUE(AddBind(kType, r.Holder()));
    CPropTable t;

    // Type id 0 refuses everything. Otherwise reading is allowed, and writing is refused only when
    // there is a read pointer without a write pointer. An object with neither pointer therefore
    // counts as writable, and its binding receives null.
    const struct {
        const char* what;
        dtl::TTypeId type;
        bool withPtr;
        bool withConst;
        bool readOk;
        bool writeOk;
        const void* writeObject; // what the write binding receives
    } cases[] = {
        {"empty", 0, true, true, false, false, nullptr},
        {"read-only", kType, false, true, true, false, nullptr},
        {"bound with neither pointer", kType, false, false, true, true, nullptr},
        {"read and write", kType, true, true, true, true, &r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gCalls.clear();
        r.mLastObject = reinterpret_cast<const void*>(1);
        vynBindedObj obj;
        obj._init(c.type, nullptr, c.withPtr ? &r : nullptr, c.withConst ? &r : nullptr);
        EXPECT_EQ(obj.GetProperties(t), c.readOk);
        // Emptied again after the read, so that the count below covers the write alone.
        gCalls.clear();
        EXPECT_EQ(obj.SetProperties(t), c.writeOk);
        EXPECT_EQ(gCalls.size(), c.writeOk ? 1u : 0u);
        if (c.writeOk) {
            // Checked only for accepted writes: after a refused one the field still holds the
            // pointer from the read.
            EXPECT_EQ(r.mLastObject, c.writeObject);
        }
        EXPECT_EQ(obj.DoAction(HS("Any"), t), c.writeOk); // no action binding: nothing objects
    }
}

// An owner that counts its deletions.
int gDeleted = 0;
// Counts the moment the last reference goes, then leaves the actual deletion to the base class.
struct TOwner : dtl::CRefCount {
    void DeleteMe() override
    {
        ++gDeleted;
        dtl::CRefCount::DeleteMe();
    }
};

// The count follows each holder: a makes 1, its copy b 2, the assigned c 3 and the table entry 4.
// Leaving the inner block drops the last three together. The test's raw pointer holds no
// reference, so it must not be used once a lets go.
TEST_F(Bindings, BoundObjectsKeepTheirOwnerAlive)
{
    gDeleted = 0;
    auto* owner = dtl::NewRefCounted<TOwner>();
    ASSERT_NE(owner, nullptr);
    int target = 0;
    {
        vynBindedObj a;
        a._init(kType, owner, &target, &target);
        EXPECT_EQ(owner->GetRefCount(), 1);
        {
            vynBindedObj b(a);
            EXPECT_EQ(owner->GetRefCount(), 2);
            vynBindedObj c;
            c = b;
            const vynBindedObj& same = c;
            c = same; // assigning itself keeps the owner
            EXPECT_EQ(owner->GetRefCount(), 3);
            // Carried in a property table, it holds one more.
            CPropTable t;
            t.Add(HS("Obj"), c);
            EXPECT_EQ(owner->GetRefCount(), 4);
        }
        EXPECT_EQ(owner->GetRefCount(), 1);
        EXPECT_EQ(gDeleted, 0);

        // Re-initialising lets go of the old owner.
        int other = 0;
        a._init(kType, nullptr, &other, &other);
        EXPECT_EQ(gDeleted, 1);
    }
    EXPECT_EQ(gDeleted, 1);
}

// a and b differ in type id and write pointer but share the read pointer, so they are equal. Two
// default objects compare equal as well.
TEST_F(Bindings, EqualityIsTheConstantPointer)
{
    int x = 0, y = 0;
    vynBindedObj a, b, c;
    a._init(1, nullptr, &x, &x);
    b._init(2, nullptr, nullptr, &x);
    c._init(1, nullptr, &y, &y);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(vynBindedObj() == vynBindedObj());
}

// Without a registry every call returns false, in contrast to a running registry that has no
// matching record, where they succeed.
TEST_F(Bindings, NothingOutsideTheRegistrysLifetime)
{
    TRecorder a{"A"};
    Bindings_End();
    EXPECT_EQ(sBindManager, nullptr);
    CPropTable t;
    EXPECT_FALSE(AddBind(kType, a.Holder()));
    EXPECT_FALSE(RemoveBind(kType, a.Holder()));
    EXPECT_FALSE(GetProperties(kType, t, nullptr));
    EXPECT_FALSE(SetProperties(kType, t, nullptr));
    EXPECT_FALSE(GetActions(kType, t, nullptr));
    EXPECT_FALSE(DoAction(kType, t, nullptr, HS("A")));

    // Records still present at the end are simply destroyed.
    ASSERT_TRUE(Bindings_Init());
    ASSERT_TRUE(Bindings_Init()); // a second start keeps the registry
    EXPECT_TRUE(AddBind(kType, a.Holder()));
    Bindings_End();
    // The new registry starts without A's record, so the dispatch below succeeds and logs nothing.
    // It also leaves a running registry for TearDown to end.
    ASSERT_TRUE(Bindings_Init());
    EXPECT_TRUE(GetProperties(kType, t, nullptr));
    EXPECT_TRUE(gCalls.empty());
}

} // namespace
