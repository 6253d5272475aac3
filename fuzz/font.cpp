// libFuzzer target: font documents, measured, laid out and drawn into a
// buffer, then saved and loaded again through the font manager, into a
// numbered slot and as the font of meta-font pages. The input is read as a text document when it opens with '{' past any comments,
// else as a binary document with its digest appended. A font is either
// refused whole or every text below measures and draws inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzDoc.h"
#include "gui/base/CFont.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CText.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"

using namespace qor;

namespace {

// A folder of this process holding the input as a font file and a meta
// font whose pages 0 and 0x30 name it and page 0x31 a file that is not
// there, read through a resource manager as the game reads its fonts.
struct TFolder {
    TFolder()
    {
        char name[] = "/tmp/qorfont.XXXXXX";
        if (!::mkdtemp(name)) return;
        folder = name;
        fontFile = folder + "/input.fnt";
        metaFile = folder + "/meta.res";
        if (!manager.Init() ||
            !manager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                vyn::mem::New<res::CQDFFactory>(qor::vyn::io::CFileSystem::GetInstance())))
            return;
        const std::string text = "{ .metafont [ { .file @\"" + fontFile + "\" .codepage 0 } { .file @\"" + fontFile +
                                 "\" .codepage 48 } { .file @\"" + folder +
                                 "/none.fnt\" .codepage 49 } { .codepage 5 } ] }";
        qorfuzz::CRawDoc meta;
        ready = qorfuzz::LoadTextOrBinary(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), meta) &&
                res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(metaFile.c_str()), meta,
                             res::eCompressionNone, false);
    }
    ~TFolder()
    {
        manager.Done();
        qorfuzz::RemoveScratchFolder(folder);
    }
    bool ready = false;
    std::string folder, fontFile, metaFile;
    res::CResManager manager;
};

// The document as a file (refused inputs as they came, with their digest)
// loaded through the manager: the slot and the pages hold the same font
// the document made, or none when it was refused.
void ThroughManager(const qorfuzz::CRawDoc& doc, bool loaded, std::uint32_t glyphs, const std::uint8_t* bytes,
                    std::size_t size)
{
    static TFolder sFolder;
    if (!sFolder.ready) return;
    if (loaded) {
        if (!res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(sFolder.fontFile.c_str()), doc,
                          res::eCompressionNone, false))
            return;
    } else {
        const std::vector<unsigned char> file = qorfuzz::WithDigest(bytes, size);
        FILE* out = std::fopen(sFolder.fontFile.c_str(), "wb");
        if (!out) return;
        const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
        if (std::fclose(out) != 0 || !written) return;
    }
    {
        gui::CFontManager fonts;
        fonts.SetResManager(&sFolder.manager);
        const bool added = fonts.AddFont(3, resFileId(sFolder.fontFile.c_str()));
        qorfuzz::Check(added == loaded);
        const dtl::CRefPtr<gui::CFont> slot = fonts.GetFont(3);
        qorfuzz::Check(bool(slot) == loaded && (fonts.FindFontPair(3) != nullptr) == loaded);
        if (slot) qorfuzz::Check(slot->GetGlyphCount() == glyphs);
        fonts.LoadMetaFont(resFileId(sFolder.metaFile.c_str()));
        qorfuzz::Check(fonts.GetPageFileCount() == 3);
        const dtl::CRefPtr<gui::CFont> page = fonts.GetCharFont('A');
        qorfuzz::Check(page && page->GetGlyphCount() == (loaded ? glyphs : 0));
        qorfuzz::Check(fonts.GetCharFont(0x2019) == page && fonts.GetCharFont(0x30FB) != page);
        qorfuzz::Check(fonts.GetCharFont(0x3141) && !fonts.GetCharFont(0x416));
        fonts.ClearCache();
        fonts.Done();
    }
    // Nothing holds the file's document now: the next input loads afresh.
    while (sFolder.manager.Garbage(-1) != 0) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    dtl::CRefPtr<gui::CFont> font(dtl::NewRefCounted<gui::CFont>());
    const char* reason = nullptr;
    const bool loaded = font->Init(res::CResLock(&doc), &reason);
    qorfuzz::Check(loaded == (reason == nullptr));
    ThroughManager(doc, loaded, font->GetGlyphCount(), bytes, size);
    if (!loaded) {
        qorfuzz::Check(font->GetGlyphCount() == 0 && font->GetIconCount() == 0);
        return 0;
    }
    // Every glyph's code, every icon, and some text of every kind.
    std::vector<unsigned char> text;
    auto put = [&](std::uint32_t c) {
        if (c < 0x80) {
            text.push_back(static_cast<unsigned char>(c ? c : ' '));
        } else if (c < 0x800) {
            text.push_back(static_cast<unsigned char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<unsigned char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    };
    for (std::uint32_t g = 0; g < font->GetGlyphCount() && g < 512; ++g) put(font->GetGlyphCode(g));
    for (std::uint32_t i = 0; i < font->GetIconCount() && i < 64; ++i) put(gui::CFont::kIconBase + i);
    for (const char* extra : {" A\n\xC2\xAC"
                              "C1g\xE3\x83\xBB",
                              "\x80\xF8\xE3"})
        for (const char* c = extra; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
    text.push_back(0);

    // Each character on its own: it fits the font's largest box, and its
    // pixels go inside that box.
    const int maxWidth = font->GetMaxWidth(), maxHeight = font->GetMaxHeight();
    qorfuzz::Check(maxWidth >= 0 && maxHeight >= 0);
    const bool boxed = maxWidth <= 256 && maxHeight <= 256;
    std::vector<std::uint32_t> box(boxed ? static_cast<std::size_t>(maxWidth * maxHeight) + 1 : 1, 0);
    for (std::size_t at = 0; at + 1 < text.size();) {
        const unsigned char* c = text.data() + at;
        const bool valid = font->IsValidChar(c);
        const int w = font->GetCharWidth(c), h = font->GetCharHeight(c);
        (void)font->GetCharOffsetX(c);
        (void)font->GetCharOffsetY(c);
        qorfuzz::Check(valid || (w == 0 && h == 0));
        qorfuzz::Check(w >= 0 && h >= 0 && w <= maxWidth && h <= maxHeight);
        if (boxed && valid) font->GetCharData(c, box.data(), static_cast<std::uint32_t>(maxWidth), 0xFFFFFFu);
        // The next sequence: a lead byte's length, a stray byte alone.
        const unsigned char lead = *c;
        const std::size_t step = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        at += step;
        while (at < text.size() - 1 && (text[at] & 0xC0) == 0x80 && step == 1) ++at;
    }

    GVec2<int> mn, mx;
    int pen = 0;
    font->GetTextExtents(text.data(), nullptr, 0, 0, mn, mx, pen);
    const int width = 64, height = 32;
    std::vector<std::uint32_t> pixels(width * height, 0);
    for (int ox : {0, 20, 70}) {
        const int oy = 16;
        // The origin may lie outside the buffer: pass offsets, never form the pointer there.
        if (ox < width)
            font->RenderTextRGBA32(text.data(), nullptr, pixels.data() + oy * width + ox, width, GVec2<int>(-ox, -oy),
                                   GVec2<int>(width - 1 - ox, height - 1 - oy), gal::TColor(1, 1, 1, 1));
    }
    gui::CFontManager manager;
    gui::CText layout;
    layout.Init(reinterpret_cast<const char*>(text.data()), &manager, font, gal::TColor(1, 1, 1, 1),
                gui::eTextEffectStroke, gui::eTextAlignCenter, GVec2<int>(3 + int(size % 61), 32));
    layout.Render(pixels.data(), width, GVec2<int>(width, height));
    GVec2<int> cmn, cmx;
    layout.GetCharacterPosition(layout.GetText() + text.size() / 2, &cmn, &cmx);
    return 0;
}
