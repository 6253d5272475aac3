// A real property on its own: its binding to a float entry of a property
// table (direct or pointer), and the property that combines a plain value,
// an animation and a binding.
#include <bit>
#include <cstdint>
#include <limits>

#include "gamedata_fixture.h"

#include "gui/base/CGuiProperty.h"
#include "gui/base/GuiPropDataBinding.h"

namespace qor::guitest {
namespace {

using gui::impl::CGuiPropDataBinding;

class GuiProperty : public ::testing::Test {
protected:
    GuiProperty()
    {
        EXPECT_NE(mTable.Add(HStrNS("speed"), 3.0f), ptable_raw::INVALID_PROPERTY);
        EXPECT_NE(mTable.Add(HStrNS("label"), true), ptable_raw::INVALID_PROPERTY);
        EXPECT_NE(mTable.AddPointer(HStrNS("outside"), &mOutside), ptable_raw::INVALID_PROPERTY);
        mTable.ClearAllModified();
    }
    CPropTable mTable;
    float mOutside = 9.0f;
};

TEST_F(GuiProperty, BindingReadsAndWritesItsEntry)
{
    struct TCase {
        const char* name;
        bool bound;
        float value;
    };
    const TCase cases[] = {
        {"speed", true, 3.0f},    {"SPEED", true, 5.0f /* written by the case before */},
        {"outside", true, 9.0f},  {"label", false, 0.0f},
        {"missing", false, 0.0f},
    };
    for (const TCase& c : cases) {
        mTable.ClearAllModified();
        CGuiPropDataBinding binding(&mTable, HStrNS(c.name));
        EXPECT_EQ(binding.IsBound(), c.bound) << c.name;
        EXPECT_EQ(binding.Value(), c.value) << c.name;
        EXPECT_FALSE(binding.HasChanged()) << c.name;
        binding.Value(5.0f);
        EXPECT_EQ(binding.HasChanged(), c.bound) << c.name;
        EXPECT_EQ(binding.Value(), c.bound ? 5.0f : 0.0f) << c.name;
    }
    EXPECT_EQ(mOutside, 5.0f) << "a pointer entry writes its variable";
    EXPECT_FALSE(mTable.GetValueAs<bool>(1) == nullptr);

    CPropTable empty;
    CGuiPropDataBinding none(&empty, HStrNS("speed"));
    EXPECT_FALSE(none.HasChanged());
    EXPECT_EQ(none.Value(), 0.0f);
    CGuiPropDataBinding nothing(nullptr, HStrNS("speed"));
    nothing.Value(1.0f);
    EXPECT_EQ(nothing.Value(), 0.0f);
}

TEST_F(GuiProperty, ValueAnimationAndBindingTogether)
{
    gui::CGuiProperty plain(2.0f);
    plain.SetValue(4.0f);
    EXPECT_EQ(plain.GetValue(), 4.0f);
    EXPECT_EQ(plain.GetVisibleValue(), 4.0f);
    EXPECT_FALSE(plain.Update(0));

    gui::CGuiProperty property(3.0f);
    ASSERT_TRUE(property.Animate(gui::eCurveLinear, 100));
    ASSERT_TRUE(property.Bind(&mTable, HStrNS("speed")));
    EXPECT_FALSE(property.Bind(&mTable, HStrNS("label"))) << "not a float entry";
    ASSERT_TRUE(property.Bind(&mTable, HStrNS("speed")));
    EXPECT_FALSE(property.Update(0));

    property.SetValue(13.0f);
    EXPECT_EQ(*mTable.GetValueAs<float>(0), 13.0f);
    EXPECT_EQ(property.GetValue(), 13.0f);
    EXPECT_EQ(property.GetVisibleValue(), 3.0f);
    EXPECT_TRUE(property.Update(50));
    EXPECT_FLOAT_EQ(property.GetVisibleValue(), 8.0f);
    EXPECT_TRUE(property.Update(100));
    EXPECT_EQ(property.GetVisibleValue(), 13.0f);

    // Someone else writes the entry: taken at the next update and glided to,
    // and read again while the table keeps the flag.
    mTable.ClearAllModified();
    *mTable.GetValueAs<float>(0) = 33.0f;
    EXPECT_TRUE(property.Update(100));
    EXPECT_EQ(property.GetValue(), 33.0f);
    EXPECT_EQ(property.GetVisibleValue(), 13.0f);
    *static_cast<float*>(const_cast<void*>(mTable.CPropTableConst::GetValuePtr(0))) = 43.0f; // without the flag
    mTable.ClearAllModified();
    EXPECT_TRUE(property.Update(150));
    EXPECT_EQ(property.GetValue(), 33.0f) << "a clean entry is not read";
    EXPECT_FLOAT_EQ(property.GetVisibleValue(), 23.0f);
}

// The animation kinds a property can hold beyond the plain linear and
// bezier moves: a curve-less move along the previous control points, and a
// copy taken during a move.
TEST(GuiPropAnimationKinds, CurveNoneAndCopiesUnderWay)
{
    using gui::impl::CGuiPropAnimation;
    CGuiPropAnimation moving(0.0f, gui::eCurveLinear, 100);
    moving.Value(10.0f, false); // P1 = 2.5, P2 = 7.5
    EXPECT_TRUE(moving.Update(0));
    EXPECT_TRUE(moving.Update(50));
    moving.SetParameters(gui::eCurveNone, 100);
    moving.Value(20.0f, false); // from 5, keeping P1 = 2.5 and P2 = 7.5 of the move under way
    EXPECT_TRUE(moving.Update(100));
    EXPECT_FLOAT_EQ(moving.Value(), 0.25f * 5.0f + 0.25f * (2.5f + 7.5f) + 0.25f * 20.0f);

    const CGuiPropAnimation copy(moving);
    CGuiPropAnimation snapped(copy);
    EXPECT_TRUE(snapped.Update(5000));
    EXPECT_EQ(snapped.Value(), 20.0f) << "a copy made under way arrives at its first update";
    EXPECT_FALSE(snapped.Update(5001));
}

TEST(GuiPropAnimationKinds, RestingAtAValueMeansSettingItChangesNothing)
{
    // The callers skip Init(v) when RestsAt(v): the two must agree bit for
    // bit, or a value shown as -0 stays where +0 was set.
    using gui::impl::CGuiPropAnimation;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, nan};
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    for (float rest : values)
        for (float v : values) {
            CGuiPropAnimation a(rest, gui::eCurveLinear, 100);
            a.Init(rest);
            CGuiPropAnimation b(a);
            b.Init(v);
            const bool unchanged = bits(a.Value()) == bits(b.Value()) && bits(a.GetTarget()) == bits(b.GetTarget());
            EXPECT_EQ(unchanged, a.RestsAt(v)) << rest << " set to " << v;
        }
}

} // namespace
} // namespace qor::guitest
