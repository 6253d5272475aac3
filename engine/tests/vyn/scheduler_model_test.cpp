// The scheduler against a plain model of its order: every timed run found by
// scanning every record, the end-of-update runs merged on the spot. Random
// processes, random frames, and processes that connect, disconnect, enable,
// disable and retune others while they run, also across the 2^32 wrap of
// scheduler time and with periods past 2^31 and up to 2^32 - 1. Both must
// make the same calls, with the same steps, at the same scheduler times.
#include "vyn/time/CScheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using qor::vyn::time::CScheduler;

namespace {

using EType = CScheduler::EProcessType;

struct TCall {
    unsigned int id;
    unsigned int step;
    unsigned int time;
    bool operator==(const TCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TCall& c)
{
    return os << "#" << c.id << "(" << c.step << ")@" << c.time;
}

unsigned int RoundDown(unsigned int t, unsigned int p) { return p ? t - t % p : t; }

// The model: what each operation does, written as plainly as possible. Times
// are unsigned and an update reads each of them by how long before its target
// it lies (less than 2^32 ms), which is the plain unsigned order until the
// scheduler time wraps.
class CModel {
public:
    struct TProc {
        unsigned int id, type, period, priority, last;
        bool enabled = true, removed = false;
        bool Active() const { return enabled && !removed; }
    };

    unsigned int Connect(EType type, unsigned int period, unsigned int priority)
    {
        if (type == CScheduler::eFixedStep && period == 0) return CScheduler::kNoProcess;
        mPending.push_back({mNextId, static_cast<unsigned int>(type), period, priority, RoundDown(mTime, period)});
        return mNextId++;
    }
    TProc* Find(unsigned int id)
    {
        for (auto* list : {&mLists[0], &mLists[1], &mLists[2], &mPending}) {
            for (TProc& p : *list) {
                if (p.id == id && !p.removed) return &p;
            }
        }
        return nullptr;
    }
    void Disconnect(unsigned int id)
    {
        if (TProc* p = Find(id)) p->removed = true;
    }
    void Enable(unsigned int id, bool on)
    {
        TProc* p = Find(id);
        if (!p) return;
        p->enabled = on;
        if (on) p->last = RoundDown(mTime, p->period);
    }
    void ChangePeriod(unsigned int id, unsigned int period)
    {
        TProc* p = Find(id);
        if (p && (p->type != CScheduler::eFixedStep || period > 0)) p->period = period;
    }
    void ChangePriority(unsigned int id, unsigned int priority)
    {
        if (TProc* p = Find(id)) p->priority = priority;
    }

    // UpdateFixedStep with time paused: merge, then run `step`.
    template <class Call> void Step(unsigned int step, Call call)
    {
        for (auto& list : mLists) std::erase_if(list, [](const TProc& p) { return p.removed; });
        for (const TProc& p : mPending) {
            if (p.removed) continue;
            auto& list = mLists[p.type];
            // A binary search for the first lower priority: lists whose
            // priorities were changed in place are not in order any more, and
            // the search then lands where it lands.
            size_t at = 0, count = list.size();
            while (count > 0) {
                const size_t half = count / 2;
                if (list[at + half].priority >= p.priority) {
                    at += half + 1;
                    count -= half + 1;
                } else {
                    count = half;
                }
            }
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), p);
        }
        mPending.clear();

        const unsigned int target = mTime + step;
        for (;;) {
            int bestList = -1;
            size_t bestIndex = 0;
            unsigned int bestBack = 0, bestStep = 0;
            for (int l : {0, 2}) {
                for (size_t i = 0; i < mLists[l].size(); ++i) {
                    const TProc& p = mLists[l][i];
                    if (!p.Active() || p.period == 0) continue;
                    const unsigned int s = l == 2 ? p.period - p.last % p.period : p.period;
                    // Due when the step fits in the time from its last run to the target.
                    if (s > target - p.last) continue;
                    const unsigned int back = target - p.last - s; // how long before the target it fell due
                    if (bestList < 0 || back > bestBack ||
                        (back == bestBack && p.priority > mLists[bestList][bestIndex].priority)) {
                        bestList = l;
                        bestIndex = i;
                        bestBack = back;
                        bestStep = s;
                    }
                }
            }
            if (bestList < 0) break;
            TProc& p = mLists[bestList][bestIndex];
            if (target - mTime > target - p.last) mTime = p.last;
            const unsigned int id = p.id;
            call(id, bestStep, mTime);
            mLists[bestList][bestIndex].last += bestStep;
        }
        size_t iv = 0, is = 0;
        auto& variable = mLists[1];
        auto& split = mLists[2];
        while (iv < variable.size() || is < split.size()) {
            const bool takeSplit =
                is < split.size() && (iv >= variable.size() || split[is].priority >= variable[iv].priority);
            auto& list = takeSplit ? split : variable;
            const size_t index = takeSplit ? is++ : iv++;
            if (!list[index].Active()) continue;
            call(list[index].id, target - list[index].last, mTime);
            list[index].last = target;
        }
        mTime = target;
    }

    unsigned int mTime = 0;
    unsigned int mNextId = 0;
    std::vector<TProc> mLists[3];
    std::vector<TProc> mPending;
};

// A scheduler and the model driven alike. Processes act on the system that
// called them, on the n-th call of all (the same n on both sides).
class CTwin {
public:
    explicit CTwin(unsigned int seed) : mRandom(seed)
    {
        EXPECT_TRUE(mScheduler.Init());
        mScheduler.SetTimePaused(true);
    }

    struct TBody {
        CTwin* twin;
        unsigned int id = 0;
        void Run(unsigned int step, CScheduler& s)
        {
            twin->mReal.push_back({id, step, s.GetLastUpdateTime()});
            twin->Act(twin->mRealCalls++, &s, nullptr);
        }
    };

    void Connect(EType type, unsigned int period, unsigned int priority, CScheduler* s, CModel* m)
    {
        if (s) {
            mBodies.push_back(std::make_unique<TBody>(TBody{this}));
            TBody& body = *mBodies.back();
            body.id = s->Connect(CScheduler::TDelegate(&body, &TBody::Run), type, period, priority);
        }
        if (m) m->Connect(type, period, priority);
    }

    // What the n-th call does, to the scheduler or to the model.
    void Act(unsigned int n, CScheduler* s, CModel* m)
    {
        if (mQuiet) return;
        std::mt19937 pick(n * 2654435761u + mSeed);
        if (pick() % 4 != 0) return;
        Edit(pick, s, m);
    }

    // One random edit (or a call that changes nothing).
    void Edit(std::mt19937& pick, CScheduler* s, CModel* m)
    {
        const unsigned int ids = s ? static_cast<unsigned int>(mBodies.size()) : m->mNextId;
        const unsigned int id = ids ? static_cast<unsigned int>(pick() % ids) : 0u;
        const unsigned int value = static_cast<unsigned int>(pick() % mPeriods);
        switch (pick() % 7) {
        case 0: s ? s->Disconnect(id) : m->Disconnect(id); break;
        case 1: s ? s->Enable(id, value % 2 == 0) : m->Enable(id, value % 2 == 0); break;
        case 2: s ? s->ChangePeriod(id, Period(value)) : m->ChangePeriod(id, Period(value)); break;
        case 3: s ? s->ChangePriority(id, value % 4) : m->ChangePriority(id, value % 4); break;
        case 4:
            if (ids < mMaxIds) {
                const unsigned int period = !mPeriodTable.empty() || value % 3 != 0 ? Period(value) : value + 1;
                Connect(static_cast<EType>(value % 3), period, value % 4, s, m);
            }
            break;
        default: break; // calls that change nothing
        }
    }

    // The period an edit gives: the value itself, or one of the table's.
    unsigned int Period(unsigned int value) const
    {
        return mPeriodTable.empty() ? value : mPeriodTable[value % mPeriodTable.size()];
    }

    // The same edit on both sides, made between updates.
    void EditBoth(unsigned int k)
    {
        std::mt19937 pick(k * 2246822519u + mSeed);
        Edit(pick, &mScheduler, nullptr);
        pick.seed(k * 2246822519u + mSeed);
        Edit(pick, nullptr, &mModel);
    }

    void Start(int processes)
    {
        mSeed = static_cast<unsigned int>(mRandom());
        for (int i = 0; i < processes; ++i) {
            const auto type = static_cast<EType>(mRandom() % 3);
            const unsigned int period = type == CScheduler::eFixedStep   ? 1 + mRandom() % mPeriods
                                        : type == CScheduler::eSplitStep ? mRandom() % mPeriods
                                                                         : 0;
            Connect(type, period, static_cast<unsigned int>(mRandom() % 4), &mScheduler, &mModel);
        }
    }

    void Step(unsigned int step)
    {
        mScheduler.UpdateFixedStep(step);
        mModel.Step(step, [this](unsigned int id, unsigned int s, unsigned int time) {
            mModelLog.push_back({id, s, time});
            Act(mModelCalls++, nullptr, &mModel);
        });
    }

    std::mt19937 mRandom;
    unsigned int mSeed = 0;
    CScheduler mScheduler;
    CModel mModel;
    std::vector<std::unique_ptr<TBody>> mBodies;
    std::vector<TCall> mReal, mModelLog;
    unsigned int mRealCalls = 0, mModelCalls = 0;
    unsigned int mPeriods = 40;             // periods (and edit values) are below this
    unsigned int mMaxIds = 60;              // edits connect no more processes past this many ids
    bool mQuiet = false;                    // processes change nothing while they run
    std::vector<unsigned int> mPeriodTable; // when not empty, edits take their periods from it
};

// The first call from `same` on where the two logs part, or an empty string.
std::string FirstDifference(const CTwin& twin, size_t same = 0)
{
    while (same < twin.mReal.size() && same < twin.mModelLog.size() && twin.mReal[same] == twin.mModelLog[same]) ++same;
    if (same == twin.mReal.size() && same == twin.mModelLog.size()) return {};
    std::ostringstream os;
    os << "calls differ from call " << same << ": scheduler " << (same < twin.mReal.size() ? twin.mReal[same] : TCall{})
       << ", model " << (same < twin.mModelLog.size() ? twin.mModelLog[same] : TCall{});
    return os.str();
}

TEST(SchedulerModel, SameCallsAsAPlainScanOverRandomFrames)
{
    for (unsigned int seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CTwin twin(seed);
        // Half the runs start just before scheduler time wraps past 2^32.
        if (seed % 2 == 0) {
            twin.Step(0xFFFFFF00u);
            ASSERT_EQ(twin.mScheduler.GetLastUpdateTime(), 0xFFFFFF00u);
        }
        twin.Start(4 + static_cast<int>(seed % 20));
        for (int frame = 0; frame < 60; ++frame) twin.Step(twin.mRandom() % 50);
        size_t same = 0;
        while (same < twin.mReal.size() && same < twin.mModelLog.size() && twin.mReal[same] == twin.mModelLog[same])
            ++same;
        ASSERT_TRUE(same == twin.mReal.size() && same == twin.mModelLog.size())
            << "calls differ from call " << same << ": scheduler "
            << (same < twin.mReal.size() ? twin.mReal[same] : TCall{}) << ", model "
            << (same < twin.mModelLog.size() ? twin.mModelLog[same] : TCall{});
        EXPECT_GT(twin.mReal.size(), 100u) << "enough calls for the comparison to mean something";
    }
}

// Long stretches in which nothing changes, so the scheduler carries its order
// of due runs from update to update, broken by every kind of edit, made from
// inside a run or between updates. Periods and steps reach past a few
// hundred milliseconds, steps now and then past several seconds, some runs
// hold more timed processes than fit one machine word, and half cross the
// 2^32 wrap of scheduler time.
TEST(SchedulerModel, SameCallsOverQuietStretchesBrokenByEdits)
{
    for (unsigned int seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CTwin twin(seed + 1000);
        twin.mPeriods = seed % 3 == 0 ? 70 : 300;
        twin.mMaxIds = seed % 4 == 0 ? 200 : 60;
        if (seed % 2 == 0) {
            twin.Step(0xFFFFF000u);
            ASSERT_EQ(twin.mScheduler.GetLastUpdateTime(), 0xFFFFF000u);
        }
        twin.Start(seed % 4 == 0 ? 110 : 6 + static_cast<int>(seed % 30));
        unsigned int edits = 0;
        size_t checked = 0;
        // Runs with many processes are slow to model: fewer frames.
        const int frames = seed % 4 == 0 ? 100 : 400;
        for (int frame = 0; frame < frames; ++frame) {
            // Quiet for a stretch of frames, then a frame or two of edits.
            const unsigned int mode = twin.mRandom() % 16;
            twin.mQuiet = mode > 1;
            if (mode == 0) {
                for (unsigned int e = twin.mRandom() % 3; e-- > 0;) twin.EditBoth(++edits);
            }
            const unsigned int roll = twin.mRandom() % 100;
            twin.Step(roll < 2 ? 2000 + twin.mRandom() % 3000 : roll < 10 ? twin.mRandom() % 400 : twin.mRandom() % 40);
            ASSERT_EQ(FirstDifference(twin, checked), "") << "frame " << frame;
            checked = twin.mReal.size();
        }
        EXPECT_GT(twin.mReal.size(), 1000u) << "enough calls for the comparison to mean something";
    }
}

// Connects `count` processes to both sides, of the three types in turn, the
// timed ones with periods taken from `periods`.
void ConnectFromTable(CTwin& twin, const std::vector<unsigned int>& periods, unsigned int count, unsigned int seed)
{
    for (unsigned int i = 0; i < count; ++i) {
        const auto type = static_cast<EType>(i % 3);
        const unsigned int period = type == CScheduler::eVariableStep ? 0 : periods[(i * 7 + seed) % periods.size()];
        twin.Connect(type, period, (i * 5 + seed) % 4, &twin.mScheduler, &twin.mModel);
    }
}

// Runs `frames` updates of steps taken from `steps`; processes edit while
// they run in one frame out of `busyOneIn`, and an edit is made between
// updates before one frame out of `editOneIn`. The first difference, or "".
std::string RunFrames(CTwin& twin, const std::vector<unsigned int>& steps, int frames, unsigned int busyOneIn,
                      unsigned int editOneIn)
{
    size_t checked = 0;
    unsigned int edits = 0;
    for (int frame = 0; frame < frames; ++frame) {
        twin.mQuiet = twin.mRandom() % busyOneIn != 0;
        if (twin.mRandom() % editOneIn == 0) twin.EditBoth(++edits);
        twin.Step(steps[twin.mRandom() % steps.size()]);
        const std::string difference = FirstDifference(twin, checked);
        if (!difference.empty()) return "frame " + std::to_string(frame) + ": " + difference;
        checked = twin.mReal.size();
    }
    return {};
}

// Updates just under, at and just over one turn of the wheel (64 ms) and
// periods around it: runs due again within their own update, records due a
// turn or more later sharing a bucket with runs due now, and buckets that
// hold only such later records, also across the 2^32 wrap.
TEST(SchedulerModel, SameCallsAroundOneTurnOfTheWheel)
{
    const std::vector<unsigned int> periods = {1, 2, 3, 7, 10, 16, 31, 62, 63, 64, 65, 66, 127, 128, 129, 200};
    const std::vector<unsigned int> steps = {0, 1, 2, 15, 16, 17, 33, 61, 62, 63, 64, 65, 66, 128};
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CTwin twin(seed + 2000);
        if (seed % 2 == 0) {
            twin.Step(0xFFFFFF80u);
            ASSERT_EQ(twin.mScheduler.GetLastUpdateTime(), 0xFFFFFF80u);
        }
        twin.mSeed = seed;
        ConnectFromTable(twin, periods, 40, seed);
        ASSERT_EQ(RunFrames(twin, steps, 200, 8, 16), "");
        EXPECT_GT(twin.mReal.size(), 2000u) << "enough calls for the comparison to mean something";
    }
}

// Periods just under, at and past 2^31 and up to 2^32 - 1, and steps from
// none to nearly 2^32: a process waits its whole period however far its due
// time lies, also when it lies past 2^32, and the runs of processes due far
// apart still come in order, from the start and from just before the wrap.
TEST(SchedulerModel, SameCallsWithPeriodsPast2To31AndNear2To32)
{
    const std::vector<unsigned int> periods = {0x01000000u, 0x10000000u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u,
                                               0x800003E8u, 3000000000u, 0xFFFFF000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const std::vector<unsigned int> steps = {
        0, 1, 63, 4096, 0x00800000u, 0x01000000u, 0x40000000u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CTwin twin(seed + 3000);
        twin.mPeriodTable = periods;
        twin.mMaxIds = 30;
        if (seed % 2 == 0) {
            twin.Step(0xFFFFF000u);
            ASSERT_EQ(twin.mScheduler.GetLastUpdateTime(), 0xFFFFF000u);
        }
        twin.mSeed = seed;
        ConnectFromTable(twin, periods, 12, seed);
        ASSERT_EQ(RunFrames(twin, steps, 120, 4, 8), "");
        EXPECT_GT(twin.mReal.size(), 500u) << "enough calls for the comparison to mean something";
    }
}

} // namespace
