#pragma once
// Shared pieces of the game-module and game-state tests: a scheduler driven
// by a hand-set engine clock, recording modules and a recording GUI system,
// and "game.states" documents built from text as the data tools build them
// (text -> editable tree -> binary document bytes -> loaded resource).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sal/display/CReferenceResolution.h"
#include "gut/app/GameModule.h"
#include "gut/app/GameModuleManager.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/services/GameStates.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/InputEvents.h"
#include "vyn/io/FileId.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CScheduler.h"
#include "vyn/time/ManualTimeSource.h"

namespace gstest {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using qor::vyn::time::CScheduler;

// One shared record of what modules, triggers, listeners and the GUI saw,
// in order, as short texts ("Menu:enter", "Menu:key", "gui:popup a.gui").
using TLog = std::vector<std::string>;

class CTestModule : public qor::CGameModule<CTestModule> {
public:
    CTestModule(const char* name, TLog* log) : mName(name), mLog(log) {}
    ~CTestModule() override { ++sDestroyed; }

    void OnEnter() override
    {
        Note("enter");
        ++mEnters;
        if (mOnEnter) mOnEnter();
    }
    void OnLeave() override
    {
        Note("leave");
        ++mLeaves;
    }
    void Update(const qor::TStepRecord& step) override
    {
        ++mUpdates;
        mElapsed += step.mStepMs;
        mLastStep = step;
        if (mOnUpdate) mOnUpdate();
    }
    bool OnKeyboardEvent(const qor::vyn::input::TKeyboardEvent&) override
    {
        Note("key");
        return mTake;
    }
    bool OnMouseEvent(const qor::vyn::input::TMouseEvent&) override
    {
        Note("mouse");
        if (mOnMouse) mOnMouse();
        return mTake;
    }
    bool OnAccelerometerEvent(const qor::vyn::input::TAccelerometerEvent&) override
    {
        Note("accel");
        return mTake;
    }
    Name GetName() const override { return mName; }

    void Note(const char* what) const
    {
        if (mLog) mLog->push_back(std::string(mName.c_str()) + ":" + what);
    }

    static inline int sDestroyed = 0;

    Name mName;
    TLog* mLog;
    bool mTake = false;
    int mEnters = 0, mLeaves = 0, mUpdates = 0;
    unsigned int mElapsed = 0;
    qor::TStepRecord mLastStep;
    // Plain function hooks, so a test can reach back into the manager.
    std::function<void()> mOnEnter, mOnMouse, mOnUpdate;
};

// A second module class: a type of its own.
class COtherModule : public qor::CGameModule<COtherModule> {
public:
    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const qor::TStepRecord&) override {}
    bool OnKeyboardEvent(const qor::vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const qor::vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const qor::vyn::input::TAccelerometerEvent&) override { return false; }
    Name GetName() const override { return "Other"; }
};

// A file name in lower case. Names are case-insensitive and keep the
// spelling the program interned first, which for a part such as "gui" may be
// a spelling the engine's own libraries interned at start.
inline std::string LowerName(const char* name)
{
    std::string s = name ? name : "";
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What a recording GUI lays out at when it is given nothing else: no display,
// no reference size.
inline const qor::sal::CReferenceResolution& NoReference()
{
    static const qor::sal::CReferenceResolution none;
    return none;
}

// The GUI system as the game states see it: every call recorded (file names
// in lower case).
class CRecordingGui : public qor::gui::CGuiSystem {
public:
    CRecordingGui(qor::gui::ILayoutCreator& layouts, TLog* log) : CGuiSystem(layouts, NoReference()), mLog(log) {}
    bool LoadUI(const qor::dtl::svector<qor::vyn::io::CFileId>& files, bool popup) override
    {
        std::string line = popup ? "gui:popup" : "gui:screen";
        for (const auto& f : files) line += " " + LowerName(f.GetFullNameNoCopy());
        mLog->push_back(line);
        return mLoadResult;
    }
    bool ParseVirtualGUIs(const qor::res::CResLock& table) override
    {
        ++mVirtualTables;
        mVirtualType = table.GetType();
        return true;
    }
    void RegisterActionListener(const qor::dtl::delegate<bool(const Name&)>& listener) override
    {
        mListener = listener;
    }

    TLog* mLog;
    bool mLoadResult = true;
    int mVirtualTables = 0;
    unsigned int mVirtualType = 0;
    qor::dtl::delegate<bool(const Name&)> mListener;
};

// A loaded binary document that frees its own block.
class CTestRes : public qor::res::CBinRes {
public:
    ~CTestRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// Text -> the bytes of a binary document, as "qres build" writes them.
inline std::vector<unsigned char> BuildBinary(const std::string& text)
{
    qor::res::EditRes tree;
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    qor::res::TTextError error;
    EXPECT_TRUE(qor::res::CTextParser::Load(&in, tree, &error))
        << "line " << error.mLine << " column " << error.mColumn << ": " << (error.mReason ? error.mReason : "");
    CTestRes res;
    EXPECT_TRUE(tree.Binarize(res));
    qor::vyn::CDynamicMemOutputStream out(256);
    EXPECT_TRUE(qor::res::SaveRes(&out, res, qor::res::eCompressionNone, true));
    const auto* bytes = static_cast<const unsigned char*>(out.mData);
    return std::vector<unsigned char>(bytes, bytes + out.mSize);
}

// Bytes -> a loaded document (false when the loader refuses them).
inline bool LoadBinary(const std::vector<unsigned char>& bytes, CTestRes& res)
{
    qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return qor::res::LoadRes(&in, res);
}

// The string manager running, a scheduler on a hand-driven clock, and a
// module manager on that scheduler.
class CModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        CTestModule::sDestroyed = 0;
        ASSERT_TRUE(mScheduler.Init());
    }
    void TearDown() override
    {
        mManager.End();
        mScheduler.End();
    }

    // Advances the engine clock in frames of `frame` ms, one scheduler pass each.
    void Run(unsigned int ms, unsigned int frame = 50)
    {
        for (unsigned int done = 0; done < ms; done += frame) {
            mClock.AdvanceMili(frame);
            mScheduler.Update();
        }
    }

    CTestModule* Module(const char* name) { return qor::vyn::mem::New<CTestModule>(name, &mLog); }

    // The manager only keeps the engine pointer: any non-null address serves.
    qor::CEngine* Engine() { return reinterpret_cast<qor::CEngine*>(&mEngineStandIn); }

    qor::vyn::time::CManualTimeSource mClock;
    qor::vyn::time::CScopedTimeSource mClockScope{mClock};
    CScheduler mScheduler;
    qor::CGameModuleManager mManager;
    TLog mLog;
    int mEngineStandIn = 0;
};

// CModuleTest with a recording GUI and a game-state machine on the same
// module manager and log; the manager's process steps the machine's clock and
// then the modules, as the application's logic step does.
class CStatesTest : public CModuleTest {
protected:
    void SetUp() override
    {
        CModuleTest::SetUp();
        ASSERT_TRUE(mManager.Init(Engine(), &mScheduler));
        mStates = qor::vyn::mem::New<qor::CGameStates>(&mGui, &mManager);
        ASSERT_NE(mStates, nullptr);
        mManager.SetLogicStep(qor::CGameModuleManager::TLogicStep(this, &CStatesTest::LogicStep));
    }
    void LogicStep(const qor::TStepRecord& step)
    {
        if (mStates) mStates->Update(step);
        mManager.StepModules(step);
    }
    void TearDown() override
    {
        qor::vyn::mem::Delete(mStates);
        CModuleTest::TearDown();
    }

    // Loads a "game.states" document written as text, through its binary form.
    void Load(const std::string& text)
    {
        CTestRes res;
        ASSERT_TRUE(LoadBinary(BuildBinary(text), res));
        mStates->Load(qor::res::CResLock(&res));
    }

    // Adds and returns an enabled-on-demand module of that name.
    CTestModule* AddModule(const char* name)
    {
        CTestModule* m = Module(name);
        mManager.AddGameModule(m);
        return m;
    }

    // A trigger that notes its name in the log and then runs `then`.
    struct CTrigger {
        TLog* log;
        std::string name;
        std::function<void()> then;
        void Fire()
        {
            log->push_back("trigger:" + name);
            if (then) then();
        }
    };
    CTrigger& AddTrigger(const char* name, std::function<void()> then = nullptr)
    {
        mTriggers.push_back(std::make_unique<CTrigger>(CTrigger{&mLog, name, std::move(then)}));
        CTrigger& t = *mTriggers.back();
        mStates->AddTrigger(name, qor::CGameStates::TTrigger(&t, &CTrigger::Fire));
        return t;
    }

    Name Current() const { return mStates->GetCurrentStateName(); }

    // The recording GUI opens no UI file: its layouts would have no controls.
    qor::gui::CLayoutCreator mLayouts{nullptr};
    CRecordingGui mGui{mLayouts, &mLog};
    qor::CGameStates* mStates = nullptr;
    std::vector<std::unique_ptr<CTrigger>> mTriggers;
};

} // namespace gstest
