// The debug-draw object slot.
#include "vyn/GuiDebug.h"

#include "NullGuiDebugObj.h"

#include <gtest/gtest.h>

using namespace qor::vyn::dbg;

namespace {

// The math types stay incomplete here: the interface takes them by reference.
using NullDraw = qortest::CNullGuiDebugObj;

} // namespace

TEST(DbgGuiDebug, SingleSlotReplaces)
{
    NullDraw x(6), y(8);
    EXPECT_EQ(GetFirstGuiDebugObj(), nullptr);
    AddGuiDebug(&x);
    EXPECT_EQ(GetFirstGuiDebugObj(), &x);
    AddGuiDebug(&y);
    EXPECT_EQ(GetFirstGuiDebugObj(), &y);
    RemoveGuiDebug(&x); // not the registered one: nothing happens
    EXPECT_EQ(GetFirstGuiDebugObj(), &y);
    EXPECT_EQ(GetFirstGuiDebugObj()->GetCharWidth(), 8u);
    EXPECT_EQ(GetFirstGuiDebugObj()->GetCharHeight(), 16u);
    RemoveGuiDebug(&y);
    EXPECT_EQ(GetFirstGuiDebugObj(), nullptr);
    RemoveGuiDebug(nullptr);
    EXPECT_EQ(GetFirstGuiDebugObj(), nullptr);
}
