// The dock on the GPU: a 320 x 100 dock of 64 x 64 white icons, selection 2
// of five at rest, puts its icons where its slots are, the outer two faded
// out. Skips where no headless OpenGL ES context can be made.
#include "canvas_pixels_fixture.h"

#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gui/widgets/CDock.h"

namespace qor::guitest {
namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;
using gui::CCanvas;
constexpr int kW = 320;
constexpr int kH = 100;
using TPixel = std::array<int, 3>;
constexpr TPixel kWhite{255, 255, 255};
constexpr TPixel kBlue{0, 0, 255};

class DockPixels : public CCanvasPixelsTest {
protected:
    DockPixels()
    {
        mWidth = kW;
        mHeight = kH;
    }
};

TEST_F(DockPixels, IconsSitOnTheirSlots)
{
    CTextDoc doc("{ .width 320 .height 100 .selectedoption 2 }");
    gui::CDock dock;
    dock.Init(doc.Root(), &mContext, nullptr);
    const galTexture white = mAssets->GetPixelTexture(&mContext);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(dock.AddIcon(gfxGuiSpriteDesc(white, 64.0f, 64.0f)));
    dock.Draw(mRoot.get(), Vec(0, 0));
    mRoot->OnRender();
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kW) * kH);
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * kW + x]; };

    // Slots by x: -6.4 (faded), 54.4 (51.2 wide, y 24.4), 128 (64, y 18),
    // 214.4 (51.2), 288 (faded). Probed a pixel inside each edge.
    struct TProbe {
        int x, y;
        TPixel colour;
        const char* what;
    };
    const TProbe probes[] = {
        {10, 50, kBlue, "the outer left slot is faded out"},
        {300, 50, kBlue, "the outer right slot is faded out"},
        {56, 50, kWhite, "left neighbour, left edge"},
        {104, 50, kWhite, "left neighbour, right edge"},
        {80, 26, kWhite, "left neighbour, top"},
        {80, 22, kBlue, "above the left neighbour"},
        {80, 77, kBlue, "below the left neighbour"},
        {118, 50, kBlue, "gap left of the centre"},
        {130, 20, kWhite, "centre icon, top left"},
        {190, 80, kWhite, "centre icon, bottom right"},
        {160, 16, kBlue, "above the centre icon"},
        {160, 84, kBlue, "below the centre icon"},
        {200, 50, kBlue, "gap right of the centre"},
        {216, 50, kWhite, "right neighbour, left edge"},
        {264, 50, kWhite, "right neighbour, right edge"},
        {270, 50, kBlue, "right of the right neighbour"},
    };
    for (const TProbe& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

} // namespace
} // namespace qor::guitest
