// The tweak rows and the tweak panel: number steps, saturation, halving and
// doubling, booleans, vectors, quaternions, positions with rotations, flag
// masks and enumerations, value texts; panels from tagged tables, groups,
// the modified flags handed to the owner once, and rows that follow a table
// whose storage moved. Read back through a recording debug-draw object.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/TweakPropTableCtrl.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/ptable/TweakValues.h"

namespace qortest::tweak {
namespace {

using namespace qor::vyn::dbg::dsk;
using qor::CPropTable;
using qor::vyn::GNumberInRange;
using qor::vyn::TEnumerated;
using qor::vyn::TFlagMask;
using qor::vyn::TSequenceTag;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Quat = qor::numeric::TQuaternion<float>;
using Vec3 = qor::GVec3<float>;

// The colours of a pressed-in or plain look: a set flag has white text and a clear one black, and
// group headers swap the pair when they open.
const Vec4 kBlack{0.f, 0.f, 0.f, 1.f};
const Vec4 kWhite{1.f, 1.f, 1.f, 1.f};

// Builds a marker entry for a table. The kind is a plain integer so that a test can also pass
// values that are no known tag.
TSequenceTag Tag(std::int32_t kind, const char* name = "")
{
    TSequenceTag t;
    t.mKind = kind;
    t.mName = Name(name);
    return t;
}

// A change delegate's calls, with what the watched value held at each.
struct TChanges {
    // One element per call, so comparing the whole vector checks how often the delegate ran and
    // with which index.
    std::vector<unsigned> mIndices;
    // Runs inside the report, which lets a test look at the value at the moment the owner hears of
    // it.
    std::function<void()> mOnCall;
    void On(unsigned index)
    {
        mIndices.push_back(index);
        if (mOnCall) mOnCall();
    }
    // Binds this object's address, so it must stay in place for as long as the row may report a
    // change.
    CTweakVar::TOnChange Delegate() { return qor::dtl::bind_method<&TChanges::On>(this); }
};

// Updates first, because the label is rewritten there and not when the value changes. Returning a
// std::string keeps the text apart from later updates.
template <class Row> std::string Text(Row& row)
{
    (void)row.Update(0.0);
    return row.GetValueLabel().GetText();
}

// ---- number rows ----

enum EOp { eInc, eDec, eHalf, eTwice };

// One press of one button: the start value with its range and step, then the value and the label
// text expected afterwards.
template <class T, class Row> struct TNumberCase {
    T value, min, max, step;
    EOp op;
    T expected;
    const char* text;
};

// Gives each case a fresh variable, row and recorder, so nothing carries over from one press to
// the next.
template <class Row, class T> void RunNumberCases(const std::vector<TNumberCase<T, Row>>& cases)
{
    for (const auto& c : cases) {
        T v = c.value;
        // The 7 is the entry's index in a table that does not exist here; the row merely has to
        // hand it back in its report.
        Row row("n", 7, &v, c.min, c.max, c.step);
        TChanges changes;
        row.SetDelegate(changes.Delegate());
        // In the order of EOp: increase, decrease, half, twice.
        CButtonCtrl* buttons[] = {&row.GetIncrease(), &row.GetDecrease(), &row.GetHalf(), &row.GetTwice()};
        // Through the button the row shows, as a click calls it.
        (void)row.Update(0.0);
        // Read after the update above, which lays out the row; one unit inside the corner then
        // hits the button.
        const Vec2 at = buttons[c.op]->GetPosAbs();
        Click(row, static_cast<int>(at.x) + 1, static_cast<int>(at.y) + 1);
        EXPECT_EQ(v, c.expected) << c.value << " op " << c.op;
        // Holds for saturated presses too: adding 1 to the maximum leaves the value as it was, and
        // the change is still reported once.
        EXPECT_EQ(changes.mIndices, std::vector<unsigned>{7}) << "reported once, with the entry's index";
        EXPECT_EQ(Text(row), c.text) << c.value << " op " << c.op;
    }
}

TEST(TweakRows, NumberButtonsStepHalveDoubleAndSaturate)
{
    // The lower bound is one above the smallest int, which makes the range symmetric about 0.
    const int kMin = -2147483647, kMax = 2147483647;
    // Halving rounds down, so -3 gives -2 where integer division would give -1. Steps past a bound
    // stop at it: 9 + 2 = 11 becomes 10, and 1 - 2 = -1 becomes 0. Doubling -2000000000 would
    // leave the range of int, so the lower bound is expected.
    RunNumberCases<CTweakVarCtrl_int32, int>({
        {5, kMin, kMax, 1, eInc, 6, "    6"},
        {kMax, kMin, kMax, 1, eInc, kMax, "2147483647"},
        {kMin, kMin, kMax, 2, eDec, kMin, "-2147483647"},
        {-3, kMin, kMax, 1, eHalf, -2, "   -2"},
        {-3, kMin, kMax, 1, eTwice, -6, "   -6"},
        {-2000000000, kMin, kMax, 1, eTwice, kMin, "-2147483647"}, // no wrap to a positive number
        {9, 0, 10, 2, eInc, 10, "   10"},
        {1, 0, 10, 2, eDec, 0, "    0"},
    });
    const unsigned kUMax = 4294967295u;
    // 0 - 1 must stay at 0 and not wrap to the maximum; 7 halves to 3; 3000000000 doubled is
    // 6000000000, past 32 bits, and stops at 4294967295.
    RunNumberCases<CTweakVarCtrl_uint32, unsigned>({
        {0, 0, kUMax, 1, eDec, 0, "    0"},
        {7, 0, kUMax, 1, eHalf, 3, "    3"},
        {3000000000u, 0, kUMax, 1, eTwice, kUMax, "4294967295"}, // unsigned, saturated, never negative
        {kUMax, 0, kUMax, 1, eInc, kUMax, "4294967295"},
    });
    // 0.95 + 0.1 = 1.05 is held at 1. Twice the largest float would be infinite, so the result has
    // to be kept at the bound. Texts have three decimals, also for the 39-digit number.
    RunNumberCases<CTweakVarCtrl_float, float>({
        {0.95f, 0.f, 1.f, 0.1f, eInc, 1.f, "1.000"},
        {1.f, 0.f, 1.f, 0.1f, eTwice, 1.f, "1.000"},
        {3.f, -kTweakFloatMax, kTweakFloatMax, 0.1f, eHalf, 1.5f, "1.500"},
        {kTweakFloatMax, -kTweakFloatMax, kTweakFloatMax, 0.1f, eTwice, kTweakFloatMax,
         "340282346638528859811704183484516925440.000"},
    });
    // The first case has the whole range of double and moves by one step of 0.001. In the second,
    // -1 doubled is -2, below the minimum, so it ends at -1.5.
    RunNumberCases<CTweakVarCtrl_double, double>({
        {0.5, -1.7976931348623157e308, 1.7976931348623157e308, 0.001, eDec, 0.499, "0.499"},
        {-1.0, -1.5, 0.0, 0.001, eTwice, -1.5, "-1.500"},
    });
}

TEST(TweakRows, ValueTextsAndTheirLimits)
{
    bool b = true;
    CTweakVarCtrl_bool flag("b", 0, &b);
    EXPECT_STREQ(flag.GetValueLabel().GetText(), "invalid"); // until the first update
    EXPECT_EQ(Text(flag), "true");
    flag.Toggle(nullptr);
    EXPECT_FALSE(b);
    EXPECT_EQ(Text(flag), "false");

    // A value text is cut to 63 characters: the largest double has 309 digits.
    double big = 1.7976931348623157e308;
    // The full range from 0 up to the largest double, so the value itself is legal and just its
    // text is too long.
    CTweakVarCtrl_double d("d", 0, &big, 0.0, big, 1.0);
    // The complete decimal text is written out and then cut, so the expected result shows that the
    // leading digits are kept and the decimals are lost.
    EXPECT_EQ(Text(d), std::string("1797693134862315708145274237317043567980705675258449965989174768031572607800285387"
                                   "605895586327668781715404589535143824642343213268894641827684675467035375169860499"
                                   "105765512820762454900903893289440758685084551339423045832369032229481658085593321"
                                   "233482747978262041447231687381771809192998812504040261841248583680.000")
                           .substr(0, 63));

    // A row that lost its value shows "invalid" and changes nothing.
    int n = 3;
    CTweakVarCtrl_int32 gone("n", 0, &n, 0, 10, 1);
    // What a row is left with when its table entry is gone: no address to read or write.
    gone.V_Rebind(nullptr);
    gone.Increase(nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Text(gone), "invalid");
}

// ---- compound rows ----

TEST(TweakRows, VectorListOpensClosesAndReportsItsIndex)
{
    // Three different components, so that a mix-up of x, y and z would show in the text.
    Vec3 v{1.f, 2.f, 3.f};
    CTweakVarCtrl_TVec3f row("v", 4, &v);
    TChanges changes;
    row.SetDelegate(changes.Delegate());
    EXPECT_EQ(Text(row), "(1.00,2.00,3.00)");
    EXPECT_FALSE(row.IsOpen());
    EXPECT_STREQ(row.GetListButton().GetText(), "<+>");

    // The same call opens and closes the list: it is made once here and once more at the end of
    // the test.
    row.Tweak(nullptr);
    EXPECT_TRUE(row.IsOpen());
    EXPECT_STREQ(row.GetListButton().GetText(), "<->");
    ICtrl* list = &row.GetList();
    // Counts matches instead of stopping at the first, so a list attached twice would be noticed.
    int listIsChild = 0;
    for (ICtrl* c = row.GetFirstChild(); c; c = c->GetNextSibling()) listIsChild += c == list;
    EXPECT_EQ(listIsChild, 1);
    const char* names[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(row.GetComponent(i).GetNameLabel().GetText(), names[i]);

    // The step is 0.1, so 2 becomes 2.1. The report must carry the row's index 4 and not the
    // component's number 1, since the owner knows table entries and not their parts.
    row.GetComponent(1).Increase(nullptr);
    EXPECT_FLOAT_EQ(v.y, 2.1f);
    EXPECT_EQ(changes.mIndices, std::vector<unsigned>{4});
    EXPECT_EQ(row.GetComponent(1).GetMin(), -kTweakFloatMax);
    EXPECT_EQ(row.GetComponent(1).GetStep(), kTweakFloatStep);

    row.Tweak(nullptr);
    EXPECT_FALSE(row.IsOpen());
    EXPECT_STREQ(row.GetListButton().GetText(), "<+>");
    // Closing takes the list out of the row: it has no parent then, but the object stays and can
    // be asked.
    EXPECT_EQ(row.GetList().GetParent(), nullptr);
}

TEST(TweakRows, QuaternionIsNormalisedBeforeTheChangeIsReported)
{
    // In the second case w goes from -0.1 to 0 and every component is 0. A length of 0 cannot be
    // divided by, so the identity is expected.
    struct {
        Quat start;
        int component;
        Quat expected;
    } cases[] = {
        // "+" on x of the identity: (0.1, 0, 0, 1) / sqrt(1.01).
        {{0.f, 0.f, 0.f, 1.f}, 0, {0.1f / std::sqrt(1.01f), 0.f, 0.f, 1.f / std::sqrt(1.01f)}},
        // Nothing to scale: the identity.
        {{0.f, 0.f, 0.f, -0.1f}, 3, {0.f, 0.f, 0.f, 1.f}},
    };
    for (const auto& c : cases) {
        Quat q = c.start;
        CTweakVarCtrl_TQuatf row("q", 2, &q);
        TChanges changes;
        Quat seen{};
        // Copies the value while the change is being reported, for the comparison after the press.
        changes.mOnCall = [&] { seen = q; };
        row.SetDelegate(changes.Delegate());
        row.GetComponent(c.component).Increase(nullptr);
        // The first case expects 0.1 / 1.00499, about 0.0995, for x and about 0.9950 for w;
        // rounding in float is why these are near checks.
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
        EXPECT_EQ(changes.mIndices, std::vector<unsigned>{2});
        // Equal to the final value means that no further change followed the report, so an owner
        // reading inside the delegate gets a unit quaternion.
        EXPECT_TRUE(seen == q) << "the owner hears of the normalised value";
    }
    Quat q{0.f, 0.f, 0.f, 1.f};
    CTweakVarCtrl_TQuatf row("q", 0, &q);
    EXPECT_EQ(Text(row), "[0.00,0.00,0.00,1.00]");
}

TEST(TweakRows, PositionWithRotationReportsThroughBothParts)
{
    // Starts at the origin with the identity rotation, so each press below changes a known 0.
    qor::GPosQuat<float> pq{{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f}};
    CTweakVarCtrl_TPosQuatf row("pq", 9, &pq);
    TChanges changes;
    row.SetDelegate(changes.Delegate());
    // A fixed text that stands for the two parts; it is the same again after both have changed.
    EXPECT_EQ(Text(row), "[p,q]");
    EXPECT_STREQ(row.GetPos().GetNameLabel().GetText(), "p");
    EXPECT_STREQ(row.GetRot().GetNameLabel().GetText(), "q");
    row.GetPos().GetComponent(2).Decrease(nullptr);
    EXPECT_FLOAT_EQ(pq.p.z, -0.1f);
    row.GetRot().GetComponent(1).Increase(nullptr);
    // x and z are still 0, so y and w alone must make up the unit length after y was raised by
    // 0.1.
    EXPECT_NEAR(pq.q.y * pq.q.y + pq.q.w * pq.q.w, 1.f, 1e-6f);
    // A position component and a rotation component were pressed, two levels down, and both arrive
    // under the outer row's index 9.
    EXPECT_EQ(changes.mIndices, (std::vector<unsigned>{9, 9}));
    EXPECT_EQ(Text(row), "[p,q]");
}

TEST(TweakRows, FlagMaskBitsReadWhiteWhenSetAndFlipOnClick)
{
    TFlagMask m;
    // 5 is binary 101: bit 0 (A) and bit 2 (C) are set and bit 1 (B) is clear, hence white, black,
    // white below.
    m.mMask = 5;
    for (const char* n : {"A", "B", "C"}) (void)m.mNames.push_back(Name(n));
    CTweakVarCtrl_TFlagMask row("m", 3, &m);
    TChanges changes;
    row.SetDelegate(changes.Delegate());
    EXPECT_EQ(Text(row), "5");
    ASSERT_EQ(row.GetBitCount(), 3u);
    const Vec4 looks[] = {kWhite, kBlack, kWhite};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(row.GetBit(i).GetButton().GetTextColor(), looks[i]) << i;
        EXPECT_STRCASEEQ(row.GetBit(i).GetButton().GetText(), m.mNames[i].c_str());
    }
    row.GetBit(1).Toggle(nullptr);
    // Flipping bit 1 adds 2, so 5 becomes 7; the neighbouring bits must not change.
    EXPECT_EQ(m.mMask, 7u);
    EXPECT_EQ(changes.mIndices, std::vector<unsigned>{3});
    (void)row.GetBit(1).Update(0.0);
    // The colour follows the mask at the bit's own update, which is why the line before is needed.
    EXPECT_EQ(row.GetBit(1).GetButton().GetTextColor(), kWhite);
    // Shows what the 5 above could not: the mask is written in hexadecimal with small letters.
    m.mMask = 0xABCDEF12u;
    EXPECT_EQ(Text(row), "abcdef12");

    // Names past the 32 bits a mask has name nothing.
    TFlagMask wide;
    for (int i = 0; i < 40; ++i) (void)wide.mNames.push_back(Name(("bit" + std::to_string(i)).c_str()));
    CTweakVarCtrl_TFlagMask many("w", 0, &wide);
    EXPECT_EQ(many.GetBitCount(), 32u);
    // The highest bit of 32, worth 2147483648, which fits an unsigned mask.
    many.GetBit(31).Toggle(nullptr);
    EXPECT_EQ(wide.mMask, 0x80000000u);
}

TEST(TweakRows, EnumerationChoosesClosesAndNamesOnlyEntriesThatExist)
{
    TEnumerated e;
    // Pairs of a value and a name: 0, 10 and 20. Values differ from positions so that the test can
    // tell them apart.
    for (unsigned i = 0; i < 3; ++i)
        (void)e.mList.push_back(
            qor::dtl::pair<std::uint32_t, Name>(10 * i, Name(("Entry" + std::to_string(i)).c_str())));
    CTweakVarCtrl_TEnumerated row("e", 6, &e);
    TChanges changes;
    row.SetDelegate(changes.Delegate());
    EXPECT_EQ(Text(row), ""); // a default record's index names nothing
    ASSERT_EQ(row.GetChoiceCount(), 3u);

    row.Tweak(nullptr);
    ASSERT_TRUE(row.IsOpen());
    // Uses the choice's own user data, as Select takes that and not the choice itself.
    row.Select(row.GetChoice(2).GetUserData());
    // The record holds the position in the list, 2, and not the paired value 20.
    EXPECT_EQ(e.mIndex, 2u);
    EXPECT_EQ(changes.mIndices, std::vector<unsigned>{6});
    EXPECT_FALSE(row.IsOpen());
    EXPECT_STRCASEEQ(Text(row).c_str(), "Entry2");

    // The first position past the three entries, a very large one and the marker for none. Each
    // has to give an empty text without reading past the list.
    for (std::uint32_t index : {3u, 0x7FFFFFFFu, TEnumerated::kNone}) {
        e.mIndex = index;
        EXPECT_EQ(Text(row), "") << index;
    }
    // A long name is cut to the 63 characters a value text holds.
    const std::string longName(80, 'n');
    e.mList[1].second = Name(longName.c_str());
    e.mIndex = 1;
    EXPECT_EQ(Text(row), longName.substr(0, 63));
}

// ---- the panel ----

// The owner's delegate: how often it ran and which entries it found
// modified each time.
struct TOwner {
    int mCalls = 0;
    std::vector<std::vector<unsigned>> mModified;
    std::function<void(CPropTable&)> mStep;
    // Notes the flagged entries first and then runs the step, so what the step does to the table
    // is not part of the same call's record.
    bool Update(CPropTable& t)
    {
        ++mCalls;
        std::vector<unsigned> m;
        for (unsigned i = 0; i < t.GetSize(); ++i)
            if (t.GetFlags(i) != 0) m.push_back(i);
        // Pushed even when empty, which keeps one record per call: a call that found nothing shows
        // up as {}.
        mModified.push_back(m);
        if (mStep) mStep(t);
        return false;
    }
};

// Fixture for one tweak panel over one table: fill mTable, call Build, then use Frame for each
// update and drawing. The owner records what it is told at each update.
class TweakPanelTest : public DeskTest {
protected:
    TweakPanelTest() : mOwnsRegistry(qor::CPropHolder::StartGlobal()) {}
    ~TweakPanelTest() override
    {
        // The panel is deleted while mOwner, whose address its delegate holds, is still alive, and
        // before the registry that tables need is ended.
        qor::vyn::mem::Delete(mPanel);
        qor::vyn::mem::Delete(mTable);
        if (mOwnsRegistry) qor::CPropHolder::EndGlobal();
    }

    CTweakPropTableCtrl& Build()
    {
        mPanel = qor::vyn::mem::New<CTweakPropTableCtrl>(mTable, qor::dtl::bind_method<&TOwner::Update>(&mOwner), true);
        // The panel owns the table from here, so tests reach it through GetPropTable and the
        // destructor must not delete it again.
        mTable = nullptr;
        return *mPanel;
    }
    void Frame()
    {
        (void)mPanel->Update(0.016);
        // Cleared after the update and before drawing, so the texts found later belong to this
        // frame.
        mDraw.Reset();
        (void)mPanel->Draw(&mDraw);
    }
    // Counts from 0 and checks the type by cast, so that each use tests the order of the rows as
    // well.
    template <class T> T& Child(ICtrl* parent, int n)
    {
        ICtrl* c = parent->GetFirstChild();
        while (n-- > 0 && c) c = c->GetNextSibling();
        T* t = dynamic_cast<T*>(c);
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // Direct children only; rows inside a group count for that group's body.
    static int Count(ICtrl* parent)
    {
        int n = 0;
        for (ICtrl* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
        return n;
    }

    // Declared before mTable on purpose: initialisation follows this order, and the registry has
    // to run before the table is made.
    bool mOwnsRegistry;
    CPropTable* mTable = qor::vyn::mem::New<CPropTable>();
    TOwner mOwner;
    CTweakPropTableCtrl* mPanel = nullptr;
};

TEST_F(TweakPanelTest, EveryShownTypeGetsItsRowInTableOrder)
{
    int pointed = 4;
    // Range and step differ from those of a plain float, so the checks on its row cannot pass with
    // defaults.
    GNumberInRange<float> ranged;
    ranged.mValue = 0.5f;
    ranged.mMin = 0.f;
    ranged.mMax = 2.f;
    ranged.mStep = 0.25f;
    (void)mTable->Add(Name("i"), 1);
    (void)mTable->Add(Name("u"), 2u);
    (void)mTable->Add(Name("text"), Name("no row"));
    (void)mTable->Add(Name("f"), 3.f);
    (void)mTable->Add(Name("d"), 4.0);
    (void)mTable->Add(Name("ri"), GNumberInRange<int>{});
    (void)mTable->Add(Name("ru"), GNumberInRange<unsigned>{});
    (void)mTable->Add(Name("rf"), ranged);
    (void)mTable->Add(Name("rd"), GNumberInRange<double>{});
    (void)mTable->Add(Name("b"), true);
    (void)mTable->Add(Name("e"), TEnumerated{});
    (void)mTable->Add(Name("m"), TFlagMask{});
    (void)mTable->Add(Name("v"), Vec3{});
    (void)mTable->Add(Name("q"), Quat{0.f, 0.f, 0.f, 1.f});
    (void)mTable->Add(Name("pq"), qor::GPosQuat<float>{});
    (void)mTable->AddPointer(Name("p"), &pointed);
    CTweakPropTableCtrl& panel = Build();

    // "text" is missing, as an entry holding a name gets no row. From there on a row's number is
    // one less than its index in the table.
    const char* names[] = {"i", "u", "f", "d", "ri", "ru", "rf", "rd", "b", "e", "m", "v", "q", "pq", "p"};
    ASSERT_EQ(Count(&panel), 15);
    for (int k = 0; k < 15; ++k)
        EXPECT_STRCASEEQ(Child<CTweakVarCtrl_Simple>(&panel, k).GetNameLabel().GetText(), names[k]) << k;
    EXPECT_NE(dynamic_cast<CTweakVarCtrl_int32*>(&Child<CTweakVarCtrl_Simple>(&panel, 0)), nullptr);
    // Row 5 is "ru": a number with a range gets the same kind of row as a plain one.
    EXPECT_NE(dynamic_cast<CTweakVarCtrl_uint32*>(&Child<CTweakVarCtrl_Simple>(&panel, 5)), nullptr);
    EXPECT_NE(dynamic_cast<CTweakVarCtrl_TPosQuatf*>(&Child<CTweakVarCtrl_Simple>(&panel, 13)), nullptr);

    // Plain numbers take the full range; a record's range and step are
    // copied when the row is built.
    auto& i = Child<CTweakVarCtrl_int32>(&panel, 0);
    // The bound is -2147483647, as in the number cases, and not the smallest int.
    EXPECT_EQ(i.GetMin(), -2147483647);
    EXPECT_EQ(Child<CTweakVarCtrl_float>(&panel, 2).GetStep(), 0.1f);
    EXPECT_EQ(Child<CTweakVarCtrl_double>(&panel, 3).GetStep(), 0.001);
    auto& rf = Child<CTweakVarCtrl_float>(&panel, 6);
    EXPECT_EQ(rf.GetMax(), 2.f);
    EXPECT_EQ(rf.GetStep(), 0.25f);
    // Entry 7 of the table is row 6 here because of the skipped "text". The row keeps the maximum
    // of 2 it read when it was built.
    mPanel->GetPropTable()->GetValueAs<GNumberInRange<float>>(7)->mMax = 100.f;
    EXPECT_EQ(rf.GetMax(), 2.f);

    // The pointer entry's row edits the variable.
    Child<CTweakVarCtrl_int32>(&panel, 14).Increase(nullptr);
    // 4 + 1 = 5, written to the variable itself and not to a copy in the table.
    EXPECT_EQ(pointed, 5);
    Frame();
    EXPECT_NE(mDraw.FindText("    5"), nullptr);
}

TEST_F(TweakPanelTest, ChangesReachTheOwnerOnceAndAreCleared)
{
    (void)mTable->Add(Name("n"), 5);
    (void)mTable->Add(Name("r"), GNumberInRange<int>{9, 0, 10, 2});
    CTweakPropTableCtrl& panel = Build();
    CPropTable& table = *panel.GetPropTable();
    // Binding rows to their entries must not look like an edit, or the owner would be told of
    // changes nobody made.
    EXPECT_FALSE(table.IsAnyModified()) << "building marks nothing";

    // The owner's first call, which finds nothing modified; the buttons also get their positions
    // here.
    Frame();
    auto& n = Child<CTweakVarCtrl_int32>(&panel, 0);
    EXPECT_STREQ(n.GetValueLabel().GetText(), "    5");
    const Vec2 plus = n.GetIncrease().GetPosAbs();
    Click(panel, static_cast<int>(plus.x) + 1, static_cast<int>(plus.y) + 1);
    EXPECT_EQ(*table.GetValueAs<int>(0), 6);
    // The press marks its entry at once; the owner hears of it at the next update.
    EXPECT_EQ(table.GetFlags(0), 1u);
    auto& r = Child<CTweakVarCtrl_int32>(&panel, 1);
    // 9 + 2 is held at 10, and the second press leaves it there. Both mark entry 1, which still
    // appears once in the owner's list.
    r.Increase(nullptr);
    r.Increase(nullptr);
    EXPECT_EQ(table.GetValueAs<GNumberInRange<int>>(1)->mValue, 10);

    // The owner sees entries 0 and 1 in this update and the flags are cleared after its call, so
    // the next frame finds none.
    Frame();
    Frame();
    EXPECT_EQ(mOwner.mCalls, 3) << "the owner runs at every update";
    EXPECT_EQ(mOwner.mModified, (std::vector<std::vector<unsigned>>{{}, {0, 1}, {}}));
    EXPECT_FALSE(table.IsAnyModified());
    EXPECT_NE(mDraw.FindText("    6"), nullptr);
    EXPECT_NE(mDraw.FindText("   10"), nullptr);

    // An index past the table marks nothing.
    panel.NotifySubVarChange(99);
    EXPECT_FALSE(table.IsAnyModified());
}

TEST_F(TweakPanelTest, TagsMakeNestedRollingGroupsAndSeparators)
{
    (void)mTable->Add(Name("stray"), Tag(TSequenceTag::eEnd)); // closes nothing
    (void)mTable->Add(Name("open"), Tag(TSequenceTag::eBegin, "A"));
    (void)mTable->Add(Name("f"), 1.f);
    (void)mTable->Add(Name("line"), Tag(TSequenceTag::eSeparator, "SepLine"));
    (void)mTable->Add(Name("inner"), Tag(TSequenceTag::eBegin, "B"));
    (void)mTable->Add(Name("i"), 2);
    (void)mTable->Add(Name("odd"), Tag(0, "X"));
    (void)mTable->Add(Name("odd"), Tag(4, "Y"));
    (void)mTable->Add(Name("close"), Tag(TSequenceTag::eEnd));
    (void)mTable->Add(Name("close"), Tag(TSequenceTag::eEnd));
    (void)mTable->Add(Name("b"), false);
    // The expected tree is A and b at the top, with f, SepLine and B in A, and i in B. Kinds 0 and
    // 4 lie inside B and must leave it with a single row.
    CTweakPropTableCtrl& panel = Build();

    ASSERT_EQ(Count(&panel), 2);
    auto& a = Child<CTweakVarGroupCtrl>(&panel, 0);
    auto& b = Child<CTweakVarCtrl_bool>(&panel, 1);
    EXPECT_STRCASEEQ(b.GetNameLabel().GetText(), "b");
    EXPECT_STRCASEEQ(a.GetHeader().GetText(), "A");
    ASSERT_EQ(Count(&a.GetBody()), 3);
    EXPECT_STRCASEEQ(Child<CStaticTextCtrl>(&a.GetBody(), 1).GetText(), "SepLine");
    auto& inner = Child<CTweakVarGroupCtrl>(&a.GetBody(), 2);
    ASSERT_EQ(Count(&inner.GetBody()), 1) << "unknown tag kinds make nothing";

    // Rolled up: the header alone, black on white.
    Frame();
    EXPECT_TRUE(a.IsRolled());
    EXPECT_EQ(a.GetHeader().GetColor(), kWhite);
    EXPECT_EQ(a.GetHeader().GetTextColor(), kBlack);
    EXPECT_EQ(mDraw.FindText("SepLine"), nullptr);

    // Both have to be opened: B is rolled up by itself, so opening A would show its header but not
    // the row i.
    a.ToggleRoll(nullptr);
    inner.ToggleRoll(nullptr);
    Frame();
    EXPECT_EQ(a.GetHeader().GetColor(), kBlack);
    EXPECT_EQ(a.GetHeader().GetTextColor(), kWhite);
    EXPECT_NE(mDraw.FindText("SepLine"), nullptr);
    // Measured from A's left edge: its rows are 20 further in, and those of B another 20.
    const float left = a.GetPosAbs().x;
    EXPECT_EQ(Child<CTweakVarCtrl_float>(&a.GetBody(), 0).GetPosAbs().x - left, 20.f);
    EXPECT_EQ(Child<CTweakVarCtrl_int32>(&inner.GetBody(), 0).GetPosAbs().x - left, 40.f);
    // Open bodies take up room, so the row after the group moves below them.
    EXPECT_GT(b.GetPosAbs().y, inner.GetPosAbs().y);

    // A second call rolls the group up again and its header returns to the first look.
    a.ToggleRoll(nullptr);
    Frame();
    EXPECT_EQ(mDraw.FindText("SepLine"), nullptr);
    EXPECT_EQ(a.GetHeader().GetTextColor(), kBlack);
}

TEST_F(TweakPanelTest, RowsFollowTheTableWhenItsStorageMoves)
{
    (void)mTable->Add(Name("n"), 1);
    (void)mTable->Add(Name("v"), Vec3{1.f, 2.f, 3.f});
    // One named flag, so the mask row has a bit 0 to press.
    TFlagMask m;
    (void)m.mNames.push_back(Name("A"));
    (void)mTable->Add(Name("m"), m);
    CTweakPropTableCtrl& panel = Build();
    CPropTable& table = *panel.GetPropTable();
    // Kept as an address to compare with after the growth, not to read from.
    const void* before = table.GetValueAs<int>(0);
    // The owner grows the table at its first update: the storage moves.
    mOwner.mStep = [](CPropTable& t) {
        // 64 more entries, each with its own name, so that the table has to reallocate its values.
        for (int k = 0; k < 64; ++k) (void)t.Add(Name(("x" + std::to_string(k)).c_str()), 0.0);
    };
    Frame();
    // Taken away so that the later Frame, on the emptied table, does not add the entries again.
    mOwner.mStep = nullptr;
    // Makes sure the values did move; otherwise the presses below would also work with stale
    // addresses.
    ASSERT_NE(static_cast<const void*>(table.GetValueAs<int>(0)), before);

    // No rebuild in between: a simple row, a component and a flag bit, the last two nested in
    // their rows, must all write to the new storage. 1 becomes 2, x goes from 1 to 0.9, and bit 0
    // makes the mask 1.
    Child<CTweakVarCtrl_int32>(&panel, 0).Increase(nullptr);
    auto& v = Child<CTweakVarCtrl_TVec3f>(&panel, 1);
    v.GetComponent(0).Decrease(nullptr);
    Child<CTweakVarCtrl_TFlagMask>(&panel, 2).GetBit(0).Toggle(nullptr);
    EXPECT_EQ(*table.GetValueAs<int>(0), 2);
    EXPECT_FLOAT_EQ(table.GetValueAs<Vec3>(1)->x, 0.9f);
    EXPECT_EQ(table.GetValueAs<TFlagMask>(2)->mMask, 1u);

    // An entry that no longer holds the row's type: "invalid", no change.
    table.Remove(0, table.GetSize());
    Frame();
    EXPECT_STREQ(Child<CTweakVarCtrl_int32>(&panel, 0).GetValueLabel().GetText(), "invalid");
    Child<CTweakVarCtrl_int32>(&panel, 0).Increase(nullptr);
    // The loss has to reach the nested components too, which hold addresses inside the vector.
    v.GetComponent(0).Increase(nullptr);
    EXPECT_STREQ(v.GetValueLabel().GetText(), "invalid");
}

TEST_F(TweakPanelTest, TheDesktopMakesPanelWindows)
{
    qor::vynDebugDesktop desk = qor::vynGetDebugDesktop();
    ASSERT_TRUE(desk.IsOk());
    // Gives round numbers for the place of the window: 400 / 2 = 200 and 300 / 5 = 60.
    desk.SetRectangle(Vec2(0, 0), Vec2(400, 300));
    (void)mTable->Add(Name("n"), 1);
    qor::vynDebugWidget::TParams params;
    // Keeps the address for the check on the handle; the member is cleared because the window
    // takes the table over.
    CPropTable* table = mTable;
    mTable = nullptr;
    qor::vynDebugWidgetTweakPanel panel =
        desk.CreateTweakPanel(Name("Tunables"), params, table, qor::dtl::bind_method<&TOwner::Update>(&mOwner), true);
    ASSERT_TRUE(panel.IsOk());
    EXPECT_EQ(panel.GetPropTable(), table);
    EXPECT_EQ(panel.Get()->GetPosAbs(), (Vec2{200.f, 60.f})); // half across, a fifth down
    desk.Update(0.016);
    // One update of the desktop reaches the panel and calls its owner once.
    EXPECT_EQ(mOwner.mCalls, 1);
    desk.Render();
    EXPECT_NE(mDraw.FindText("    1"), nullptr);
    // An empty handle gives null for its table.
    EXPECT_EQ(qor::vynDebugWidgetTweakPanel().GetPropTable(), nullptr);

    // No desktop: an empty handle, and the owned table is let go.
    qor::vynDebugDesktop none;
    auto* lost = qor::vyn::mem::New<CPropTable>();
    EXPECT_FALSE(none.CreateTweakPanel(Name("Tunables"), params, lost, {}, true).IsOk());
    (void)desk.Destroy();
}

} // namespace
} // namespace qortest::tweak
