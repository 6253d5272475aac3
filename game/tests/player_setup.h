#pragma once
// A user's skater on the rink of "brevinar.config", with the logging
// animation, a scene object whose root stays with him, a puck on his stick,
// settings of his own and a log of his reports.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "gui/game/Settings.h"
#include "player_fixture.h"

namespace playertest {

class CReportLog : public IPlayerReports {
public:
    void IncreaseProgress(int achievement) override { mProgress.push_back(achievement); }
    void QueueMetric(const char* category, const char* name, const char* parameter) override
    {
        mMetrics.push_back(std::string(category) + " " + name + " " + parameter);
    }
    bool GetLastTouch(float& x, float& y, float& w, float& h) const override
    {
        x = mTouch[0];
        y = mTouch[1];
        w = 960.0f;
        h = 640.0f;
        return true;
    }
    std::vector<int> mProgress;
    std::vector<std::string> mMetrics;
    float mTouch[2] = {480.0f, 320.0f};
};

// A plain skater standing in for a checker of a given type.
class CChecker : public CHumanEntity {
public:
    explicit CChecker(const char* type) : mType(type) {}
    HStrNS GetType() const override { return HStrNS(mType); }
    const char* mType;
};

constexpr float kPiF() { return 3.14159265358979f; }

// The rotation about z by `a` radians.
inline TQuatF Facing(float a) { return TQuatF(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f)); }
// Facing +y, the way the play runs.
inline TQuatF Upfield() { return TQuatF(0.0f, 0.0f, 1.0f, 0.0f); }

// Over `Base`, the play test or one with the packed data.
template <typename Base> class TPlayerTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        mRink = std::make_unique<CPlayfield>(RinkConfig(), nullptr);
        mSettings = std::make_unique<gui::CSettings>(HStr("Option"));
        mPlayer = std::make_unique<CPlayer>();
        mPlayer->SetContext(&this->mContext);
        mPuck = std::make_unique<CPuck>();
        mPlayer->mPlayfield = mRink.get();
        mPlayer->SetSettings(mSettings.get());
        mPlayer->SetReports(&mReports);
        auto anim = std::make_unique<CLogAnimation>();
        mAnim = anim.get();
        mPlayer->LoadAnimations(std::move(anim), nullptr);
        mBody.mFollow = mPlayer.get();
        mPlayer->AddLOD(&mBody);
        mPlayer->SetCurrentLOD(0);
        mPlayer->StartupTracks();
        mPuck->mPlayfield = mRink.get();
        mPuck->mOwner = mPlayer.get();
        mPlayer->mPuck = mPuck.get();
        Place({22, 30, 0}, Upfield());
    }
    void TearDown() override
    {
        mPlayer.reset();
        mPuck.reset();
        mSettings.reset();
        mRink.reset();
        Base::TearDown();
    }
    void Place(GVec3<float> p, TQuatF r)
    {
        mPlayer->SetPos(p);
        mPlayer->SetRot(r);
    }
    bool Key(const char* key, const char* event, float value = 1.0f)
    {
        return mPlayer->OnVirtualKeyEvent(HStr(key), HStr(event), value);
    }
    void Updates(int n)
    {
        for (int i = 0; i < n; ++i) mPlayer->Update(qor::MakeStepRecord(50));
    }
    int TimeOutSetting() const { return mSettings->GetInt(HStr("multiplier_time_out")); }

    std::unique_ptr<CPlayfield> mRink;
    std::unique_ptr<gui::CSettings> mSettings;
    std::unique_ptr<CPlayer> mPlayer;
    std::unique_ptr<CPuck> mPuck;
    CLogAnimation* mAnim = nullptr;
    CStubBody mBody;
    CReportLog mReports;
};

using CPlayerTest = TPlayerTest<playtest::CPlayTest>;

} // namespace playertest
