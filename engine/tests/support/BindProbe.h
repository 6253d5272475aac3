#pragma once
// Reaching bound objects as the inspection tools do: listing properties and
// actions through the bindings registry, opening a listed sub-object and
// running an action by name. Failures of the registry are test failures.
#include <gtest/gtest.h>

#include <cstdint>

#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace bindprobe {

using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

inline qor::CPropTable Props(const qor::vynBindedObj& o)
{
    qor::CPropTable t;
    EXPECT_TRUE(o.GetProperties(t));
    return t;
}

inline qor::CPropTable Acts(const qor::vynBindedObj& o)
{
    qor::CPropTable t;
    EXPECT_TRUE(o.GetActions(t));
    return t;
}

// The `nth` entry `name` of `table` that is a bound object.
inline qor::vynBindedObj Child(const qor::CPropTable& table, const char* name, std::uint32_t nth = 0)
{
    const qor::CPropType* type = qor::PropTypeOf<qor::vynBindedObj>();
    std::uint32_t i = table.Find(HStrNS(name), type);
    while (nth-- && i != qor::CPropTable::INVALID_PROPERTY) i = table.FindNext(HStrNS(name), type, i);
    EXPECT_NE(i, qor::CPropTable::INVALID_PROPERTY) << name;
    if (i == qor::CPropTable::INVALID_PROPERTY) return qor::vynBindedObj();
    const qor::vynBindedObj* o = table.GetValueAs<qor::vynBindedObj>(i);
    return o ? *o : qor::vynBindedObj();
}

inline bool Do(const qor::vynBindedObj& o, const char* action, const qor::CPropTable& params = qor::CPropTable())
{
    return o.DoAction(HStrNS(action), params);
}

} // namespace bindprobe
