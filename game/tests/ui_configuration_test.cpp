// The UI configuration the game opens its screens with, by the shape of the
// screen the GUI lays them out for.
#include <gtest/gtest.h>

#include <string>

#include "Startup/GameStartup.h"

namespace {

TEST(UIConfiguration, WideScreensTakeTheWideLayouts)
{
    const struct {
        float width, height;
        const char* name; // null: each file's first configuration
    } cases[] = {
        {480, 320, nullptr},                        // the design shape
        {960, 640, nullptr},                        // the same shape, larger
        {192, 128, nullptr},  {1024, 768, nullptr}, // narrower than the design (4:3)
        {1136, 640, "wide"},                        // 16:9
        {2436, 1125, "wide"}, {481, 320, nullptr},  // a rounding of the display, not a wider screen
        {0, 0, nullptr},                            // no display
        {640, 0, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = qorhockey::UIConfigurationFor(c.width, c.height);
        EXPECT_EQ(std::string(got ? got : "-"), std::string(c.name ? c.name : "-")) << c.width << "x" << c.height;
    }
}

} // namespace
