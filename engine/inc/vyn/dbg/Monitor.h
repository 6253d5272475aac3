#pragma once
// Sample sequences and push monitors: the recent history of a watched value
// as (time stamp, value) samples, drawn as a curve of CGuiPlot2D.
//
// Every sample appended to a sequence takes the next number of a running
// count that restarts at 0 on Clear(); GetTimeStampRange and GetSample speak
// in these numbers (not the samples' own time stamps, which are the pairs'
// first members). Numbers wrap modulo 2^32.
//
// GScrollingSampleSeq takes all its storage at creation: adding, reading and
// clearing never allocate. A push monitor is a named sequence that its owner
// fills with mSeq.Add. BindMonitorToPlot2D makes a plot curve that reads a
// monitor without owning it: the monitor must outlive every draw of the
// curve. Main thread only.
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/pair.h"
#include "dtl/vector.h"
#include "numeric/vector.h"
#include "vyn/dbg/GuiPlot2D.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn::dbg {

// Reading a sequence. GetTimeStampRange sets first and last to the numbers
// of the oldest and newest samples held and returns how many are held (0:
// none). GetSample of a number outside that range answers whatever sample
// lies in the slot it maps to; callers keep to the range.
template <class S> class GISampleSeqAccessor {
public:
    virtual ~GISampleSeqAccessor() = default;
    virtual unsigned int GetTimeStampRange(unsigned int& first, unsigned int& last) const = 0;
    virtual S GetSample(unsigned int number) const = 0;
};

template <class S> class GISampleSeq : public GISampleSeqAccessor<S> {
public:
    virtual void Add(const S& sample) = 0;
    virtual void Clear() = 0;
    virtual void Purge(unsigned int count) = 0;
};

// A sequence of fixed capacity that drops its oldest sample when a new one
// arrives while it is full.
template <class S> class GScrollingSampleSeq : public GISampleSeq<S> {
public:
    // A capacity of 0 is taken as 1 (every slot index is taken modulo the
    // capacity). When the slots cannot be allocated the sequence holds
    // nothing: Add does nothing and the range stays empty.
    explicit GScrollingSampleSeq(unsigned int capacity)
    {
        if (capacity == 0) capacity = 1;
        if (mSamples.resize(capacity, S())) mCapacity = capacity;
        Clear();
    }

    void Add(const S& sample) override
    {
        if (mCapacity == 0) return;
        if (mCount == mCapacity) {
            mHead = (mHead + 1) % mCapacity;
            --mCount;
            ++mFirstStamp;
        }
        mTail = (mTail + 1) % mCapacity;
        mSamples[mTail] = sample;
        ++mCount;
        ++mLastStamp;
    }
    // Forgets the samples; the slots keep their contents.
    void Clear() override
    {
        mCount = 0;
        mHead = 0;
        mTail = 0xFFFFFFFFu;
        mFirstStamp = 0;
        mLastStamp = 0xFFFFFFFFu;
    }
    // Keeps every sample: a scrolling sequence drops its oldest samples by
    // itself, and nothing asks it to let go of more.
    void Purge(unsigned int) override {}

    unsigned int GetTimeStampRange(unsigned int& first, unsigned int& last) const override
    {
        first = mFirstStamp;
        last = mLastStamp;
        return last + 1u - first;
    }
    S GetSample(unsigned int number) const override
    {
        if (mCapacity == 0) return S();
        return mSamples[(number - mFirstStamp + mHead) % mCapacity];
    }

    unsigned int GetCapacity() const { return mCapacity; }
    unsigned int GetCount() const { return mCount; }
    unsigned int GetHead() const { return mHead; }

private:
    // The oldest sample held lies in slot mHead and is numbered mFirstStamp;
    // mCount = mLastStamp + 1 - mFirstStamp (modulo 2^32).
    std::uint32_t mCapacity = 0;
    std::uint32_t mCount = 0;
    std::uint32_t mHead = 0;
    std::uint32_t mTail = 0xFFFFFFFFu; // all bits set after a clear: the first sample goes to slot 0
    std::uint32_t mFirstStamp = 0;
    std::uint32_t mLastStamp = 0xFFFFFFFFu;
    ::qor::dtl::svector<S> mSamples;
};

class IMonitor {
public:
    using Name = ::qor::vyn::HashString<::qor::vyn::CHStrMgrNS>;

    virtual ~IMonitor() = default;
    virtual void SetName(const Name& name) = 0;
    virtual const Name& GetName() const = 0;
    // Takes a new sample from the watched value; false when nothing was taken.
    virtual bool Pull() = 0;
    virtual void Clear() = 0;
};

// A named sequence that its owner fills (mSeq.Add); Pull takes nothing.
template <class TStamp, class TValue, template <class> class TSeq = GScrollingSampleSeq>
class GPushMonitor : public IMonitor {
public:
    using Sample = ::qor::dtl::pair<TStamp, TValue>;

    GPushMonitor(const Name& name, unsigned int capacity) : mName(name), mSeq(capacity) {}

    void SetName(const Name& name) override { mName = name; }
    const Name& GetName() const override { return mName; }
    bool Pull() override { return false; }
    void Clear() override { mSeq.Clear(); }

    Name mName;
    TSeq<Sample> mSeq;
};

// What a plot curve's delegates are called on: the curve's bind point, the
// one word that holds the monitor's address (CGuiPlot2D::TCurveDesc::
// GetDelegateBindPoint). Never made as an object of its own.
template <class TStamp, class TValue, template <class> class TSeq = GScrollingSampleSeq> class GSampleAdapter {
public:
    using Monitor = GPushMonitor<TStamp, TValue, TSeq>;

    unsigned int GetTimeStampRange(unsigned int& first, unsigned int& last) const
    {
        return GetMonitor().mSeq.GetTimeStampRange(first, last);
    }
    // x: the time stamp as float; y: the value converted by its own
    // signedness, so an unsigned value never reads as a negative number.
    ::qor::GVec2<float> GetSampleAsTVec2(int number) const
    {
        const typename Monitor::Sample s = GetMonitor().mSeq.GetSample(static_cast<unsigned int>(number));
        return ::qor::GVec2<float>{static_cast<float>(s.first), static_cast<float>(s.second)};
    }

private:
    const Monitor& GetMonitor() const { return *static_cast<const Monitor*>(mMonitor); }

    const void* mMonitor; // the bind point's own type, so the word is read as what it is
};

// A new curve of `plot` named after the monitor, in `color`, reading the
// monitor's samples as (time stamp, value); null when the plot could not
// make the curve. The monitor must outlive every draw of the curve.
template <class TStamp, class TValue, template <class> class TSeq>
CGuiPlot2D::TCurveDesc* BindMonitorToPlot2D(const GPushMonitor<TStamp, TValue, TSeq>& monitor, CGuiPlot2D& plot,
                                            const ::qor::GVec4<float>& color)
{
    using Adapter = GSampleAdapter<TStamp, TValue, TSeq>;
    static_assert(sizeof(Adapter) == sizeof(const void*), "the adapter is the bind point's one word");
    CGuiPlot2D::TCurveDesc* curve = plot.AddCurve(monitor.GetName().c_str());
    if (!curve) return nullptr;
    curve->SetColor(color);
    const Adapter* bind = reinterpret_cast<const Adapter*>(curve->GetDelegateBindPoint());
    curve->SetSampleDelegates(&monitor, ::qor::dtl::bind_method<&Adapter::GetTimeStampRange>(bind),
                              ::qor::dtl::bind_method<&Adapter::GetSampleAsTVec2>(bind));
    return curve;
}

// The instances the statistics panels use: a double time stamp with an int,
// unsigned int, float or double value.
template <class TValue> using GStatMonitor = GPushMonitor<double, TValue, GScrollingSampleSeq>;

} // namespace qor::vyn::dbg
