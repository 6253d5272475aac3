// The direct document writer against the editable tree: the same calls must
// give the same resource (context, counts, nodes and areas) and the same
// saved bytes; what the direct path cannot write fails it without touching
// the target.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/PlainDocWriter.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "res/util_io.h"

using namespace qor;
using namespace qor::res;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Both writers fed by one script: the direct writer, and an editable tree in
// which every container is attached to its parent when it opens.
class CBoth {
public:
    // The tree's root is the bottom entry of the stack, so values given before anything is opened
    // land in the root dictionary, just as the writer takes them without an OpenDict.
    CBoth() { mOpen.push_back(mDoc.GetRoot()); }

    // The writer gets the key at once, but the tree adds a pair in one call, so here the key is
    // only kept until the next value, container or subtree uses it.
    void Key(const char* key)
    {
        mWriter.Key(HStr(key));
        mKey = key;
    }
    void Int(int v)
    {
        Put(v, [&] { mWriter.Int(v); });
    }
    void Unsigned(unsigned v)
    {
        Put(v, [&] { mWriter.Unsigned(v); });
    }
    void Float(float v)
    {
        Put(v, [&] { mWriter.Float(v); });
    }
    void Id(const char* id)
    {
        Put(HStr(id), [&] { mWriter.Id(HStr(id)); });
    }
    void Text(const std::string& text)
    {
        // The direct writer reads the characters at Finish.
        const std::string& t = mTexts.emplace_back(text);
        // The length goes along on both sides, so a text with a zero byte inside reaches both
        // writers with its full count instead of being measured by its terminator.
        Put(StrData(t.data(), static_cast<unsigned>(t.size())),
            [&] { mWriter.Text(t.data(), static_cast<std::uint32_t>(t.size())); });
    }
    void Null()
    {
        EditResRef cell = mDoc.Create(eNull);
        Attach([&](EditResRef& top) {
            return mKey.empty() ? top.Add(cell) : top.AddPair(HStr(mKey.c_str()), cell).mSuccess;
        });
        mWriter.Null();
    }
    void OpenDict()
    {
        Open(eDict, [&] { mWriter.OpenDict(); });
    }
    void OpenArray()
    {
        Open(eArray, [&] { mWriter.OpenArray(); });
    }
    // Each Close must match an earlier OpenDict or OpenArray. One too many would pop the root, and
    // the next Attach would then call back() on an empty vector.
    void Close()
    {
        mWriter.Close();
        mOpen.pop_back();
    }
    void Subtree(const CRes& res)
    {
        Attach([&](EditResRef& top) {
            return mKey.empty() ? top.Add(CResLock(&res)).mSuccess
                                : top.AddPair(HStr(mKey.c_str()), CResLock(&res)).mSuccess;
        });
        mWriter.Subtree(CResLock(&res));
    }

    CPlainDocWriter mWriter;
    EditRes mDoc;

private:
    // Feeds one value to both sides: the tree through Attach, then the writer through the
    // callback. The callback is needed because each type has its own method on the writer, while
    // the tree takes them through the same Add and AddPair calls.
    template <class V, class W> void Put(const V& value, W&& write)
    {
        Attach([&](EditResRef& top) {
            // An empty mKey means the value has no name and belongs to an array. A script
            // therefore can't use an empty string as a key here: it would be taken for an array
            // element.
            return mKey.empty() ? top.Add(value).mSuccess : top.AddPair(HStr(mKey.c_str()), value).mSuccess;
        });
        write();
    }
    // The cell is attached to its parent before it goes on the stack, so the parent is still on
    // top when Attach looks there. Later values are then added through the pushed reference to a
    // cell that is already in the tree.
    template <class W> void Open(EType type, W&& write)
    {
        EditResRef cell = mDoc.Create(type);
        Attach([&](EditResRef& top) {
            return mKey.empty() ? top.Add(cell) : top.AddPair(HStr(mKey.c_str()), cell).mSuccess;
        });
        mOpen.push_back(cell);
        write();
    }
    // A failed assertion returns from this function only. The test is marked as failed, but the
    // caller still passes the value to the writer, and mKey stays set.
    template <class A> void Attach(A&& attach)
    {
        ASSERT_TRUE(attach(mOpen.back()));
        mKey.clear();
    }

    // Containers still open, innermost last; the root stays at the front for as long as the script
    // is balanced.
    std::vector<EditResRef> mOpen;
    std::string mKey;
    // A deque, since emplace_back leaves references to its older elements valid. A growing vector
    // would move the strings, and the pointers the writer holds until Finish could dangle.
    std::deque<std::string> mTexts;
};

std::vector<unsigned char> Saved(const CRes& res)
{
    vyn::CDynamicMemOutputStream out(64);
    EXPECT_TRUE(SaveResToMemory(out, res));
    return std::vector<unsigned char>(out.mData, out.mData + out.mSize);
}

// A document through the editable tree alone, for subtrees.
CUnmanagedRes Built(const std::function<void(CBoth&)>& script)
{
    // The writer inside gets the same calls but is never finished, so a subtree built here doesn't
    // depend on the code under test.
    CBoth both;
    script(both);
    CUnmanagedRes out;
    EXPECT_TRUE(both.mDoc.Binarize(out));
    return out;
}

class PlainDocWriter : public ::testing::Test {
protected:
    // The tests make names through HStr, so the string manager is set up first. A fatal failure
    // here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init()); }
};

TEST_F(PlainDocWriter, GivesTheEditableTreesBytes)
{
    const std::string longText(5000, 'x');
    const CUnmanagedRes nested = Built([](CBoth& b) {
        b.Key("Category");
        b.Text("ZF_Time_1_Rookie");
        b.Key("Inner");
        b.OpenDict();
        b.Key("Deep");
        b.OpenArray();
        b.Int(-3);
        b.Id("Type"); // a name the wrapper also uses
        b.Null();
        b.Text("");
        b.Close();
        b.Key("Score");
        b.Float(1.5f);
        b.Close();
        b.Key("Tail");
        // Above 2147483647, the largest 32-bit signed value, so a path that treated it as signed
        // would show a difference.
        b.Unsigned(4000000000u);
    });
    const CUnmanagedRes empty = Built([](CBoth&) {});
    const struct {
        const char* name;
        std::function<void(CBoth&)> script;
    } cases[] = {
        {"no pairs", [](CBoth&) {}},
        {"numbers of each kind",
         [](CBoth& b) {
             b.Key("i");
             // Spelled as a subtraction because 2147483648 doesn't fit an int, so the lowest value
             // can't be written as a plain negated int literal.
             b.Int(-2147483647 - 1);
             b.Key("u");
             b.Unsigned(0xFFFFFFFFu);
             b.Key("f");
             b.Float(-0.25f);
             b.Key("z");
             b.Int(0);
         }},
        {"texts: empty, long, cut at a zero byte",
         [&](CBoth& b) {
             b.Key("empty");
             b.Text("");
             b.Key("long");
             b.Text(longText);
             b.Key("zero");
             // The count of 5 is needed: without it the string would end at the zero byte and hold
             // only "ab".
             b.Text(std::string("ab\0cd", 5));
         }},
        {"nested containers, empty ones and a name used twice",
         [](CBoth& b) {
             b.Key("a");
             b.OpenArray();
             b.OpenDict();
             b.Key("x");
             // The same name serves as a key in the root and as a value two levels down.
             b.Id("a");
             b.Close();
             b.OpenArray();
             b.Close();
             b.Text("t");
             b.Close();
             b.Key("b");
             b.OpenDict();
             b.Close();
             b.Key("c");
             b.OpenDict();
             b.Key("d");
             b.OpenDict();
             b.Key("e");
             b.Text("deep");
             b.Close();
             b.Close();
         }},
        {"a request wrapping nested parameters",
         [&](CBoth& b) {
             b.Key("Id");
             b.Int(41);
             b.Key("Type");
             b.Id("RequestLeaderboard");
             b.Key("Params");
             b.Subtree(nested);
         }},
        {"a request wrapping empty parameters",
         [&](CBoth& b) {
             b.Key("Id");
             b.Int(0);
             b.Key("Type");
             b.Id("RequestFriends");
             b.Key("Params");
             b.Subtree(empty);
         }},
        {"a subtree inside an array, after other values",
         [&](CBoth& b) {
             b.Key("list");
             b.OpenArray();
             b.Text("first");
             b.Subtree(nested);
             // The second copy brings only names that the document already holds from the first.
             b.Subtree(nested);
             b.Close();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBoth both;
        c.script(both);
        CUnmanagedRes edited, direct;
        ASSERT_TRUE(both.mDoc.Binarize(edited));
        ASSERT_TRUE(both.mWriter.Finish(direct));
        // Compares the resources in memory; the saved bytes are compared separately below, so a
        // difference in either shows up.
        EXPECT_TRUE(direct == edited);
        const std::vector<unsigned char> saved = Saved(edited);
        EXPECT_EQ(Saved(direct), saved);
        // Saved straight from the writer, after bytes already in the stream
        // (an odd count, so the block lands unaligned): those stay, and the
        // document and its digest follow them.
        vyn::CDynamicMemOutputStream out(16);
        ASSERT_EQ(out.Write("pre", 3), 3u);
        // Save runs on a writer that has already finished once, so Finish must leave it able to
        // produce the document again.
        ASSERT_TRUE(both.mWriter.Save(out));
        // Fatal on purpose: the checks below read from mData + 3 up to mSize and rely on the size
        // being right.
        ASSERT_EQ(out.mSize, 3 + saved.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.mData), 3), "pre");
        EXPECT_EQ(std::vector<unsigned char>(out.mData + 3, out.mData + out.mSize), saved);
    }
}

TEST_F(PlainDocWriter, AWriterMadeWhileAnotherIsAliveKeepsItsOwnNames)
{
    // The second writer takes lists of its own; each document holds only
    // its own names, and the first goes on where it was.
    auto one = [](CPlainDocWriter& w, const char* key, const char* text) {
        // Callers pass string literals, so the characters are still there when Finish reads them.
        w.Key(HStr(key));
        w.Text(text, static_cast<std::uint32_t>(std::strlen(text)));
    };
    CUnmanagedRes outer, inner, outerAlone, innerAlone;
    {
        CPlainDocWriter first;
        one(first, "Category", "board");
        {
            CPlainDocWriter second;
            one(second, "Range", "Range_1_100");
            ASSERT_TRUE(second.Finish(inner));
        }
        // By now the second writer has finished and been destroyed, and the first still has to add
        // a new name to those it took before.
        one(first, "TimeScope", "TimeScope_AllTime");
        ASSERT_TRUE(first.Finish(outer));
    }
    {
        // The expected bytes come from writers that each work with no other alive, given the same
        // pairs in the same order.
        CPlainDocWriter w;
        one(w, "Range", "Range_1_100");
        ASSERT_TRUE(w.Finish(innerAlone));
    }
    {
        CPlainDocWriter w;
        one(w, "Category", "board");
        one(w, "TimeScope", "TimeScope_AllTime");
        ASSERT_TRUE(w.Finish(outerAlone));
    }
    EXPECT_EQ(Saved(inner), Saved(innerAlone));
    EXPECT_EQ(Saved(outer), Saved(outerAlone));
}

TEST_F(PlainDocWriter, FailsWhatItCannotWriteAndKeepsTheTarget)
{
    // A subtree with a typed array is not plain.
    EditRes typed;
    ASSERT_TRUE(typed.GetRoot().AddPair(HStr("v"), HStr("w")).mSuccess);
    const int numbers[3] = {1, 2, 3};
    ASSERT_TRUE(typed.GetRoot().AddPair(HStr("n"), typed.Create(numbers, 3u)).mSuccess);
    CUnmanagedRes typedRes;
    ASSERT_TRUE(typed.Binarize(typedRes));

    // These scripts drive the writer directly, since most of them are misuse that CBoth can't
    // mirror in the tree.
    const struct {
        const char* name;
        std::function<void(CPlainDocWriter&)> script;
    } cases[] = {
        {"a value without its key", [](CPlainDocWriter& w) { w.Int(1); }},
        {"a key without its value", [](CPlainDocWriter& w) { w.Key(HStr("k")); }},
        {"two keys in a row",
         [](CPlainDocWriter& w) {
             w.Key(HStr("k"));
             w.Key(HStr("l"));
         }},
        {"a key twice in one dictionary",
         [](CPlainDocWriter& w) {
             w.Key(HStr("k"));
             w.Int(1);
             w.Key(HStr("k"));
             w.Int(2);
         }},
        {"a key inside an array",
         [](CPlainDocWriter& w) {
             w.Key(HStr("a"));
             w.OpenArray();
             w.Key(HStr("k"));
         }},
        {"the root closed", [](CPlainDocWriter& w) { w.Close(); }},
        {"a container left open",
         [](CPlainDocWriter& w) {
             w.Key(HStr("a"));
             w.OpenDict();
         }},
        {"a subtree that is not plain",
         [&](CPlainDocWriter& w) {
             w.Key(HStr("p"));
             w.Subtree(CResLock(&typedRes));
         }},
        {"an empty lock",
         [](CPlainDocWriter& w) {
             w.Key(HStr("p"));
             w.Subtree(CResLock());
         }},
        {"more names than the direct path holds",
         [](CPlainDocWriter& w) {
             // The bound is inclusive, so the loop makes kMaxNames + 1 different names: a limit of
             // 4 would give k0 to k4, which is five. Null values add no names or text of their
             // own.
             for (std::uint32_t i = 0; i <= CPlainDocWriter::kMaxNames; ++i) {
                 w.Key(HStr(("k" + std::to_string(i)).c_str()));
                 w.Null();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target starts with a pair in it, so a failing Finish that cleared or partly filled
        // it would be noticed.
        EditRes before;
        ASSERT_TRUE(before.GetRoot().AddPair(HStr("kept"), 1).mSuccess);
        CUnmanagedRes out;
        ASSERT_TRUE(before.Binarize(out));
        const CUnmanagedRes copy(out);
        CPlainDocWriter w;
        // The calls in the script report nothing here; the failure has to be remembered by the
        // writer and come out of Finish.
        c.script(w);
        EXPECT_FALSE(w.Finish(out));
        EXPECT_TRUE(out == copy);
        vyn::CDynamicMemOutputStream saved;
        // The failure must outlast the failed Finish, and Save must refuse before it puts a single
        // byte into the stream.
        EXPECT_FALSE(w.Save(saved));
        EXPECT_EQ(saved.mSize, 0u);
    }
}

} // namespace
