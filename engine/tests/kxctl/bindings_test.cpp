// The state machines' inspection bindings, reached through the bindings
// registry as the debug tools reach them: from a scene object to its state
// machine, its bundle and the tree of its network's states, and back to the
// actions that send requests, force states and put a new state machine on an
// object.
#include <cctype>
#include <cstdio>
#include <string>

#include "BindProbe.h"
#include "ctl_fixture.h"
#include "gfx/api/CScnCam.h"
#include "gut/anm/StateMachineBindings.h"
#include "kxNodeDef.h"
#include "res/resFileId.h"
#include "sal/DebugLog.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/bindings.h"
#include "vyn/io/FileSystem.h"
#include "vyn/ptable/PropTypes.h"

namespace ctltest {
namespace {

using bindprobe::Acts;
using bindprobe::Child;
using bindprobe::Do;
using bindprobe::Props;

// Interned names show the spelling first met anywhere in the program:
// listings are compared in lower case.
std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A table as text: entries separated by " | "; an action shows its
// parameters, a bound object '&'.
std::string Render(const CPropTable& t)
{
    std::string out;
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) {
        if (i) out += " | ";
        out += t.GetName(i).GetStr();
        if (const CPropTable* p = t.GetValueAs<CPropTable>(i))
            out += "(" + Render(*p) + ")";
        else if (const HStrNS* s = t.GetValueAs<HStrNS>(i))
            out += std::string("=") + s->GetStr();
        else if (const bool* b = t.GetValueAs<bool>(i))
            out += *b ? "=true" : "=false";
        else if (const int* n = t.GetValueAs<int>(i))
            out += "=" + std::to_string(*n);
        else if (const unsigned short* u = t.GetValueAs<unsigned short>(i))
            out += "=#" + std::to_string(*u);
        else if (const resFileId* r = t.GetValueAs<resFileId>(i))
            out += std::string("=@") + r->GetName().GetStr() + "." + r->GetExtension().GetStr();
        else if (t.GetValueAs<vynBindedObj>(i))
            out += "&";
    }
    return Lower(out);
}

struct CLines : vyn::dbg::CLogger {
    CLogger* AddEntry(const TEntry& entry) override
    {
        const char* text = entry.mText;
        mText += text;
        return mNext;
    }
    std::string mText;
};

// Holders registered under a type id.
std::uint32_t HolderCount(dtl::TTypeId type)
{
    std::uint32_t n = 0;
    if (vyn::sBindManager)
        for (const vyn::TMethodHolder& h : vyn::sBindManager[(type >> 1) % vyn::kBindBuckets]) n += h.mTypeId == type;
    return n;
}

template <class T> vynBindedObj Bind(const T* object)
{
    vynBindedObj b;
    b._init(dtl::TypeId<T>(), nullptr, const_cast<T*>(object), object);
    return b;
}

// Another kind of animation controller.
class CStubController : public gfx::IAnimController {
public:
    void RegisterObj(gfx::CScnObj* object) override { mObj = object; }
    void Update(int) override {}
    void UpdateForRender(int) override {}
    void ShowDbgInfo() override {}
    dtl::TTypeId GetType() const override { return dtl::TypeId<CStubController>(); }
    gfx::CScnObj* GetObj() const override { return mObj; }
    void GetRootDisplacement(GMat3x4<float>& out) const override { out = GMat3x4<float>(); }

private:
    gfx::CScnObj* mObj = nullptr;
};

// The registry started before the manager, which registers its binders as
// it is made; the nested skater on a Hero, stepped once so that "Idle" is
// active.
class SMBindings : public CCtlTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::Bindings_Init());
        CCtlTest::SetUp();
        ASSERT_TRUE(vyn::dbg::AddLogger(&mLog));
        mRes = mMachines.GetRes(PutSkater("nested.kxb", TSkater::eNested));
        ASSERT_TRUE(mRes.IsValid());
        mHero = std::make_unique<THero>();
        mMachine = gutStateMachine(mRes);
        mHero->mObj->SetAnimController(mMachine.GetAnimController());
        mMachine.Update(40);
    }
    void TearDown() override
    {
        vyn::dbg::RemoveLogger(&mLog);
        mHero.reset();
        mMachine = gutStateMachine();
        mRes = gutStateMachineRes();
        CCtlTest::TearDown();
        vyn::Bindings_End();
    }

    vynBindedObj Hero() const { return Bind(mHero->mObj); }
    const char* Innermost() const
    {
        const unsigned depth = mMachine.GetActiveStateDepth();
        return depth ? mMachine.GetActiveStateList()[depth - 1].GetName() : "";
    }

    CLines mLog;
    gutStateMachineRes mRes;
    std::unique_ptr<THero> mHero;
    gutStateMachine mMachine;
};

TEST_F(SMBindings, GoldenListings)
{
    const vynBindedObj hero = Hero();
    EXPECT_EQ(Render(Props(hero)), "state machine&");
    EXPECT_EQ(Render(Acts(hero)), "category=animations | create state machine(file=@.)");
    // The same object reached as a scene frame.
    EXPECT_EQ(Render(Props(Bind<gfx::CScnFrame>(mHero->mObj))), "state machine&");

    const vynBindedObj machine = Child(Props(hero), "State Machine");
    EXPECT_EQ(machine.GetBindedPtr(), mMachine.Get());
    EXPECT_EQ(Render(Props(machine)), "resource& | state=idle | control params&");
    EXPECT_EQ(Render(Acts(machine)), "category=send request | move()") << "Idle waits for Move only";

    const CPropTable machineProps = Props(machine);
    const vynBindedObj params = Child(machineProps, "Control Params");
    EXPECT_EQ(params.GetBindedPtr(), mMachine.Get()->GetControlParams().GetImp()) << "the machine's own table";

    const vynBindedObj res = Child(machineProps, "Resource");
    EXPECT_EQ(Render(Props(res)), "file=@nested.kxb | requestcount=2 | request=move | request=stop | network states&");
    CPropTable none;
    EXPECT_TRUE(res.GetActions(none));
    EXPECT_EQ(none.GetSize(), 0u) << "a bundle offers no actions";

    // Down the tree: children by their short names, ids as the network
    // stores them.
    const vynBindedObj top = Child(Props(res), "Network States");
    const auto* locomotion = static_cast<const KX::NodeDef*>(top.GetBindedConstPtr());
    ASSERT_NE(locomotion, nullptr);
    const gutStateInfo idle = mRes.GetStateInfo("Idle");
    const gutStateInfo skating = mRes.GetStateInfo("Skating");
    const gutStateInfo move = mRes.GetStateInfo("Move");
    ASSERT_FALSE(idle.IsEmpty() || skating.IsEmpty() || move.IsEmpty());
    const CPropTable states = Props(top);
    EXPECT_EQ(locomotion, mRes.GetStateInfo("Locomotion").GetNodeDef());
    EXPECT_EQ(Render(states),
              "id=#" + std::to_string(locomotion->getNodeID()) + " | transition=false | idle& | skating&");
    EXPECT_EQ(Child(states, "Skating").GetBindedConstPtr(), skating.GetNodeDef());

    const vynBindedObj inner = Child(states, "Skating");
    EXPECT_EQ(Render(Props(inner)), "id=#" + std::to_string(skating.GetID()) + " | transition=false | move&");
    const CPropTable leaf = Props(Child(Props(inner), "Move"));
    EXPECT_EQ(Render(leaf), "id=#" + std::to_string(move.GetID()) + " | transition=false") << "a clip has no states";
    EXPECT_EQ(Render(Acts(inner)), "copy state name()");
    EXPECT_TRUE(Do(inner, "Copy state name"));
    EXPECT_TRUE(inner.SetProperties(CPropTable())) << "changes to a state are accepted and ignored";
}

TEST_F(SMBindings, OnlyObjectFramesAndStateMachineControllersAreOffered)
{
    // A camera is a frame of another kind: nothing, and the action does
    // nothing.
    gfx::CScnCam* camera = vyn::mem::New<gfx::CScnCam>();
    camera->AddRef();
    const vynBindedObj frame = Bind<gfx::CScnFrame>(camera);
    EXPECT_EQ(Render(Props(frame)), "");
    EXPECT_EQ(Render(Acts(frame)), "");
    CPropTable file;
    (void)file.Add(HStrNS("File"), resFileId("kxpack/", "nested", "kxb"));
    EXPECT_TRUE(Do(frame, "Create state machine", file));
    camera->Release();

    // A controller of another kind shows no state machine, but the object
    // still offers to create one.
    THero other("Other");
    auto* stub = vyn::mem::New<CStubController>();
    other.mObj->SetAnimController(stub);
    const vynBindedObj object = Bind(other.mObj);
    EXPECT_EQ(Render(Props(object)), "");
    EXPECT_EQ(Render(Acts(object)), "category=animations | create state machine(file=@.)");

    // A state machine without a bundle offers no properties and no request.
    gutStateMachine empty(gutStateMachineRes{});
    const vynBindedObj bare = Bind(empty.Get());
    EXPECT_EQ(Render(Props(bare)), "");
    EXPECT_EQ(Render(Acts(bare)), "category=send request");
}

TEST_F(SMBindings, EditingStateJumpsToTheNamedState)
{
    const vynBindedObj machine = Child(Props(Hero()), "State Machine");
    struct TCase {
        const char* mName;
        const char* mAfter;
    };
    // Unknown names and names of the state already innermost change
    // nothing; a nested state is reached through its machine, and back.
    for (const TCase& c :
         {TCase{"Nowhere", "Idle"}, TCase{"Idle", "Idle"}, TCase{"Move", "Move"}, TCase{"Idle", "Idle"}}) {
        CPropTable in;
        (void)in.Add(HStrNS("State"), HStrNS(c.mName));
        EXPECT_TRUE(machine.SetProperties(in));
        mMachine.Update(40);
        EXPECT_STREQ(Innermost(), c.mAfter) << c.mName;
    }
    // A value of another kind names no state.
    CPropTable number;
    (void)number.Add(HStrNS("State"), 3);
    EXPECT_TRUE(machine.SetProperties(number));
    mMachine.Update(40);
    EXPECT_STREQ(Innermost(), "Idle");
    EXPECT_NE(Render(Props(machine)).find("state=idle"), std::string::npos);

    // Before its first step a machine has no active state: "Unknown", and
    // setting a state waits for one.
    gutStateMachine fresh(mRes);
    THero other("Other");
    other.mObj->SetAnimController(fresh.GetAnimController());
    const vynBindedObj idle = Bind(fresh.Get());
    EXPECT_NE(Render(Props(idle)).find("state=unknown"), std::string::npos);
    CPropTable in;
    (void)in.Add(HStrNS("State"), HStrNS("Move"));
    EXPECT_TRUE(idle.SetProperties(in));
    fresh.Update(40);
    ASSERT_EQ(fresh.GetActiveStateDepth(), 1u);
    EXPECT_STREQ(fresh.GetActiveStateList()[0].GetName(), "Idle");
}

TEST_F(SMBindings, RequestsOfTheBundleAreSentWaitedForOrNot)
{
    const vynBindedObj machine = Child(Props(Hero()), "State Machine");
    EXPECT_TRUE(Do(machine, "Category"));
    EXPECT_TRUE(Do(machine, "Jump")) << "not a request: nothing";
    mMachine.Update(40);
    EXPECT_STREQ(Innermost(), "Idle");

    // "Stop" is not listed (nothing waits for it) but is still sent.
    EXPECT_TRUE(Do(machine, "Stop"));
    EXPECT_TRUE(Do(machine, "Move"));
    mMachine.Update(40);
    EXPECT_STREQ(Innermost(), "Move");
    EXPECT_EQ(Render(Acts(machine)), "category=send request") << "Move waits for nothing";
}

TEST_F(SMBindings, NamesReadInAnotherCaseStillReachTheBundle)
{
    // A name spelled otherwise elsewhere in the program (a clip file
    // "move", made first and kept alive) makes every case-insensitive
    // "Move" read "move"; the bundle spells its state and request "Move".
    const vyn::HashString<vyn::CHStrMgrCS> clipFile("move");
    ASSERT_STREQ(HStrNS("Move").GetStr(), "move");
    const vynBindedObj machine = Child(Props(Hero()), "State Machine");

    struct TCase {
        const char* mName;
        const char* mAfter;
    };
    // Any case finds the state; a name that is no state still changes nothing.
    for (const TCase& c :
         {TCase{"Move", "Move"}, TCase{"Idle", "Idle"}, TCase{"MOVE", "Move"}, TCase{"moved", "Move"}}) {
        CPropTable in;
        (void)in.Add(HStrNS("State"), HStrNS(c.mName));
        EXPECT_TRUE(machine.SetProperties(in));
        mMachine.Update(40);
        EXPECT_STREQ(Innermost(), c.mAfter) << c.mName;
    }

    // Back to Idle, where the request is waited for.
    CPropTable idle;
    (void)idle.Add(HStrNS("State"), HStrNS("Idle"));
    EXPECT_TRUE(machine.SetProperties(idle));
    mMachine.Update(40);
    ASSERT_STREQ(Innermost(), "Idle");
    EXPECT_TRUE(Do(machine, "Move"));
    mMachine.Update(40);
    EXPECT_STREQ(Innermost(), "Move") << "the request reaches the network in the bundle's spelling";
}

TEST_F(SMBindings, CreateStateMachineReadsOnlyBundlesInsideTheData)
{
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    const vyn::io::CPath previous = files->GetWorkingFolder();
    // The package is mounted at /kxpack: relative names reach it from "/".
    ASSERT_TRUE(files->Init(vyn::io::CPath("/")));
    THero other("Other");
    const vynBindedObj object = Bind(other.mObj);
    const std::uint32_t bundles = Mgr()->GetResCount();

    for (const char* bad :
         {"/kxpack/nested.kxb", "../kxpack/nested.kxb", "kxpack/../../kxpack/nested.kxb", "c:/kxpack/nested.kxb", ""}) {
        mLog.mText.clear();
        CPropTable params;
        (void)params.Add(HStrNS("File"), resFileId(bad));
        EXPECT_TRUE(Do(object, "Create state machine", params));
        EXPECT_EQ(other.mObj->GetAnimController(), nullptr) << bad;
        EXPECT_NE(mLog.mText.find("refused"), std::string::npos) << bad;
    }
    EXPECT_EQ(Mgr()->GetResCount(), bundles) << "nothing was read";

    // The action's own parameter table, filled in as a tool does.
    CPropTable actions = Acts(object);
    CPropTable params =
        *actions.GetValueAs<CPropTable>(actions.Find(HStrNS("Create state machine"), PropTypeOf<CPropTable>()));
    *params.GetValueAs<resFileId>(0) = resFileId("kxpack/", "nested", "kxb");
    EXPECT_TRUE(Do(object, "Create state machine", params));
    const vynBindedObj machine = Child(Props(object), "State Machine");
    ASSERT_NE(machine.GetBindedPtr(), nullptr);
    EXPECT_EQ(Render(Props(Child(Props(machine), "Resource"))).substr(0, 16), "file=@nested.kxb");
    // Read under its relative name: a bundle of its own beside the one the
    // fixture loaded by its absolute name.
    EXPECT_EQ(Mgr()->GetResCount(), bundles + 1);

    // A second one replaces the first and shares its bundle.
    const void* first = machine.GetBindedPtr();
    EXPECT_TRUE(Do(object, "Create state machine", params));
    EXPECT_NE(Child(Props(object), "State Machine").GetBindedPtr(), first);
    EXPECT_EQ(Mgr()->GetResCount(), bundles + 1);
    other.mObj->SetAnimController(nullptr);
    ASSERT_TRUE(files->Init(previous));
}

TEST_F(SMBindings, RecordsOfAReleasedBundleAreLeftAlone)
{
    const vynBindedObj res = Bind(mRes.Get());
    const vynBindedObj top = Child(Props(res), "Network States");
    EXPECT_NE(Render(Props(top)), "");

    mHero.reset();
    mMachine = gutStateMachine();
    mRes = gutStateMachineRes();
    ASSERT_EQ(Mgr()->GetResCount(), 0u);
    // Neither the bundle nor its states are read any more.
    EXPECT_EQ(Render(Props(res)), "");
    EXPECT_EQ(Render(Props(top)), "");
    EXPECT_TRUE(Do(top, "Copy state name"));
}

TEST_F(SMBindings, TheManagerAddsAndRemovesItsHoldersSymmetrically)
{
    const dtl::TTypeId types[] = {dtl::TypeId<gfx::CScnObj>(), dtl::TypeId<gfx::CScnFrame>(),
                                  dtl::TypeId<CStateMachine>(), dtl::TypeId<CStateMachineRes>(),
                                  dtl::TypeId<KX::NodeDef>()};
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 1u);

    // While bundles and machines hold the manager, the binders stay.
    mMachines = gutStateMachineMgr();
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 1u);
    mHero.reset();
    mMachine = gutStateMachine();
    mRes = gutStateMachineRes();
    // The manager went with its last holder, and its binders with it.
    EXPECT_EQ(Mgr(), nullptr);
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 0u);

    // Loading twice and unloading once leaves one set.
    mMachines = gutStateMachineMgr::Create();
    ASSERT_NE(Mgr(), nullptr);
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 1u);
    CStateMachineBindings* bindings = Mgr()->GetBindings();
    ASSERT_NE(bindings, nullptr);
    EXPECT_TRUE(bindings->Load());
    EXPECT_TRUE(bindings->Unload());
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 0u) << "removal takes every equal holder";
    EXPECT_TRUE(bindings->Load());
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 1u);
}

// Two managers side by side: each one's binders answer for its own bundles
// and machines only, and each one's "Create state machine" reads through it.
TEST_F(SMBindings, EachManagersBindersAnswerForItsOwnBundles)
{
    gutStateMachineMgr other = gutStateMachineMgr::Create();
    ASSERT_FALSE(other.IsEmpty());
    const dtl::TTypeId types[] = {dtl::TypeId<gfx::CScnObj>(), dtl::TypeId<CStateMachine>(),
                                  dtl::TypeId<CStateMachineRes>()};
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 2u);

    // The fixture's machine and bundle read once, though two sets are bound.
    EXPECT_EQ(Render(Props(Hero())), "state machine&");
    const vynBindedObj machine = Child(Props(Hero()), "State Machine");
    EXPECT_EQ(Render(Props(machine)), "resource& | state=idle | control params&");
    EXPECT_EQ(Render(Acts(machine)), "category=send request | move()");
    EXPECT_EQ(Render(Props(Child(Props(machine), "Resource"))),
              "file=@nested.kxb | requestcount=2 | request=move | request=stop | network states&");
    EXPECT_EQ(other.Get()->GetResCount(), 0u) << "the other manager read nothing";

    other = gutStateMachineMgr();
    for (dtl::TTypeId t : types) EXPECT_EQ(HolderCount(t), 1u);
}

} // namespace
} // namespace ctltest
