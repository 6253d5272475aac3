// A control made after the first of its class takes the defaults the factory
// kept from that first one instead of registering its properties again: for
// every widget type of the game, the copy must be the control a full
// registration makes, before and after a layout entry is loaded into it.
#include "widget_fixture.h"

#include <string>

#include "gui/base/ControlDefaults.h"

namespace qor::guitest {
namespace {

using gui::CControl;

// What a control holds after it is made and loaded, byte for byte.
struct TState {
    unsigned mCount = 0;
    std::vector<std::uint16_t> mDefs;
    std::uint32_t mData = 0;
    std::uint32_t mSize = 0;
    std::uint32_t mAnimations = 0;
    unsigned long long mAnimatedMask = 0;
    std::vector<float> mShown;
};

TState StateOf(const CControl& control)
{
    TState s;
    s.mCount = control.GetPropertyCount();
    for (unsigned i = 0; i < s.mCount; ++i) {
        s.mDefs.push_back(control.GetProperties().GetDef(i).mIndex);
        s.mShown.push_back(control.GetVisiblePropertyTReal(i));
    }
    if (const ptable* table = control.GetProperties().GetPTable()) s.mData = table->mRaw.compute_data_crc32();
    s.mSize = control.GetPropertiesSize();
    s.mAnimations = control.mAnimations.size();
    s.mAnimatedMask = control.mAnimatedMask;
    return s;
}

void ExpectSame(const TState& a, const TState& b, const std::string& what)
{
    EXPECT_EQ(a.mCount, b.mCount) << what;
    EXPECT_EQ(a.mDefs, b.mDefs) << what;
    EXPECT_EQ(a.mData, b.mData) << what;
    EXPECT_EQ(a.mSize, b.mSize) << what;
    EXPECT_EQ(a.mAnimations, b.mAnimations) << what;
    EXPECT_EQ(a.mAnimatedMask, b.mAnimatedMask) << what;
    ASSERT_EQ(a.mShown.size(), b.mShown.size()) << what;
    for (std::size_t i = 0; i < a.mShown.size(); ++i)
        EXPECT_TRUE(a.mShown[i] == b.mShown[i] || (a.mShown[i] != a.mShown[i] && b.mShown[i] != b.mShown[i]))
            << what << " property " << i;
}

class WidgetDefaults : public GameWidgetTest {
protected:
    // The control of `text` made the long way: no kept defaults.
    CControl* MakeAlone(const char* text)
    {
        CTextDoc doc(text);
        CControl* control = mFactory.CreateControl(doc.Root()(HStrNS("type")).AsStrId(StrId()));
        if (!control) return nullptr;
        control->mCanvas = &mCanvas;
        control->mLayout = &mLayout;
        control->Init(doc.Root(), nullptr, nullptr);
        return control;
    }
    CControl* MakeKept(const char* text)
    {
        CTextDoc doc(text);
        return CControl::Create(doc.Root(), &mCanvas, nullptr, nullptr, &mLayout, &mFactory);
    }
};

TEST_F(WidgetDefaults, EveryWidgetTypeCopiesWhatAFullRegistrationMakes)
{
    dtl::vector<HStrNS> types;
    ASSERT_TRUE(mFactory.GetTypes(types));
    ASSERT_GT(types.size(), 10u);
    // Pairs of every kind, keys in other letters and keys that name nothing.
    const char* const entries[] = {
        "",
        ".name 'Ok' .x 10 .Y 20.5 .width 100 .height 40 .alpha 0.5 .focusable 'true' .hspring 'soft' "
        ".text \"Hi\" .color [ 255 128 0 ] .unknown 7 .enabled 'false' .value 3",
    };
    for (const HStrNS& type : types) {
        for (const char* pairs : entries) {
            const std::string text = std::string("{ .type '") + type.c_str() + "' " + pairs + " }";
            std::unique_ptr<CControl> first(MakeKept(text.c_str()));
            if (!first) continue; // a type that makes nothing from a bare entry
            std::unique_ptr<CControl> alone(MakeAlone(text.c_str()));
            std::unique_ptr<CControl> copied(MakeKept(text.c_str()));
            ASSERT_NE(alone, nullptr) << text;
            ASSERT_NE(copied, nullptr) << text;
            ExpectSame(StateOf(*alone), StateOf(*first), text + " (the first, which keeps its defaults)");
            ExpectSame(StateOf(*alone), StateOf(*copied), text + " (a later one, copied)");
        }
    }
    EXPECT_GT(mFactory.GetDefaults().GetCount(), 10u) << "each class keeps its defaults once";
}

} // namespace
} // namespace qor::guitest
