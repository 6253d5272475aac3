// The label menu on the GPU: each option's text lands in its own cell, in
// the selected or the plain colour, where the vertical alignment puts it.
// Skips where no headless OpenGL ES context can be made.
#include "canvas_pixels_fixture.h"

#include <algorithm>
#include <array>
#include <string>

#include "gui/widgets/CLabelMenu.h"

namespace qor::guitest {
namespace {

using gui::CLabelMenu;

class LabelMenuPixels : public CCanvasPixelsTest {};

// The pixels of one colour in a frame, as (x, y).
std::vector<std::array<int, 2>> Coloured(const std::vector<std::array<int, 3>>& pixels, std::array<int, 3> colour)
{
    std::vector<std::array<int, 2>> found;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
            if (pixels[std::size_t(y) * kScreen + x] == colour) found.push_back({x, y});
    return found;
}

// The top row of a colour's ink (kScreen when there is none).
int TopRow(const std::vector<std::array<int, 2>>& pixels)
{
    int top = kScreen;
    for (const auto& p : pixels) top = std::min(top, p[1]);
    return top;
}

TEST_F(LabelMenuPixels, OptionsLandInTheirCellsInTheirColours)
{
    // Rows 20 high (the background's height); option 0 selected in green,
    // option 1 plain in white. The sprite is the whole texture; "VA" has
    // its capitals' ink from row 3 of it: at the top, centred in the spare
    // height, or at the bottom (an unknown word reads as top).
    struct TCase {
        const char* valign;
        int spare; // multiplier of half the cell's spare height
    };
    for (const TCase& c : {TCase{"top", 0}, TCase{"middle", 1}, TCase{"bottom", 2}, TCase{"down", 0}}) {
        const std::string text =
            std::string("{ .width 28 .height 32 .effect 'none' .textcolor [ 255 255 255 ] "
                        ".selectedtextcolor [ 0 255 0 ] .backgroundimage { .scale 1 .width 28 .height 20 } "
                        ".options [ \"VA\" \"VA\" ] .valign '") +
            c.valign + "' }";
        CTextDoc doc(text.c_str());
        CLabelMenu menu;
        menu.Init(doc.Root(), &mContext, nullptr);
        menu.OnRender(0);
        ASSERT_EQ(menu.GetOptionSize(0).y, 20.0f) << c.valign;
        const int height = menu.GetOption(0)->GetHeight();
        ASSERT_GT(height, 0) << c.valign;
        ASSERT_LE(height, 20) << c.valign;
        mRoot->Clear();
        menu.Draw(mRoot.get(), Vec(0, 0));
        mRoot->OnRender();
        const auto pixels = Frame();
        ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
        const auto green = Coloured(pixels, {0, 255, 0});
        const auto white = Coloured(pixels, {255, 255, 255});
        ASSERT_FALSE(green.empty()) << c.valign;
        ASSERT_FALSE(white.empty()) << c.valign;
        const int shift = (20 - height) * c.spare / 2;
        EXPECT_EQ(TopRow(green), shift + 3) << c.valign;
        EXPECT_EQ(TopRow(white), 20 + shift + 3) << c.valign;
        for (const auto& p : green) EXPECT_LT(p[1], 20) << "the selected text stays in its cell: " << c.valign;
    }
}

} // namespace
} // namespace qor::guitest
