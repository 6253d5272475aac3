// Walks over editable cells: the order of the callbacks in both walks, and
// where a false answer stops them.
#include <vector>

#include "edit_fixture.h"

namespace edittest {
namespace {

using WalkTest = EditTest;

// Records every callback as "Name(label)". A cell's label is its id text,
// string text or unsigned value; containers are labelled by the test.
class CRecorder : public EditResRef::IEnumerate {
public:
    std::vector<std::string> mLog;
    std::string mStopAt;  // the entry at which to answer false
    bool mRefOpen = true; // OnRefOpen's answer

    bool OnOpen(const EditResRef& c) override { return Log("Open", c); }
    bool OnDictOpen(const EditResRef& c) override { return Log("DictOpen", c); }
    bool OnDictClose(const EditResRef& c) override { return Log("DictClose", c); }
    bool OnArrayOpen(const EditResRef& c) override { return Log("ArrayOpen", c); }
    bool OnArrayClose(const EditResRef& c) override { return Log("ArrayClose", c); }
    // The entry is logged before mRefOpen is looked at, so a declined reference still leaves
    // "RefOpen(...)" in the log.
    bool OnRefOpen(const EditResRef& c) override { return Log("RefOpen", c) && mRefOpen; }
    bool OnRefClose(const EditResRef& c) override { return Log("RefClose", c); }
    bool OnKey(const EditResRef& c) override { return Log("Key", c); }
    bool OnVal(const EditResRef& c) override { return Log("Val", c); }
    bool OnFnOpen(const EditResRef& c) override { return Log("FnOpen", c); }
    bool OnFnClose(const EditResRef& c) override { return Log("FnClose", c); }
    // Takes no part in mStopAt: the closing entry is logged and answered with true, whatever entry
    // the test chose to stop at.
    bool OnClose() override
    {
        mLog.push_back("Close");
        return true;
    }

    // Pairs of cell offset and label. Only offsets are compared, so the labels must come from the
    // same EditRes as the walked cells.
    std::vector<std::pair<std::uint32_t, std::string>> mLabels;

private:
    // Builds the entry, appends it, then answers false if it equals mStopAt. The entry that stops
    // a walk is therefore the last one in the log. With mStopAt left empty no entry can match,
    // because each holds at least a name and brackets.
    bool Log(const char* what, const EditResRef& c)
    {
        std::string label = c.AsChar("");
        // Unsigned cells give no text, so their number is used instead: the cell made from 7u is
        // logged as "7".
        if (label.empty() && c.GetCell() && c.GetCell()->mType == TEditCell::kTypeUnsigned)
            label = std::to_string(c.AsUnsigned(0));
        // A label set by the test replaces whatever the cell itself gave. If an offset is listed
        // twice, the later label wins.
        for (auto& [offset, name] : mLabels)
            if (offset == c.mOffset) label = name;
        mLog.push_back(std::string(what) + "(" + label + ")");
        return mLog.back() != mStopAt;
    }
};

using Log = std::vector<std::string>;

class WalkTree : public WalkTest {
protected:
    // {a: {b: 1}}
    void SetUp() override
    {
        WalkTest::SetUp();
        root = res.GetRoot();
        inner = root.AddPair(HStr("a"), Dict()).mVal;
        ASSERT_TRUE(inner.AddPair(HStr("b"), 1u));
        // Offsets are known only once the cells exist, so the labels are set after the tree is
        // built.
        rec.mLabels = {{root.mOffset, "root"}, {inner.mOffset, "{b}"}};
    }
    EditRes res;
    EditResRef root, inner;
    CRecorder rec;
};

// The inner dictionary shows up twice: first as the value of "a" through Val({b}), then as a
// container through DictOpen({b}).
TEST_F(WalkTree, ParentFirstAnnouncesChildrenBeforeDescending)
{
    ASSERT_TRUE(root.Enumerate(rec, false));
    EXPECT_EQ(rec.mLog, (Log{"Open(root)", "DictOpen(root)", "Key(a)", "Val({b})", "DictOpen({b})", "Key(b)", "Val(1)",
                             "DictClose({b})", "DictClose(root)", "Close"}));
}

// Here a container gets no Val entry of its own. DictOpen({b}) follows Key(a) directly, and only
// the scalar 1 is reported through Val.
TEST_F(WalkTree, ChildFirstWalksEachValueAfterItsKey)
{
    ASSERT_TRUE(root.Enumerate(rec, true));
    EXPECT_EQ(rec.mLog, (Log{"Open(root)", "DictOpen(root)", "Key(a)", "DictOpen({b})", "Key(b)", "Val(1)",
                             "DictClose({b})", "DictClose(root)", "Close"}));
}

// After the false answer no further callback arrives, not even DictClose for the two open
// dictionaries or the final Close.
TEST_F(WalkTree, FalseStopsAtOnce)
{
    rec.mStopAt = "Key(b)";
    EXPECT_FALSE(root.Enumerate(rec, true));
    EXPECT_EQ(rec.mLog, (Log{"Open(root)", "DictOpen(root)", "Key(a)", "DictOpen({b})", "Key(b)"}));
}

// The two walks differ on a starting cell without children: parent first reports only Open and
// Close, child first also passes the leaf to OnVal.
TEST_F(WalkTest, WalkFromALeaf)
{
    EditRes res;
    EditResRef leaf = res.Create(7u);
    CRecorder parentFirst, childFirst;
    ASSERT_TRUE(leaf.Enumerate(parentFirst, false));
    ASSERT_TRUE(leaf.Enumerate(childFirst, true));
    EXPECT_EQ(parentFirst.mLog, (Log{"Open(7)", "Close"}));
    EXPECT_EQ(childFirst.mLog, (Log{"Open(7)", "Val(7)", "Close"}));
}

TEST_F(WalkTest, ArraysFunctionsBinaryArraysAndReferences)
{
    // [ "s", (f 2), <binary>, <ref to "s"> ]
    EditRes res{Array()};
    EditResRef root = res.GetRoot();
    EditResRef text = root.Add(StrData("s")).mRef;
    EditResRef fn = root.Add(FnHnd("f")).mRef;
    ASSERT_TRUE(fn.Add(2u));
    EditResRef bin = root.Add(BinArray{"xy", 1, 2}).mRef;
    EditResRef ref = res.CreateRef(text);
    ASSERT_TRUE(root.Add(ref));
    // The first child of the reference cell is its path, an array. It needs a handle only so that
    // its offset can be labelled.
    EditResRef path = EditResRef(&res, Cell(ref).At(0));

    // Declining a reference is no stop: the path entries drop out, but RefClose still follows and
    // Enumerate still answers true.
    for (bool refOpen : {true, false}) {
        CRecorder pf, cf;
        for (CRecorder* r : {&pf, &cf}) {
            r->mRefOpen = refOpen;
            r->mLabels = {{root.mOffset, "root"},
                          {fn.mOffset, "fn"},
                          {bin.mOffset, "bin"},
                          {ref.mOffset, "ref"},
                          {path.mOffset, "path"}};
        }
        ASSERT_TRUE(root.Enumerate(pf, false));
        ASSERT_TRUE(root.Enumerate(cf, true));
        // The path of a reference is walked without OnVal of the path itself.
        Log pfPath = refOpen ? Log{"ArrayOpen(path)", "Val(0)", "ArrayClose(path)"} : Log{};
        Log cfPath = refOpen ? Log{"ArrayOpen(path)", "Val(0)", "ArrayClose(path)"} : Log{};
        // All four elements are announced through Val before the first container is entered. The
        // binary array opens and closes with nothing between, although it was made with the
        // numbers 1 and 2.
        Log expectPf = {"Open(root)",  "ArrayOpen(root)", "Val(s)",          "Val(fn)",
                        "Val(bin)",    "Val(ref)",        "FnOpen(fn)",      "Val(2)",
                        "FnClose(fn)", "ArrayOpen(bin)",  "ArrayClose(bin)", "RefOpen(ref)"};
        expectPf.insert(expectPf.end(), pfPath.begin(), pfPath.end());
        expectPf.insert(expectPf.end(), {"RefClose(ref)", "ArrayClose(root)", "Close"});
        // Only "s" gets a Val among the root's elements; the function, the binary array and the
        // reference are entered in their place in the array.
        Log expectCf = {"Open(root)",  "ArrayOpen(root)", "Val(s)",          "FnOpen(fn)",  "Val(2)",
                        "FnClose(fn)", "ArrayOpen(bin)",  "ArrayClose(bin)", "RefOpen(ref)"};
        expectCf.insert(expectCf.end(), cfPath.begin(), cfPath.end());
        expectCf.insert(expectCf.end(), {"RefClose(ref)", "ArrayClose(root)", "Close"});
        EXPECT_EQ(pf.mLog, expectPf);
        EXPECT_EQ(cf.mLog, expectCf);
    }
}

} // namespace
} // namespace edittest
