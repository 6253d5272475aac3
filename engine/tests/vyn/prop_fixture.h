#pragma once
// Shared set-up of the property tests: the string manager running, a fresh
// property registry per test, and a record of failed-check notices.

#include <gtest/gtest.h>
#include "NoticeRecorder.h"

#include <string>
#include <vector>

#include "vyn/Notify.h"
#include "vyn/ptable/CPropRange.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor::test {

using Name = vyn::HashString<vyn::CHStrMgrNS>;

using TNotices = qortest::CNoticeRecorder;

class PropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        // A registry that a runtime start elsewhere in this program left
        // behind is set aside, so every test counts from a fresh one.
        mOuterHolder = CPropDef::mHolder;
        CPropDef::mHolder = nullptr;
        ASSERT_TRUE(CPropHolder::StartGlobal());
        TNotices::sMessages.clear();
        mOldNotify = vyn::dbg::SetNotifyCallback(&TNotices::Record);
    }
    void TearDown() override
    {
        vyn::dbg::SetNotifyCallback(mOldNotify);
        CPropHolder::EndGlobal();
        CPropDef::mHolder = mOuterHolder;
    }

    vyn::dbg::TNotifyCallback mOldNotify = nullptr;
    CPropHolder* mOuterHolder = nullptr;
};

// The layout facts other code relies on: every entry's offset reaches its own
// slot, slots follow one another in entry order, and every value is aligned
// for 8-byte numbers and pointers.
inline ::testing::AssertionResult LayoutHolds(const CPropTableConst& table)
{
    const ptable* t = table.GetPTable();
    if (!t) return ::testing::AssertionSuccess();
    const ptable_raw& raw = t->mRaw;
    std::uint32_t slots = 0;
    for (std::uint32_t i = 0; i < raw.mCount; ++i) {
        const std::int64_t expected = std::int64_t(8) * (raw.mCount - i) + slots;
        if (raw.entry(i)->mOffset != expected)
            return ::testing::AssertionFailure()
                   << "entry " << i << " offset " << raw.entry(i)->mOffset << ", expected " << expected;
        if (reinterpret_cast<std::uintptr_t>(raw.slot(i)) % kPropSlotAlign != 0)
            return ::testing::AssertionFailure() << "entry " << i << " slot misaligned";
        slots += ptable_raw::slot_size(raw.entry(i)->mDef);
    }
    if (slots != raw.mDataSize)
        return ::testing::AssertionFailure() << "data size " << raw.mDataSize << " != " << slots;
    if (raw.used_bytes() > raw.mCapacity) return ::testing::AssertionFailure() << "used beyond capacity";
    return ::testing::AssertionSuccess();
}

} // namespace qor::test
