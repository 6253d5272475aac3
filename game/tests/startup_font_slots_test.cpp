// The start-up's font slots: filled 0 to 12 in order from the device's set
// (a recording font manager shows which file went where and that a file
// that does not load stops nothing), and every file of both sets loads from
// the built package through the GUI's font manager, sized as its name says.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Startup/FontSlots.h"
#include "Startup/GameDefaults.h"
#include "gui/base/CFontManager.h"
#include "packed_fixture.h"

namespace {

class CRecordingFonts final : public qorhockey::IFontSlots {
public:
    bool AddFont(unsigned slot, const char* file) override
    {
        mAdded.emplace_back(slot, file ? file : "");
        return mAdded.back().second != mRefused;
    }
    std::vector<std::pair<unsigned, std::string>> mAdded;
    std::string mRefused;
};

TEST(StartupFontSlots, FilledInOrderFromTheDevicesSet)
{
    const std::vector<std::string> tabletSet = {
        "fonts/MyriadPro32.font", "fonts/MyriadPro46.font", "fonts/MyriadPro28.font", "fonts/MyriadPro30.font",
        "fonts/Natid38.font",     "fonts/Natid120.font",    "fonts/MyriadPro23.font", "fonts/MyriadPro84.font",
        "fonts/MyriadPro40.font", "fonts/Natid19.font",     "fonts/Natid60.font",     "fonts/MyriadPro16.font",
        "fonts/MyriadPro46.font"};
    const auto phoneSet = [](const char* seventh) {
        return std::vector<std::string>{
            "fonts/MyriadPro16.font", "fonts/MyriadPro23.font", "fonts/MyriadPro14.font", "fonts/MyriadPro15.font",
            "fonts/Natid38.font",     "fonts/Natid120.font",    "fonts/MyriadPro12.font", seventh,
            "fonts/MyriadPro20.font", "fonts/Natid19.font",     "fonts/Natid60.font",     "fonts/MyriadPro16.font",
            "fonts/MyriadPro46.font"};
    };
    const struct {
        bool mTablet;
        float mWidth;
        std::vector<std::string> mFiles;
    } cases[] = {
        {false, 479.0f, phoneSet("fonts/MyriadPro42.font")},
        {false, 480.0f, phoneSet("fonts/MyriadPro42.font")}, // wider than 480 only
        {false, 481.0f, phoneSet("fonts/MyriadPro84.font")},
        {false, 960.0f, phoneSet("fonts/MyriadPro84.font")},
        {true, 1024.0f, tabletSet},
        {true, 480.0f, tabletSet}, // the tablet's slot 7 never follows the width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mTablet ? "tablet " : "phone ") + std::to_string(c.mWidth));
        CRecordingFonts fonts;
        EXPECT_EQ(qorhockey::FillFontSlots(fonts, c.mTablet, c.mWidth), 0u);
        ASSERT_EQ(fonts.mAdded.size(), c.mFiles.size());
        for (unsigned i = 0; i < fonts.mAdded.size(); ++i) {
            EXPECT_EQ(fonts.mAdded[i].first, i) << "slots in order";
            EXPECT_EQ(fonts.mAdded[i].second, c.mFiles[i]) << "slot " << i;
        }
    }
}

// A file that does not load is counted (and logged) and the later slots
// are filled all the same; one file in two slots fails in both.
TEST(StartupFontSlots, AFileThatDoesNotLoadLeavesTheOtherSlotsFilled)
{
    CRecordingFonts fonts;
    fonts.mRefused = "fonts/MyriadPro16.font";
    EXPECT_EQ(qorhockey::FillFontSlots(fonts, false, 960.0f), 2u) << "slots 0 and 11";
    EXPECT_EQ(fonts.mAdded.size(), qorhockey::kFontSlotCount);
}

class StartupFontFiles : public playtest::CPackedData {};

// Both sets load whole from the package (the Part's mixed-case names find
// the lower-case data files), 13 slots each; a slot the sets share has the
// same font in both, and the tablet's own slots are about twice the phone's.
TEST_F(StartupFontFiles, BothSetsLoadFromThePackageAtTheirSizes)
{
    const auto heights = [this](bool tablet, float width) {
        qor::gui::CFontManager manager;
        manager.SetResManager(&mResManager);
        qorhockey::CFontManagerSlots slots(manager);
        EXPECT_EQ(qorhockey::FillFontSlots(slots, tablet, width), 0u);
        EXPECT_EQ(manager.GetFontCount(), qorhockey::kFontSlotCount);
        std::vector<int> h;
        for (unsigned slot = 0; slot < qorhockey::kFontSlotCount; ++slot) {
            const qor::dtl::CRefPtr<qor::gui::CFont> font = manager.GetFont(slot);
            EXPECT_TRUE(font && font->GetGlyphCount() > 0) << "slot " << slot;
            h.push_back(font ? font->GetHeight() : 0);
        }
        manager.Done();
        return h;
    };
    const std::vector<int> phone = heights(false, 960.0f), tablet = heights(true, 1024.0f),
                           narrow = heights(false, 480.0f);
    ASSERT_EQ(phone.size(), qorhockey::kFontSlotCount);
    for (unsigned slot : {4u, 5u, 7u, 9u, 10u, 11u, 12u}) EXPECT_EQ(phone[slot], tablet[slot]) << "slot " << slot;
    for (unsigned slot : {0u, 1u, 2u, 3u, 6u, 8u}) {
        EXPECT_GE(tablet[slot], 2 * phone[slot] - 3) << "slot " << slot;
        EXPECT_LE(tablet[slot], 2 * phone[slot] + 3) << "slot " << slot;
    }
    EXPECT_NEAR(narrow[7] * 2, phone[7], 3) << "MyriadPro42 against MyriadPro84";
    EXPECT_GT(phone[5], phone[10]) << "Natid120 over Natid60";
}

} // namespace
