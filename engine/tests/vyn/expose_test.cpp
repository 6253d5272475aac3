// Expose registry, selection and bound-object controllers.
#include "vyn/bindings/Expose.h"

#include "binding_fixture.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/vynGID.h"

#include <string>
#include <vector>

using namespace qor;
using namespace qor::vyn;

namespace {

using HS = TBindName;

// Everything that exposers and bound objects are told, in order.
std::vector<std::string> gLog;

// Turns each exposer call into one log line, such as "x attach a Tree/Alpha/Top", so tests can
// compare both the content and the order of calls across several exposers.
struct TExposer final : vynExpose::IExposer {
    explicit TExposer(std::string name) : mName(std::move(name)) {}
    void OnAttachObject(const vynBindedObj& obj, const HS& n1, const HS& n2, const HS& n3) override
    {
        gLog.push_back(mName + " attach " + Label(obj) + " " + n1.c_str() + "/" + n2.c_str() + "/" + n3.c_str());
    }
    void OnDettachObject(const vynBindedObj& obj) override { gLog.push_back(mName + " detach " + Label(obj)); }

    static std::string Label(const vynBindedObj& obj)
    {
        // The cast holds only for objects made by Published, which bind a std::string. A TTarget
        // shown to an exposer would be read as the wrong type, so tests that mix the two check
        // only the number of lines.
        const auto* s = static_cast<const std::string*>(obj.GetBindedConstPtr());
        return s ? *s : "?";
    }
    std::string mName;
};

// Objects that log the actions run on them, with the text of their parameters.
struct TTarget {
    std::string mLabel;
};

// Optional hook run after each logged action. SetUp clears it, so a hook set by one test does not
// reach the next.
void (*gOnAction)(const HS&) = nullptr;

// Builds one line from the target's label, the action and whichever parameters are present, for
// example "m1 _OnControllerAdd Name=Sel" or "ctrl _OnControllerAdd Obj=m1". An empty table is
// written as "{}".
bool TargetDoAction(dtl::TTypeId, const CPropTable& params, void* object, const HS& action)
{
    const auto* t = static_cast<TTarget*>(object);
    std::string line = t->mLabel + " " + action.c_str();
    const HS name = params.GetValue<HS>(gid_Name, HS());
    if (!name.IsEmpty()) line += std::string(" Name=") + name.c_str();
    const std::uint32_t i = params.Find(gid_Obj, PropTypeOf<vynBindedObj>());
    // The look-up asks for the type as well as the name, so the value can be read as a bound
    // object once an index is found. That object must be a TTarget for the cast below.
    if (i != CPropTableConst::INVALID_PROPERTY) {
        const auto* member = static_cast<const TTarget*>(params.GetValueAs<vynBindedObj>(i)->GetBindedConstPtr());
        line += " Obj=" + member->mLabel;
    }
    if (params.GetSize() == 0) line += " {}";
    // The line is stored before the hook runs, so the log keeps it whatever the hook then tears
    // down.
    gLog.push_back(line);
    if (gOnAction) gOnAction(action);
    return true;
}

struct TTargetBindings : TBindHolder {
    TTargetBindings()
    {
        mDoAction = dtl::static_delegate<bool(dtl::TTypeId, const CPropTable&, void*, const HS&), &TargetDoAction>();
    }
};

// Binds the address of the target, not a copy, so the target must outlive the binding. Two calls
// on the same target give objects that compare equal, which the tests rely on when they bind
// afresh for each call.
vynBindedObj Bind(TTarget& t)
{
    vynBindedObj obj;
    obj._init(dtl::TypeId<TTarget>(), nullptr, &t, &t);
    return obj;
}

// Exposers see std::string objects.
vynBindedObj Published(const std::string& s)
{
    // The string is const, so only the last pointer is filled; that is the one Label reads back.
    vynBindedObj obj;
    obj._init(dtl::TypeId<std::string>(), nullptr, nullptr, &s);
    return obj;
}

class Expose : public test::RuntimeFixture {
protected:
    void SetUp() override
    {
        RuntimeFixture::SetUp();
        gLog.clear();
        gOnAction = nullptr;
        ASSERT_TRUE(AddBind(dtl::TypeId<TTarget>(), TTargetBindings()));
    }

    // Members rather than temporaries, so each Published(mA) within a test binds the same address
    // and a later detach can match the earlier attach.
    const std::string mA = "a", mB = "b";
    TExposer mX{"x"}, mY{"y"};
};

using Lines = std::vector<std::string>;

TEST_F(Expose, LateExposersHearOfEarlierAttachments)
{
    // No exposer exists yet, so nothing is logged now; the registry keeps the attachment and
    // replays it when X is added.
    vynExpose::AttachObject(Published(mA), "Tree", "Alpha", "Top");
    EXPECT_TRUE(vynExpose::AddExposer("X", &mX));
    EXPECT_EQ(gLog, (Lines{"x attach a Tree/Alpha/Top"}));

    gLog.clear();
    vynExpose::AttachObject(Published(mB), "Tree", "Beta", "Left");
    EXPECT_TRUE(vynExpose::AddExposer("Y", &mY));
    // The first line comes from attaching b while X was listening. The other two are the replay to
    // Y, in the order of attachment.
    EXPECT_EQ(gLog, (Lines{"x attach b Tree/Beta/Left", "y attach a Tree/Alpha/Top", "y attach b Tree/Beta/Left"}));
    // Registered as "X" and found as "x": exposer names ignore letter case.
    EXPECT_TRUE(vynExpose::ExistExposer("x"));
    EXPECT_FALSE(vynExpose::ExistExposer("Z"));
}

TEST_F(Expose, ExposersNeedANameAndAnObject)
{
    EXPECT_FALSE(vynExpose::AddExposer("", &mX));
    EXPECT_FALSE(vynExpose::AddExposer("X", nullptr));
    EXPECT_FALSE(vynExpose::ExistExposer(""));
    EXPECT_FALSE(vynExpose::RemoveExposer("X", &mX));
}

TEST_F(Expose, DetachingRemovesEveryAttachmentOfTheObject)
{
    EXPECT_TRUE(vynExpose::AddExposer("X", &mX));
    EXPECT_TRUE(vynExpose::AddExposer("Y", &mY));
    vynExpose::AttachObject(Published(mA), "Tree", "A", "Top");
    vynExpose::AttachObject(Published(mA), "Tree", "A again", "Left");
    vynExpose::AttachObject(Published(mB), "Tree", "B", "Top");
    gLog.clear();

    vynExpose::DettachObject(Published(mA));
    // Object a was attached twice, yet each exposer hears of its detachment once. Both entries go,
    // so the count drops from 3 to 1.
    EXPECT_EQ(gLog, (Lines{"x detach a", "y detach a"}));
    EXPECT_EQ(vynExpose::GetAttachedCount(), 1u);

    // An object never attached is still announced, and nothing is removed.
    gLog.clear();
    const std::string never = "n";
    vynExpose::DettachObject(Published(never));
    EXPECT_EQ(gLog, (Lines{"x detach n", "y detach n"}));
    EXPECT_EQ(vynExpose::GetAttachedCount(), 1u);
}

TEST_F(Expose, RemovingAndCleaningExposersKeepsTheAttachments)
{
    EXPECT_TRUE(vynExpose::AddExposer("X", &mX));
    EXPECT_TRUE(vynExpose::AddExposer("X", &mX)); // registered twice
    EXPECT_TRUE(vynExpose::AddExposer("Y", &mY));
    vynExpose::AttachObject(Published(mA), "Tree", "A", "Top");
    vynExpose::AttachObject(Published(mB), "Tree", "B", "Top");
    gLog.clear();

    EXPECT_FALSE(vynExpose::RemoveExposer("Y", &mX)); // no such pair
    // One removal undoes both registrations of X: each attachment is announced as detached once,
    // and the name is gone afterwards.
    EXPECT_TRUE(vynExpose::RemoveExposer("X", &mX));
    EXPECT_EQ(gLog, (Lines{"x detach a", "x detach b"}));
    EXPECT_FALSE(vynExpose::ExistExposer("X"));

    gLog.clear();
    EXPECT_TRUE(vynExpose::CleanExposers());
    EXPECT_EQ(gLog, (Lines{"y detach a", "y detach b"}));
    EXPECT_FALSE(vynExpose::ExistExposer("Y"));
    EXPECT_EQ(vynExpose::GetAttachedCount(), 2u);
}

TEST_F(Expose, SelectionRunsOnSelectedAndGoesWithDetachAll)
{
    TTarget t{"t"};
    vynExpose::AttachObject(Bind(t), "Tree", "T", "Top");
    vynExpose::SetSelectedObj(Bind(t));
    EXPECT_EQ(gLog, (Lines{"t _OnSelected {}"}));
    EXPECT_TRUE(vynExpose::GetSelectedObj() == Bind(t));

    // Detaching an object does not clear the selection; only DettachAll below is seen to do that.
    vynExpose::DettachObject(Bind(t)); // the selection stays
    EXPECT_TRUE(vynExpose::GetSelectedObj().IsValid());
    vynExpose::AttachObject(Bind(t), "Tree", "T", "Top");
    EXPECT_TRUE(vynExpose::AddExposer("X", &mX));
    gLog.clear();
    vynExpose::DettachAll();
    EXPECT_FALSE(vynExpose::GetSelectedObj().IsValid());
    EXPECT_EQ(vynExpose::GetAttachedCount(), 0u);
    // The single line is X being told of the detachment. The target gets no action when its
    // selection is dropped.
    EXPECT_EQ(gLog.size(), 1u);
}

TEST_F(Expose, EndDetachesEverythingFromEveryExposer)
{
    EXPECT_TRUE(vynExpose::AddExposer("X", &mX));
    EXPECT_TRUE(vynExpose::AddExposer("Y", &mY));
    vynExpose::AttachObject(Published(mA), "Tree", "A", "Top");
    vynExpose::AttachObject(Published(mB), "Tree", "B", "Top");
    gLog.clear();
    Bindings_End(); // ends the expose registry first
    // The order is by exposer, then by attachment: X hears of both objects before Y hears of
    // either.
    EXPECT_EQ(gLog, (Lines{"x detach a", "x detach b", "y detach a", "y detach b"}));
    EXPECT_EQ(vynExpose::sExposeManager, nullptr);

    // Every operation tolerates the missing registry.
    EXPECT_FALSE(vynExpose::AddExposer("X", &mX));
    EXPECT_FALSE(vynExpose::CleanExposers());
    vynExpose::AttachObject(Published(mA), "Tree", "A", "Top");
    vynExpose::DettachObject(Published(mA));
    vynExpose::DettachAll();
    vynExpose::SetSelectedObj(Published(mA));
    EXPECT_FALSE(vynExpose::GetSelectedObj().IsValid());
    EXPECT_FALSE(vynExpose::AddControler("C", Published(mA)).Get());
    EXPECT_FALSE(vynExpose::FindControler("C").Get());
    EXPECT_FALSE(vynExpose::RemoveControler("C"));
    EXPECT_EQ(vynExpose::GetAttachedCount(), 0u);
    // Starts the runtime again so that the fixture's teardown does not meet an ended one.
    EXPECT_TRUE(Bindings_Init());
}

TEST_F(Expose, ControllersAreFoundByName)
{
    TTarget owner{"owner"};
    vynBindedCtrl first = vynExpose::AddControler("Gizmo", Bind(owner));
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first.GetName(), HS("gizmo"));
    EXPECT_TRUE(first.GetControllerObj() == Bind(owner));
    EXPECT_TRUE(vynExpose::AddControler("GIZMO", Bind(owner)) == first);
    // An existing name is returned before the object matters, so even an invalid object yields the
    // first controller. Only a new name needs a valid one.
    EXPECT_TRUE(vynExpose::AddControler("Gizmo", vynBindedObj()) == first);
    EXPECT_TRUE(vynExpose::FindControler("Gizmo") == first);

    // Without a valid object nothing is created.
    EXPECT_EQ(vynExpose::AddControler("Other", vynBindedObj()).Get(), nullptr);
    EXPECT_EQ(vynExpose::FindControler("Other").Get(), nullptr);

    EXPECT_TRUE(vynExpose::RemoveControler("Gizmo"));
    EXPECT_FALSE(vynExpose::RemoveControler("Gizmo"));
    EXPECT_EQ(vynExpose::FindControler("Gizmo").Get(), nullptr);
    EXPECT_TRUE(first.IsValid()); // the handle keeps it

    const vynBindedCtrl empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetName(), HS());
    EXPECT_FALSE(empty.GetControllerObj().IsValid());
}

// Follows the messages of a controller: for each change the member is told first, with the
// controller's name, then the owner, with the member.
TEST_F(Expose, ControllersTellMembersAndThemselves)
{
    TTarget owner{"ctrl"}, m1{"m1"}, m2{"m2"};
    vynBindedCtrl ctrl = vynExpose::AddControler("Sel", Bind(owner));

    EXPECT_TRUE(ctrl.Add(Bind(m1)));
    EXPECT_TRUE(ctrl.Add(Bind(m2)));
    // Adding a member again returns true, so the result means "is a member now", not "was added".
    EXPECT_TRUE(ctrl.Add(Bind(m1))); // already a member: nobody is told
    EXPECT_EQ(gLog, (Lines{"m1 _OnControllerAdd Name=Sel", "ctrl _OnControllerAdd Obj=m1",
                           "m2 _OnControllerAdd Name=Sel", "ctrl _OnControllerAdd Obj=m2"}));
    EXPECT_TRUE(ctrl.Exist(Bind(m2)));

    gLog.clear();
    // Clean sends the removal messages but keeps the members, as the two Exist checks show. Remove
    // therefore tells m1 a second time.
    EXPECT_TRUE(ctrl.Clean());
    EXPECT_EQ(gLog, (Lines{"m1 _OnControllerRemove Name=Sel", "ctrl _OnControllerRemove Obj=m1",
                           "m2 _OnControllerRemove Name=Sel", "ctrl _OnControllerRemove Obj=m2"}));
    EXPECT_TRUE(ctrl.Exist(Bind(m1)));
    EXPECT_TRUE(ctrl.Exist(Bind(m2)));

    gLog.clear();
    EXPECT_TRUE(ctrl.Remove(Bind(m1)));
    TTarget stranger{"s"};
    EXPECT_TRUE(ctrl.Remove(Bind(stranger))); // no member: nobody is told
    EXPECT_EQ(gLog, (Lines{"m1 _OnControllerRemove Name=Sel", "ctrl _OnControllerRemove Obj=m1"}));
    EXPECT_FALSE(ctrl.Exist(Bind(m1)));
    EXPECT_TRUE(ctrl.Exist(Bind(m2)));

    // A handle without a controller answers false to each operation instead of failing.
    vynBindedCtrl empty;
    EXPECT_FALSE(empty.Add(Bind(m1)));
    EXPECT_FALSE(empty.Remove(Bind(m1)));
    EXPECT_FALSE(empty.Clean());
    EXPECT_FALSE(empty.Exist(Bind(m1)));
}

// A handler that drops every handle on the controller while it is told.
vynBindedCtrl gHeld;
// Runs inside Add, once for each of its two messages. The first run drops the global handle and
// the registry's entry; the second finds both gone already, so the removal result differs between
// runs and is ignored.
void DropController(const HS&)
{
    gHeld = vynBindedCtrl();
    static_cast<void>(vynExpose::RemoveControler("Fragile")); // the handle is what the test follows
}

TEST_F(Expose, AControllerSurvivesItsHandlersDroppingIt)
{
    TTarget owner{"ctrl"}, m{"m"};
    gHeld = vynExpose::AddControler("Fragile", Bind(owner));
    gOnAction = &DropController;
    // Add is called through the very handle that the hook resets. After the member's message no
    // outside handle is left, yet the owner's message must still be sent, so the controller has to
    // stay alive until Add returns. The two log lines show that it does.
    EXPECT_TRUE(gHeld.Add(Bind(m)));
    EXPECT_EQ(gLog.size(), 2u);
    EXPECT_EQ(gHeld.Get(), nullptr);
    EXPECT_EQ(vynExpose::FindControler("Fragile").Get(), nullptr);
}

} // namespace
