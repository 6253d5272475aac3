#pragma once
// What the play tests share: the runtime started for each test, text
// documents parsed into owned binary documents, and the lines the play code
// writes to the debug log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cctype>
#include <cstdio>

#include "BinDoc.h"
#include "game/InputListener.h"
#include "game/PlayContext.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "sal/DebugLog.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace playtest {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Keeps every log line written while it is installed.
class CLogCapture : public qor::vyn::dbg::CLogger {
public:
    CLogCapture() { added = qor::vyn::dbg::AddLogger(this); }
    ~CLogCapture() override { qor::vyn::dbg::RemoveLogger(this); }
    CLogger* AddEntry(const TEntry& entry) override
    {
        const char* text = entry.mText;
        mLines.emplace_back(text ? text : "");
        return mNext;
    }
    // Some line holds every one of the parts.
    bool Has(std::initializer_list<const char*> parts) const
    {
        for (const std::string& line : mLines) {
            bool all = true;
            for (const char* p : parts) all = all && line.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
    std::vector<std::string> mLines;
    bool added = false;
};

// A listener that logs every virtual key event as "key event value; " (the
// key lower-cased: a name reads in the spelling first interned) and accepts
// them unless told otherwise.
class CKeyLog : public qor::IInputListener {
public:
    explicit CKeyLog(std::string* log, bool accept = true) : mLog(log), mAccept(accept) {}
    bool OnVirtualKeyEvent(HStrNS key, HStrNS event, float value) override
    {
        std::string k = key.c_str();
        for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        char v[16];
        std::snprintf(v, sizeof v, "%.1f", value);
        *mLog += k + " " + event.c_str() + " " + v + "; ";
        return mAccept;
    }
    std::string* mLog;
    bool mAccept;
};

class CPlayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::Init(nullptr)); }
    void TearDown() override
    {
        mDocs.clear();
        qor::vyn::End();
    }
    // The root of `text` parsed into a document that lives until the test ends.
    qor::res::CResLock Doc(const std::string& text)
    {
        auto doc = std::make_unique<::qortest::CBinDoc>();
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        qor::res::TTextError error;
        EXPECT_TRUE(qor::res::CTextParser::Load(&in, *doc, &error))
            << "line " << error.mLine << ": " << (error.mReason ? error.mReason : "") << "\n"
            << text;
        mDocs.push_back(std::move(doc));
        return qor::res::CResLock(mDocs.back().get());
    }
    std::vector<std::unique_ptr<::qortest::CBinDoc>> mDocs;
    // The context of play the test's parts draw from.
    qor::CPlayContext mContext;
};

} // namespace playtest
