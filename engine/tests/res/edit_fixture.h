/*
 * Gives tests of editable resources short names for the cell and value types, a fixture that
 * starts the string manager before each test, and readers that go from a handle to its cell. The
 * readers dereference the cell unchecked, so the handle must have one.
 */
#pragma once
// Shared set-up of the editable-resource tests: the string manager started,
// names and small readers of cells.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "res/EditRes.h"
#include "vyn/strings/CHStrMgr.h"

namespace edittest {

using qor::res::Array;
using qor::res::BinArray;
using qor::res::Dict;
using qor::res::EditRes;
using qor::res::EditResRef;
using qor::res::FnHnd;
using qor::res::Ref;
using qor::res::StrData;
using qor::res::TEditCell;
using qor::res::TypedArray;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

constexpr std::uint32_t kDetached = TEditCell::kDetached;

class EditTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body.
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }

    static const TEditCell& Cell(const EditResRef& h) { return *h.GetCell(); }
    static std::uint32_t Parent(const EditResRef& h) { return h.GetCell()->mParent; }
    static std::uint32_t Type(const EditResRef& h) { return h.GetCell()->mType; }
};

// Copies the bits without converting the value: 1.0f gives 0x3F800000.
inline std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

} // namespace edittest
