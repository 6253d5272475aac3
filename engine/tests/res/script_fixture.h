#pragma once
// Scripts for the script tests, written in a small call notation and laid out
// as a loaded resource's node table by hand (the text parser is not needed):
//
//   (Name arg ...)   function node; the name goes into the function table
//   12u  -3  1.5f    unsigned, int and float nodes ("nanf" is a float NaN)
//   #word            id node
//   "text"           string node
//   @dir/name.ext    file-id node
//   <1 2 3>          int array of three elements (contents in the data area)
//   [a b]  {}        plain array, empty dictionary
//   ^=L expr         a reference node to `expr`, which is placed apart and
//                    labelled L; ^L is another reference to the same node
//   _                null node
//
// The resource owns its block; everything is checked by the resource's own
// image validation when it is installed.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"
#include "vyn/script/CCompiler.h"
#include "vyn/script/CContext.h"
#include "vyn/script/CScript.h"
#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptBuiltins.h"
#include "vyn/script/ScriptNode.h"

namespace script_test {

using qor::res::CResData;

// A resource that frees its own block; no factory collects it.
class CTestRes : public qor::res::CBinRes {
public:
    ~CTestRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

class CScriptBuilder {
public:
    // Names to put into the function table before those the text uses.
    std::vector<std::string> mExtraFunctions;

    // Parses `text` and installs it into `res`; false (with a test failure)
    // when the text or the image is malformed.
    bool Build(const char* text, CTestRes& res)
    {
        mText = text;
        mPos = 0;
        mNodes.assign(1, CResData());
        mContext = qor::res::CResContext::Create();
        if (!mContext) return false;
        bool added = true;
        for (const std::string& f : mExtraFunctions)
            added = added && mContext->AddFn(qor::res::FnHnd(f.c_str())) != qor::res::CResContext::kNoIndex;
        EXPECT_TRUE(added) << "extra functions";
        const bool parsed = added && Place(0) && (SkipSpace(), mPos == mText.size());
        EXPECT_TRUE(parsed) << "script text: " << mText << " at " << mPos;
        if (!parsed || !Install(res)) {
            mContext->AddRef();
            mContext->Release();
            return false;
        }
        return true;
    }

private:
    void SkipSpace()
    {
        while (mPos < mText.size() && std::isspace(static_cast<unsigned char>(mText[mPos]))) ++mPos;
    }
    std::string Word()
    {
        SkipSpace();
        const size_t start = mPos;
        while (mPos < mText.size() && !std::isspace(static_cast<unsigned char>(mText[mPos])) &&
               !std::strchr("()[]<>{}", mText[mPos]))
            ++mPos;
        return mText.substr(start, mPos - start);
    }
    static CResData Node(std::uint32_t type, std::uint32_t size, std::uint32_t count, std::uint32_t value)
    {
        return CResData(type, size, count, value);
    }
    std::uint32_t Append()
    {
        mNodes.push_back(CResData());
        return static_cast<std::uint32_t>(mNodes.size() - 1);
    }

    // Parses one element into node `at`.
    bool Place(std::uint32_t at)
    {
        SkipSpace();
        if (mPos >= mText.size()) return false;
        const char c = mText[mPos];
        if (c == '(' || c == '[') {
            ++mPos;
            const bool fn = c == '(';
            std::uint32_t index = 0;
            if (fn) index = mContext->AddFn(qor::res::FnHnd(Word().c_str()));
            // Children are parsed first into a list, then given one run.
            std::vector<size_t> starts;
            for (;;) {
                SkipSpace();
                if (mPos >= mText.size()) return false;
                if (mText[mPos] == (fn ? ')' : ']')) break;
                starts.push_back(mPos);
                if (!Skip()) return false;
            }
            const size_t end = mPos + 1;
            const std::uint32_t first = static_cast<std::uint32_t>(mNodes.size());
            for (size_t i = 0; i < starts.size(); ++i) Append();
            mNodes[at] =
                Node(fn ? 9u : 4u, index, static_cast<std::uint32_t>(starts.size()), starts.empty() ? 0u : first - at);
            for (size_t i = 0; i < starts.size(); ++i) {
                mPos = starts[i];
                if (!Place(first + static_cast<std::uint32_t>(i))) return false;
            }
            mPos = end;
            return true;
        }
        if (c == '{') {
            mPos += 2;
            mNodes[at] = Node(3, 0, 0, 0);
            return true;
        }
        if (c == '<') {
            ++mPos;
            std::vector<std::int32_t> values;
            for (;;) {
                SkipSpace();
                if (mPos < mText.size() && mText[mPos] == '>') break;
                const std::string w = Word();
                if (w.empty()) return false;
                values.push_back(std::atoi(w.c_str()));
            }
            ++mPos;
            mArrayOffsets.push_back(static_cast<std::uint32_t>(mData.size()));
            for (std::int32_t v : values) mData.insert(mData.end(), (char*)&v, (char*)&v + 4);
            mNodes[at] = Node(1, 4, static_cast<std::uint32_t>(values.size()),
                              static_cast<std::uint32_t>(mArrayOffsets.size() - 1));
            return true;
        }
        if (c == '"') {
            const size_t end = mText.find('"', mPos + 1);
            if (end == std::string::npos) return false;
            const std::string s = mText.substr(mPos + 1, end - mPos - 1);
            mPos = end + 1;
            mStringOffsets.push_back(static_cast<std::uint32_t>(mStrings.size()));
            mStrings.insert(mStrings.end(), s.begin(), s.end());
            mStrings.push_back('\0');
            mNodes[at] =
                Node(5, 0, static_cast<std::uint32_t>(s.size()), static_cast<std::uint32_t>(mStringOffsets.size() - 1));
            return true;
        }
        if (c == '^') {
            ++mPos;
            std::uint32_t target = 0;
            if (mText[mPos] == '=') {
                ++mPos;
                const std::string label = Word();
                target = Append();
                mLabels[label] = target;
                if (!Place(target)) return false;
            } else {
                const std::string label = Word();
                if (!mLabels.count(label)) return false;
                target = mLabels[label];
            }
            mNodes[at] = Node(10, 0, 0, target - at);
            return true;
        }
        const std::string w = Word();
        if (w.empty()) return false;
        if (w == "_") {
            mNodes[at] = Node(15, 0, 0, 0);
        } else if (w[0] == '#') {
            mNodes[at] = Node(6, 0, 0, mContext->AddID(qor::vyn::HashString<qor::vyn::CHStrMgrNS>(w.c_str() + 1)));
        } else if (w[0] == '@') {
            mNodes[at] = Node(7, 0, 0, mContext->AddFile(qor::resFileId(w.c_str() + 1)));
        } else if (w == "nanf") {
            mNodes[at] = Node(2, 0, 0, 0x7FC00000u);
        } else if (w.back() == 'u') {
            mNodes[at] = Node(0, 0, 0, static_cast<std::uint32_t>(std::strtoul(w.c_str(), nullptr, 10)));
        } else if (w.back() == 'f') {
            const float f = std::strtof(w.c_str(), nullptr);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            mNodes[at] = Node(2, 0, 0, bits);
        } else {
            mNodes[at] = Node(1, 0, 0, static_cast<std::uint32_t>(std::atoi(w.c_str())));
        }
        return true;
    }

    // Steps over one element without placing it.
    bool Skip()
    {
        SkipSpace();
        if (mPos >= mText.size()) return false;
        const char c = mText[mPos];
        const char* close = c == '(' ? ")" : c == '[' ? "]" : c == '<' ? ">" : c == '{' ? "}" : nullptr;
        if (close) {
            ++mPos;
            for (;;) {
                SkipSpace();
                if (mPos >= mText.size()) return false;
                if (mText[mPos] == close[0]) {
                    ++mPos;
                    return true;
                }
                if (!Skip()) return false;
            }
        }
        if (c == '"') {
            const size_t end = mText.find('"', mPos + 1);
            if (end == std::string::npos) return false;
            mPos = end + 1;
            return true;
        }
        if (c == '^') {
            ++mPos;
            if (mText[mPos] == '=') {
                ++mPos;
                Word();
                return Skip();
            }
        }
        return !Word().empty();
    }

    bool Install(CTestRes& res)
    {
        qor::res::TResCounts counts;
        counts.mNodeCount = static_cast<std::uint32_t>(mNodes.size());
        counts.mDataPtrCount = static_cast<std::uint32_t>(mArrayOffsets.size());
        counts.mStrPtrCount = static_cast<std::uint32_t>(mStringOffsets.size());
        counts.mDataSize = static_cast<std::uint32_t>(mData.size());
        counts.mStrSize = static_cast<std::uint32_t>(mStrings.size());
        auto* block = static_cast<unsigned char*>(
            qor::vyn::mem::Alloc(static_cast<unsigned int>(counts.BlockSize()), qor::vyn::mem::kDefaultCategory));
        if (!block) return false;
        unsigned char* p = block;
        auto put = [&p](const void* src, size_t n) {
            if (n) std::memcpy(p, src, n);
            p += n;
        };
        put(mArrayOffsets.data(), 4 * mArrayOffsets.size());
        put(mStringOffsets.data(), 4 * mStringOffsets.size());
        put(mNodes.data(), 8 * mNodes.size());
        put(mData.data(), mData.size());
        put(mStrings.data(), mStrings.size());
        if (!res.SetData(mContext, block, counts)) {
            ADD_FAILURE() << "the image of " << mText << " was refused";
            qor::vyn::mem::Free(block);
            return false;
        }
        return true;
    }

    std::string mText;
    size_t mPos = 0;
    std::vector<CResData> mNodes;
    std::vector<std::uint32_t> mArrayOffsets;
    std::vector<std::uint32_t> mStringOffsets;
    std::vector<char> mData;
    std::vector<char> mStrings;
    std::map<std::string, std::uint32_t> mLabels;
    qor::res::CResContext* mContext = nullptr;
};

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using qor::vyn::CCompiler;
using qor::vyn::CContext;
using qor::vyn::CScript;
using qor::vyn::CScriptCompiler;

// What the test commands leave behind during one evaluation.
struct TLog {
    int mHits = 0;           // evaluations of Hit and Pick
    std::vector<int> mNotes; // arguments of Note, in order
};

inline TLog* Log() { return CContext::mDataPtr.get<TLog>(); }

// Test commands, registered beside the built-in ones:
//   (Hit bool)  counts a hit and answers its argument
//   (Pick int)  counts a hit and answers its argument
//   (Note int)  a statement that logs its argument
struct TTestCommands {
    template <class T>
    static bool CompileOne(const qor::res::CResLock& node, CScriptCompiler& c, qor::vyn::TScriptEvalFn<T> eval,
                           qor::dtl::TTypeId arg)
    {
        if (qor::vyn::ScriptArgCount(node) != 1 || !c.BeginCommand(1)) return false;
        if (!c.Compile(qor::vyn::ScriptArg(node, 0)) || c.GetReturnType(0) != arg) return false;
        c.SetEval(eval, qor::dtl::TypeId<T>());
        return c.EndCommand();
    }
    static bool HitEval(const void* r)
    {
        ++Log()->mHits;
        return qor::vyn::EvalScriptArg<bool>(r, 0);
    }
    static int PickEval(const void* r)
    {
        ++Log()->mHits;
        return qor::vyn::EvalScriptArg<int>(r, 0);
    }
    static void NoteEval(const void* r) { Log()->mNotes.push_back(qor::vyn::EvalScriptArg<int>(r, 0)); }
    static bool Hit(const qor::res::CResLock& n, CScriptCompiler& c)
    {
        return CompileOne<bool>(n, c, &HitEval, qor::dtl::TypeId<bool>());
    }
    static bool Pick(const qor::res::CResLock& n, CScriptCompiler& c)
    {
        return CompileOne<int>(n, c, &PickEval, qor::dtl::TypeId<int>());
    }
    static bool Note(const qor::res::CResLock& n, CScriptCompiler& c)
    {
        return CompileOne<void>(n, c, &NoteEval, qor::dtl::TypeId<int>());
    }
};

// The expected type of a script's result.
enum class EResult { kInt, kUnsigned, kName };

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::AddCompareOperators());
        qor::vyn::RegisterScriptCommands(mCompiler);
        EXPECT_TRUE(mCompiler.Register(HStr("Hit"), &TTestCommands::Hit));
        EXPECT_TRUE(mCompiler.Register(HStr("Pick"), &TTestCommands::Pick));
        EXPECT_TRUE(mCompiler.Register(HStr("Note"), &TTestCommands::Note));
        SetResult(EResult::kInt);
    }
    void TearDown() override
    {
        EXPECT_TRUE(qor::vyn::RemoveCompareOperators());
        CContext::mDataPtr = qor::dtl::any_ptr();
        CContext::mReturnPtr = qor::dtl::any_ptr();
        CContext::mExit = false;
    }

    // Points the context at a fresh result variable of the given type, holding
    // its default (-1, 99u or "none"), and at a fresh log.
    void SetResult(EResult kind)
    {
        mInt = -1;
        mUnsigned = 99u;
        mName = HStr("none");
        mLog = TLog();
        if (kind == EResult::kInt) CContext::mReturnPtr = qor::dtl::any_ptr(&mInt);
        if (kind == EResult::kUnsigned) CContext::mReturnPtr = qor::dtl::any_ptr(&mUnsigned);
        if (kind == EResult::kName) CContext::mReturnPtr = qor::dtl::any_ptr(&mName);
        CContext::mDataPtr = qor::dtl::any_ptr(&mLog);
        CContext::mExit = false;
    }

    bool Compile(const char* text, CTestRes& res, CScript& script)
    {
        if (!mBuilder.Build(text, res)) return false;
        return mCompiler.Compile(qor::res::CResLock(&res), script);
    }

    // What the script's evaluation left: "ret=<result> notes=<a,b> hits=<n>",
    // or "fail" when it does not compile.
    std::string Outcome(EResult kind, const CScript& script)
    {
        SetResult(kind);
        EXPECT_TRUE(script.Eval());
        return Answer(kind);
    }
    // The result variable of `kind`, the notes written and the hits counted.
    std::string Answer(EResult kind) const
    {
        std::string out = "ret=";
        if (kind == EResult::kInt) out += std::to_string(mInt);
        if (kind == EResult::kUnsigned) out += std::to_string(mUnsigned) + "u";
        if (kind == EResult::kName) out += std::string("#") + mName.c_str();
        out += " notes=";
        for (size_t i = 0; i < mLog.mNotes.size(); ++i) out += (i ? "," : "") + std::to_string(mLog.mNotes[i]);
        out += " hits=" + std::to_string(mLog.mHits);
        return out;
    }

    std::string Run(const char* text, EResult kind = EResult::kInt)
    {
        CTestRes res;
        CScript script;
        SetResult(kind); // Return reads the expected type while compiling
        if (!Compile(text, res, script)) return "fail";
        return Outcome(kind, script);
    }

    CCompiler mCompiler;
    CScriptBuilder mBuilder;
    int mInt = -1;
    unsigned int mUnsigned = 99u;
    HStr mName;
    TLog mLog;
};

} // namespace script_test
