#pragma once
// Shared set-up of the protocol-core tests: the string manager running and a
// fresh property registry per test, with small helpers that build tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vyn/net/msg/NetPropTypes.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor::nettest {

using Name = vyn::HashString<vyn::CHStrMgrNS>;

class NetDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        mOuterHolder = CPropDef::mHolder;
        CPropDef::mHolder = nullptr;
        ASSERT_TRUE(CPropHolder::StartGlobal());
    }
    void TearDown() override
    {
        CPropHolder::EndGlobal();
        CPropDef::mHolder = mOuterHolder;
    }

    CPropHolder* mOuterHolder = nullptr;
};

template <class T> dtl::vector<T> Vec(std::initializer_list<T> values)
{
    dtl::vector<T> v;
    for (const T& x : values) EXPECT_TRUE(v.push_back(x));
    return v;
}

// The value of the entry of that name and value type, or null.
template <class T> const T* ValueOf(const CPropTableConst& table, const char* name)
{
    const std::uint32_t i = table.Find(Name(name), PropTypeOf<T>());
    return i == CPropTableConst::INVALID_PROPERTY ? nullptr : table.GetValueAs<T>(i);
}

template <class T> bool FlagOf(const CPropTableConst& table, const char* name)
{
    const std::uint32_t i = table.Find(Name(name), PropTypeOf<T>());
    return i != CPropTableConst::INVALID_PROPERTY && table.GetFlags(i) != 0;
}

} // namespace qor::nettest
