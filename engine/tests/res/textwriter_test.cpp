// Command output as typed lines: formatting and cutting, the reuse of slots
// after Reset and Clear, the resource form ("Lines" of "Type" and "Text"),
// and reading that form back, also from documents that do not hold what a
// writer would write.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/writer/CTextWriter.h"

using namespace qor;
using qor::res::CResLock;
using qor::res::EditRes;
using qor::res::EditResRef;
using qor::res::StrData;
using qor::vyn::CTextWriter;
using restest::CTestRes;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Line = std::pair<std::string, std::string>; // kind name, text
using ELineType = CTextWriter::TLineInfo::ELineType;

class CommandOutput : public ::testing::Test {
protected:
    // Names such as "Lines" are made through this manager, so it has to run before a test body
    // does. A failed assertion here makes the test framework skip the body.
    void SetUp() override { ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init()); }

    // The current lines of a writer.
    static std::vector<Line> Lines(const CTextWriter& w)
    {
        std::vector<Line> out;
        for (int i = 0; i < w.GetLineCount(); ++i) {
            const auto& slot = w.GetLine(i);
            // A slot can be without a buffer, and a string cannot be built from a null pointer, so
            // such a slot is shown as an empty text.
            out.emplace_back(CTextWriter::TLineInfo::ELineTypeToStr(slot.mType), slot.mText ? slot.mText : "");
        }
        return out;
    }

    // The lines a saved resource holds, read through locks.
    static std::vector<Line> Stored(const qor::res::CRes& res)
    {
        std::vector<Line> out;
        const CResLock lines = CResLock(&res)(HStr("Lines"));
        for (std::uint32_t i = 0; i < lines.GetCount(); ++i) {
            const CResLock line = lines.ArrayVal(i);
            // The "?" fallback marks an entry that is missing or not a string, and so keeps it
            // apart from a stored empty text.
            out.emplace_back(line(HStr("Type")).AsChar("?"), line(HStr("Text")).AsChar("?"));
        }
        return out;
    }

    // Goes through a fresh resource, so the result holds nothing but what this one Save wrote. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    static std::vector<Line> SaveAndRead(const CTextWriter& w)
    {
        CTestRes res;
        EXPECT_TRUE(w.Save(&res));
        return Stored(res);
    }
};

TEST_F(CommandOutput, KindNamesAndTheirLookup)
{
    using T = CTextWriter::TLineInfo;
    EXPECT_STREQ(T::ELineTypeToStr(T::eNormal), "Normal");
    EXPECT_STREQ(T::ELineTypeToStr(T::eTittle), "Tittle");
    EXPECT_STREQ(T::ELineTypeToStr(T::eError), "Error");
    // Values past either end of the enumeration must give a name as well, not an index outside a
    // table.
    EXPECT_STREQ(T::ELineTypeToStr(static_cast<ELineType>(7)), "None");
    EXPECT_STREQ(T::ELineTypeToStr(static_cast<ELineType>(-1)), "None");

    // The lookup is exact: "normal" fails on case and "Title" on spelling, since the stored name
    // is "Tittle". Unknown names, a null pointer and "None" itself all give eNone, so a caller
    // cannot tell them apart by the result.
    const std::pair<const char*, ELineType> cases[] = {
        {"Normal", T::eNormal}, {"Tittle", T::eTittle}, {"Error", T::eError}, {"None", T::eNone},
        {"Title", T::eNone},    {"normal", T::eNone},   {"", T::eNone},       {nullptr, T::eNone},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(T::StrToELineType(text), kind) << (text ? text : "(null)");
}

TEST_F(CommandOutput, WritesFormattedLinesOfEachKindAndSkipsEmptyOnes)
{
    CTextWriter w;
    ASSERT_TRUE(w.Init());
    w.WriteTitle("A");
    w.WriteNormal("%s", "");
    w.WriteNormal("B%d", 2);
    w.WriteError("%s-%u", "C", 3u);
    EXPECT_EQ(Lines(w), (std::vector<Line>{{"Tittle", "A"}, {"Normal", "B2"}, {"Error", "C-3"}}));
}

TEST_F(CommandOutput, ALongResultIsCutToTheLongestLine)
{
    const std::string big(5000, 'x');
    CTextWriter w;
    EXPECT_TRUE(w.Init());
    w.WriteNormal("%s", big.c_str());
    ASSERT_EQ(w.GetLineCount(), 1);
    EXPECT_EQ(std::string(w.GetLine(0).mText), big.substr(0, CTextWriter::kMaxLineLength));
    // The capacity counts the terminator, hence one more than the longest text.
    EXPECT_EQ(w.GetLine(0).mCapacity, CTextWriter::kMaxLineLength + 1);
}

TEST_F(CommandOutput, SlotsAndTheirBuffersAreReusedAndOnlyGrown)
{
    CTextWriter w;
    EXPECT_TRUE(w.Init());
    w.WriteNormal("a fairly long first line");
    w.WriteNormal("second");
    // The address is kept to show that the later write goes into the same buffer; comparing texts
    // could not tell reuse from a new allocation.
    const char* firstBuffer = w.GetLine(0).mText;
    const unsigned firstCapacity = w.GetLine(0).mCapacity;

    w.Reset();
    EXPECT_EQ(w.GetLineCount(), 0);
    // Reset sets the line count back to zero but keeps both slots, whose buffers the next writes
    // take over in order.
    EXPECT_EQ(w.GetSlotCount(), 2u);
    w.WriteError("short");
    EXPECT_EQ(w.GetLine(0).mText, firstBuffer) << "a shorter line keeps the slot's buffer";
    EXPECT_EQ(w.GetLine(0).mCapacity, firstCapacity);

    w.WriteNormal("a second line that is much longer than the one before it");
    // The second slot was sized for "second", 6 characters. The new text has 56, so the buffer
    // grows to 56 + 1 = 57, with no rounding up.
    EXPECT_EQ(w.GetLine(1).mCapacity, 57u) << "a longer line gets a buffer of its length and terminator";
    EXPECT_EQ(Lines(w), (std::vector<Line>{{"Error", "short"},
                                           {"Normal", "a second line that is much longer than the one before it"}}));
}

TEST_F(CommandOutput, SavedDocumentHoldsTheLinesInOrder)
{
    CTextWriter w;
    EXPECT_TRUE(w.Init());
    w.WriteTitle("A");
    w.WriteNormal("B");
    w.WriteError("C");
    EXPECT_EQ(SaveAndRead(w), (std::vector<Line>{{"Tittle", "A"}, {"Normal", "B"}, {"Error", "C"}}));
}

// The writer's keys are kept between calls; a restart of the name manager
// (an application started again in one process) drops every item, and the
// keys must come back with the new run instead of naming freed items.
TEST_F(CommandOutput, KeysSurviveARestartOfTheNameManager)
{
    CTextWriter w;
    EXPECT_TRUE(w.Init());
    w.WriteNormal("before");
    // This first save puts the writer's kept keys to use under the first run of the manager;
    // without it the restart below would have no old keys to catch.
    EXPECT_EQ(SaveAndRead(w), (std::vector<Line>{{"Normal", "before"}}));

    vyn::CHStrMgr::mHolder.End();
    ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
    w.Clear();
    w.WriteTitle("after");
    // Stored looks the lines up with names made after the restart, so they are found only if the
    // writer saved under keys of the new run.
    EXPECT_EQ(SaveAndRead(w), (std::vector<Line>{{"Tittle", "after"}}));
}

// Lines dropped by Reset or by Clear never come back in the output.
TEST_F(CommandOutput, ResetAndClearLeaveOnlyTheNewLines)
{
    // Three old lines against one new one: a save that ran over the slots instead of the line
    // count would bring back "old 2" and "old 3".
    for (const bool clear : {false, true}) {
        CTextWriter w;
        EXPECT_TRUE(w.Init());
        w.WriteNormal("old 1");
        w.WriteNormal("old 2");
        w.WriteNormal("old 3");
        if (clear)
            w.Clear();
        else
            w.Reset();
        w.WriteNormal("new");
        EXPECT_EQ(SaveAndRead(w), (std::vector<Line>{{"Normal", "new"}})) << (clear ? "Clear" : "Reset");
    }
}

TEST_F(CommandOutput, AnEmptyWriterSavesAnEmptyList)
{
    CTextWriter w;
    EXPECT_TRUE(w.Init());
    CTestRes res;
    ASSERT_TRUE(w.Save(&res));
    const CResLock lines = CResLock(&res)(HStr("Lines"));
    // The type is checked besides the count, so the key must hold a real, empty list and not
    // merely be absent.
    EXPECT_EQ(lines.GetType(), qor::res::eArray);
    EXPECT_EQ(lines.GetCount(), 0u);
}

TEST_F(CommandOutput, SaveAddsToAnExistingRootAndRefusesNull)
{
    CTextWriter w;
    EXPECT_TRUE(w.Init());
    w.WriteNormal("x");
    EditRes er;
    // The entry is there before Save runs, so finding it again after Binarize shows that the root
    // was added to and not replaced.
    ASSERT_TRUE(er.GetRoot().AddPair(HStr("Other"), 5u));
    ASSERT_TRUE(w.Save(&er));
    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));
    EXPECT_EQ(CResLock(&res)(HStr("Other")).AsUnsigned(0), 5u);
    EXPECT_EQ(Stored(res), (std::vector<Line>{{"Normal", "x"}}));

    // The casts pick the overload; a bare nullptr would fit both pointer types and not compile.
    EXPECT_FALSE(w.Save(static_cast<EditRes*>(nullptr)));
    EXPECT_FALSE(w.Save(static_cast<qor::res::CRes*>(nullptr)));
}

TEST_F(CommandOutput, SavedLinesLoadBackIntoAnotherWriter)
{
    CTextWriter w;
    EXPECT_TRUE(w.Init());
    w.WriteTitle("Commands");
    w.WriteNormal("%s = %d", "speed", 12);
    w.WriteError("unknown command '%s'", "foo");
    CTestRes res;
    ASSERT_TRUE(w.Save(&res));

    CTextWriter r;
    // Written before any Init, so the writer takes lines without being initialized, and Init has
    // something to discard.
    r.WriteNormal("left over");
    ASSERT_TRUE(r.Init(CResLock(&res))) << "Init starts from no lines";
    EXPECT_TRUE(r.IsInitialized());
    EXPECT_EQ(Lines(r), Lines(w));

    ASSERT_TRUE(r.Load(CResLock(&res))) << "Load appends";
    // Three lines from Init and the same three again from Load.
    EXPECT_EQ(r.GetLineCount(), 6);
}

// Documents from elsewhere: unknown kinds load as empty slots (and are left
// out of the next save), texts that are not strings load empty, and a list
// that is missing or of the wrong shape adds nothing.
TEST_F(CommandOutput, LoadTakesWhatADocumentHolds)
{
    EditRes er;
    EditResRef lines = er.GetRoot().AddPair(HStr("Lines"), qor::res::Array()).mVal;
    // The parameters are auto so that a line can be given a kind or text of the wrong cell type. A
    // failed ASSERT in here leaves only the lambda, not the test.
    auto addLine = [&](auto type, auto text) {
        EditResRef line = er.Create(qor::res::eDict);
        ASSERT_TRUE(line.AddPair(HStr("Type"), type));
        ASSERT_TRUE(line.AddPair(HStr("Text"), text));
        ASSERT_TRUE(lines.Add(line));
    };
    addLine(StrData("Title"), StrData("one t too few"));
    addLine(StrData("Error"), 42u);
    addLine(HStr("Normal"), StrData("kind as an id"));
    addLine(StrData("Normal"), StrData("kept"));
    ASSERT_TRUE(lines.Add(7u)); // not a dictionary: no text, no kind
    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));

    CTextWriter w;
    ASSERT_TRUE(w.Init(CResLock(&res)));
    EXPECT_EQ(
        Lines(w),
        (std::vector<Line>{
            {"None", "one t too few"}, {"Error", ""}, {"None", "kind as an id"}, {"Normal", "kept"}, {"None", ""}}));
    // Five slots were loaded but only two are saved, since the three of kind None are left out.
    // The Error line stays: an empty text alone does not drop a line from the save.
    EXPECT_EQ(SaveAndRead(w), (std::vector<Line>{{"Error", ""}, {"Normal", "kept"}}));

    // The label also selects the document's shape. "no list" matches neither test below, so that
    // root stays without the key.
    for (const char* other : {"no list", "list is a number", "list is a typed array"}) {
        EditRes doc;
        EditResRef root = doc.GetRoot();
        if (std::string(other) == "list is a number") ASSERT_TRUE(root.AddPair(HStr("Lines"), 3u));
        if (std::string(other) == "list is a typed array") {
            const unsigned words[] = {1, 2, 3};
            ASSERT_TRUE(root.AddPair(HStr("Lines"), qor::res::TypedArray<unsigned>(words, 3)));
        }
        CTestRes r;
        ASSERT_TRUE(doc.Binarize(r));
        CTextWriter lw;
        EXPECT_TRUE(lw.Init());
        // Load reports success even though it finds no usable list, so its result does not tell a
        // caller whether any lines came in.
        EXPECT_TRUE(lw.Load(CResLock(&r))) << other;
        EXPECT_EQ(lw.GetLineCount(), 0) << other;
    }
    CTextWriter empty;
    // A lock on no resource, given to a writer that was not initialized, counts as success as
    // well.
    EXPECT_TRUE(empty.Load(CResLock()));
    EXPECT_EQ(empty.GetLineCount(), 0);
}

TEST_F(CommandOutput, EndClearsTheFlagAndInitAgainKeepsSlots)
{
    CTextWriter w;
    EXPECT_FALSE(w.IsInitialized());
    EXPECT_TRUE(w.Init());
    w.WriteNormal("kept in its slot");
    w.End();
    EXPECT_FALSE(w.IsInitialized());
    EXPECT_TRUE(w.Init());
    EXPECT_EQ(w.GetLineCount(), 0);
    // The line count starts again at zero while the slot outlives both End and Init, so its buffer
    // can be used again.
    EXPECT_EQ(w.GetSlotCount(), 1u);
}

} // namespace
