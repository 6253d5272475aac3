// libFuzzer target: the debug text handler over untrusted bytes. The input
// is read as a GUI font document (a text document when it opens with '{'
// past any comments, else a binary one with its digest appended); a font
// that loads is given to the text handler, whose pages are built on a
// device without a GL context, and every cell is also drawn and stroked on
// the CPU into pages of exactly their size, so that any texel written
// outside a page is caught. The input's bytes are then a text, laid out and
// measured with that font and with the built-in 8 by 13 one: every glyph
// lies on a page that exists and inside its texture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzDoc.h"
#include "NullGraphics.h"
#include "dtl/refcount.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gfx/gui/CGuiDebugObjText.h"
#include "gfx/gui/GuiTextFont.h"
#include "gfx/gui/GuiTextRaster.h"
#include "gui/base/CFont.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

using namespace qor;
using Handler = gfx::CGuiTextHandler;

namespace {

gal::CRenderManager* sManager = nullptr;
Handler* sBuiltIn = nullptr;

bool Start()
{
    if (!vyn::Init(nullptr)) return false;
    qorfuzz::InstallNullGL();
    // Kept for the whole run, as the engine keeps its render API.
    static qorfuzz::CNullDisplay display;
    auto* api = vyn::mem::New<gal::CRenderAPI>(&display);
    if (!api || !api->IsValid()) return false;
    sManager = api->GetRenderManager();
    sBuiltIn = vyn::mem::New<Handler>();
    return sManager && sBuiltIn &&
           sBuiltIn->Init(Handler::font8By13, GVec4<float>(1, 1, 1, 0), Handler::strokeOutline, sManager);
}

// The font's pages drawn on the CPU into vectors of exactly a page's texels.
void DrawOnTheSide(const gfx::IGuiTextFont& font, std::uint32_t mode, std::uint32_t stroke)
{
    using namespace gfx::textraster;
    const int w = font.GetMaxWidth(), h = font.GetMaxHeight();
    const GVec2<std::uint32_t> cell(w > 0 ? std::uint32_t(w) : 1u, h > 0 ? std::uint32_t(h) : 1u);
    std::uint32_t side = 0, pages = 0;
    PlanGuiPages(cell, side, pages);
    TCellLayout cells;
    qorfuzz::Check(LayoutCells(cell, side, pages, cells) && cells.mPagesUsed <= pages);
    std::vector<std::uint32_t> texels(std::size_t(side) * side);
    std::vector<std::uint32_t> scratch(std::size_t(cell.x) * cell.y);
    dtl::svector<std::uint8_t> mask;
    for (std::uint32_t page = 0; page < cells.mPagesUsed; ++page) {
        std::fill(texels.begin(), texels.end(), 0u);
        DrawGuiPage(font, cells, cell, side, page, texels.data(), scratch.data());
        qorfuzz::Check(StrokePage(texels.data(), side, cell.x, mode, stroke, mask));
    }
}

// Every glyph of the text on a page of the handler, inside its texture, and
// inside the text's measured extent.
void LayOut(const Handler& handler, const char* text, std::uint32_t length)
{
    for (Handler::ETab tab : {Handler::tabFourCells, Handler::tabStopsOfEight}) {
        const Handler::TTextExtent extent = handler.MeasureText(text, tab);
        qorfuzz::Check(extent.mBytes == length && extent.mLines >= 1);
        handler.ForEachGlyph(text, tab, [&](const Handler::TGlyphPlace& g) {
            qorfuzz::Check(handler.GetPage(g.mPage) != nullptr);
            qorfuzz::Check(g.mU >= 0 && g.mV >= 0 && g.mU + g.mDU <= 1.0f && g.mV + g.mDV <= 1.0f);
            qorfuzz::Check(g.mColumn < extent.mColumns && g.mLine < extent.mLines);
        });
    }
    // The debug-draw object's text operations (screen, world and projected
    // texts) take their place here once the object draws: each queues the
    // glyphs laid out above.
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const bool sStarted = Start();
    qorfuzz::Check(sStarted);
    if (size > (1u << 16)) return 0;

    // The input as a text of arbitrary bytes, cut at its first zero byte.
    std::vector<char> text(bytes, bytes + size);
    text.push_back(0);
    const auto length = static_cast<std::uint32_t>(std::strlen(text.data()));
    LayOut(*sBuiltIn, text.data(), length);
    LayOut(*sBuiltIn, nullptr, 0);

    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    dtl::CRefPtr<gui::CFont> font(dtl::NewRefCounted<gui::CFont>());
    if (!font->Init(res::CResLock(&doc))) return 0;
    const dtl::CRefPtrConst<gfx::IGuiTextFont> adapted(
        dtl::NewRefCounted<gfx::CGuiTextFontOf<gui::CFont>>(dtl::CRefPtrConst<gui::CFont>(font)));

    // Stroke mode and colour from the input's length and last bytes, the
    // colour's components reaching past 0 to 255 both ways.
    const auto mode = static_cast<Handler::EStroke>(size % 4);
    const float r = size ? float(bytes[size - 1]) * 1.5f - 64.0f : 0.0f;
    const GVec4<float> colour(r, 255.0f, 1.0f, 0.0f);
    const bool sized = font->GetMaxWidth() <= 256 && font->GetMaxHeight() <= 256;
    if (sized) DrawOnTheSide(*adapted, mode, gfx::textraster::PackStroke(colour));

    Handler handler;
    const bool ready = handler.Init(adapted, colour, mode, sManager);
    qorfuzz::Check(ready == sized);
    if (!ready) return 0;
    for (std::uint32_t k = 0; k < 256; ++k)
        qorfuzz::Check(handler.GetPage(handler.GetCharTexture(static_cast<unsigned char>(k))) != nullptr);
    LayOut(handler, text.data(), length);
    // A lost context: the pages come back through their loader.
    qorfuzz::Check(handler._GenerateTextureCallback(handler.GetPage(0), dtl::any()));
    return 0;
}
