// Text layout: chunks, lines, alignment, measuring and drawing.
#include "gui/base/CText.h"

#include <cstring>

#include "gui/base/BaseMath.h"
#include "gui/base/CFontManager.h"

namespace qor::gui {

// Lays a zero-terminated text out in a box and draws it. Init copies the bytes into mText,
// _GetChunks cuts them into runs of one font and colour, and _MoveChunks sets those runs on lines;
// Render and GetCharacterPosition only read the result. Chunks and lines hold pointers into mText,
// so they are valid only until that buffer changes. Reflow repeats just the placing step when the
// runs would come out the same. The colour table is shared between texts, and its entry 0 is
// overwritten by each layout.
gal::TColor CText::lColors[CText::kColorCount] = {
    {1, 1, 1, 1},         {0.75f, 0, 0, 1},     {0, 0.75f, 0, 1}, {1, 1, 0, 1},    {0.75f, 0.6f, 0.75f, 1},
    {0, 0.75f, 0.75f, 1}, {0.75f, 0.75f, 0, 1}, {1, 0.5f, 1, 1},  {0.5f, 1, 1, 1}, {1, 1, 0.5f, 1},
};

namespace {

// Starts a command inside the text: C and a digit picks an entry of lColors, F and a digit picks a
// font number.
constexpr std::uint32_t kEscape = 0xAC;

// Floor division for a positive divisor.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

void CText::Init(dtl::TStrideConstIterator<unsigned char> text, CFontManager* fontManager, dtl::CRefPtr<CFont> font,
                 const gal::TColor& colour, ETextEffect effect, ETextAlignment alignment, const GVec2<int>& box)
{
    mText.clear();
    const std::uint32_t n = text.size();
    bool ended = false;
    // One byte more than the input leaves room for a closing zero. If the reservation fails
    // nothing is copied, and the text becomes just that zero or stays empty.
    if (n && mText.reserve(n + 1)) {
        for (std::uint32_t i = 0; i < n; ++i) {
            (void)mText.push_back(text[i]);
            if (text[i] == 0) {
                ended = true;
                break;
            }
        }
    }
    // The walks below stop only at a zero byte: make sure there is one.
    if (!ended && !mText.push_back(0)) {
        mText.clear();
    }
    mFont = font;
    mCurrentFont = font;
    mColour = colour;
    mFontManager = fontManager;
    mWidth = mHeight = 0;
    mChunks.clear();
    mLines.clear();
    if (mFontManager) mFontManager->ClearCache();
    mMargin = TextEffectMargin(effect);
    // Only the width limits the layout, and a negative one counts as 0; box.y is not read here.
    const unsigned int width = box.x > 0 ? static_cast<unsigned int>(box.x) : 0u;
    // _GetChunks reads the first byte at once, so it must not run without the closing zero.
    // Chunks, lines and size are already cleared by now.
    if (mText.empty()) return;
    _GetChunks(width);
    _MoveChunks(width, alignment);
}

// Places the existing chunks again for a new width or alignment. On false nothing has changed and
// the caller has to run Init. Chunks split for the old width can't be reused, nor can a chunk
// wider than the new one: with a widest chunk of 120, a box of 150 is accepted and one of 100
// refused. The effect is compared by its margin alone, because that is all the layout takes from
// it.
bool CText::Reflow(const unsigned char* text, CFontManager* fontManager, const dtl::CRefPtr<CFont>& font,
                   const gal::TColor& colour, ETextEffect effect, ETextAlignment alignment, const GVec2<int>& box)
{
    const unsigned int width = box.x > 0 ? static_cast<unsigned int>(box.x) : 0u;
    const char* own = reinterpret_cast<const char*>(mText.data());
    if (mText.empty() || !text || fontManager != mFontManager || font != mFont || colour != mColour ||
        TextEffectMargin(effect) != mMargin || mSplit || static_cast<long long>(mWidestChunk) > width ||
        std::strcmp(own, reinterpret_cast<const char*>(text)) != 0)
        return false;
    // What _GetChunks would leave behind besides the chunks.
    lColors[0] = mColour;
    _MoveChunks(width, alignment);
    return true;
}

void CText::Init(const char* text, CFontManager* fontManager, dtl::CRefPtr<CFont> font, const gal::TColor& colour,
                 ETextEffect effect, ETextAlignment alignment, const GVec2<int>& box)
{
    // A null text is laid out as an empty one. The length passed on includes the closing zero, so
    // the main Init finds it and appends none.
    const char* t = text ? text : "";
    const auto* bytes = reinterpret_cast<const unsigned char*>(t);
    Init(dtl::TStrideConstIterator<unsigned char>(bytes, static_cast<std::uint32_t>(std::strlen(t)) + 1), fontManager,
         font, colour, effect, alignment, box);
}

dtl::CRefPtr<CFont> CText::_GetCharFont(unsigned int code)
{
    // The katakana middle dot is looked up as the Latin middle dot. This affects only the choice
    // of font; the chunk keeps its original bytes.
    if (code == 0x30FB) code = 0xB7;
    if (mCurrentFont && mCurrentFont->HasChar(code)) return mCurrentFont;
    return mFontManager ? mFontManager->GetCharFont(code) : dtl::CRefPtr<CFont>();
}

void CText::_SetCurrentFont(unsigned int number)
{
    // An unregistered number keeps the current font: the layout needs one
    // for every later character.
    if (!mFontManager) return;
    dtl::CRefPtr<CFont> font = mFontManager->GetFont(number);
    if (font) mCurrentFont = font;
}

// Stores the characters from begin to end as one chunk, or as several when they are wider than the
// box. Only the first piece carries the separators, since the spaces and line breaks stand in
// front of it.
void CText::CompleteChunk(const unsigned char* begin, const unsigned char* end, const dtl::CRefPtr<CFont>& chunkFont,
                          const gal::TColor& colour, std::int32_t separators, unsigned int width)
{
    const dtl::CRefPtr<CFont>& font = chunkFont ? chunkFont : mCurrentFont;
    // Without any font nothing can measure or draw the characters.
    if (!font || begin >= end) return;
    TTextChunk chunk;
    chunk.font = font;
    chunk.colour = colour;
    chunk.separators = separators;
    chunk.begin = begin;
    chunk.end = end;
    int pen = 0;
    font->GetTextExtents(begin, end, 0, 0, chunk.extentMin, chunk.extentMax, pen);
    const auto limit = static_cast<long long>(width);
    // Each round cuts one piece off the front. With a width of 50 and five characters that each
    // add 20, two fit (40) and a third does not (60), so the pieces hold 2, 2 and 1 characters.
    while (chunk.begin < chunk.end && chunk.extentMax.x - chunk.extentMin.x > limit) {
        // The longest prefix of whole characters that fits; at least one
        // character, so that a character wider than the box ends the split
        // instead of repeating it for ever.
        const unsigned char* cut = chunk.begin;
        const unsigned char* q = chunk.begin;
        while (q < chunk.end && *q) {
            (void)CFont::DecodeChar(q);
            GVec2<int> mn, mx;
            font->GetTextExtents(chunk.begin, q, 0, 0, mn, mx, pen);
            // The first test stops before a character that no longer fits; the second accepts a
            // single character that is too wide by itself and stops behind it.
            if (mx.x - mn.x > limit && cut != chunk.begin) break;
            cut = q;
            if (mx.x - mn.x > limit) break;
        }
        // Nothing would remain behind the cut, so the rest stays whole and is stored after the
        // loop.
        if (cut >= chunk.end) break;
        TTextChunk prefix = chunk;
        prefix.end = cut;
        font->GetTextExtents(prefix.begin, prefix.end, 0, 0, prefix.extentMin, prefix.extentMax, pen);
        (void)mChunks.push_back(prefix);
        // The pieces now depend on this width, which makes Reflow refuse.
        mSplit = true;
        chunk.begin = cut;
        chunk.separators = 0;
        font->GetTextExtents(chunk.begin, chunk.end, 0, 0, chunk.extentMin, chunk.extentMax, pen);
    }
    if (chunk.begin < chunk.end) {
        mWidestChunk = basemath::Max(mWidestChunk, chunk.extentMax.x - chunk.extentMin.x);
        (void)mChunks.push_back(chunk);
    }
}

// Walks the text once and closes a chunk at each separator, command or change of font. Separators
// are counted in one number, 1 for a space and 256 for a line break, which _MoveChunks takes
// apart: two spaces and a line break give 258, that is 258 & 255 = 2 and 258 / 256 = 1. Those
// behind the last chunk are dropped.
void CText::_GetChunks(unsigned int width)
{
    mChunks.clear();
    mSplit = false;
    mWidestChunk = 0;
    gal::TColor colour = mColour;
    // Makes colour command 0 return to the text's own colour.
    lColors[0] = mColour;
    std::int32_t pending = 0;
    const unsigned char* p = mText.data();
    const unsigned char* begin = nullptr; // start of the chunk in progress
    dtl::CRefPtr<CFont> chunkFont;
    // Leaves pending alone, because the callers differ in what the next chunk should start with.
    auto complete = [&](const unsigned char* end) {
        CompleteChunk(begin, end, chunkFont, colour, pending, width);
        begin = nullptr;
        chunkFont.reset();
    };
    while (*p) {
        const unsigned char* at = p;
        const std::uint32_t code = CFont::DecodeChar(p);
        if (code == ' ' || code == '\n') {
            const std::int32_t step = code == ' ' ? 1 : 256;
            if (begin) {
                complete(at);
                pending = step;
            } else {
                pending += step;
            }
            continue;
        }
        if (code == kEscape) {
            // The chunk has to be closed before the command changes the colour or font it is
            // stored with. Without an open chunk pending survives, so a space in front of a
            // command still separates the words around it.
            if (begin) {
                complete(at);
                pending = 0;
            }
            if (!*p) break;
            const std::uint32_t kind = CFont::DecodeChar(p);
            // The character after the escape is swallowed even if it is no known command, and so
            // is the one after C or F when it is no digit.
            if ((kind == 'C' || kind == 'F') && *p) {
                const std::uint32_t d = CFont::DecodeChar(p);
                if (d >= '0' && d <= '9') {
                    if (kind == 'C')
                        colour = lColors[d - '0'];
                    else
                        _SetCurrentFont(d - '0');
                }
            }
            continue;
        }
        dtl::CRefPtr<CFont> font = _GetCharFont(code);
        if (!begin) {
            begin = at;
            chunkFont = font;
            continue;
        }
        // The chunk began with characters that no font has; it takes the first font found instead
        // of being cut.
        if (!chunkFont) {
            chunkFont = font;
            continue;
        }
        if (font != chunkFont) {
            complete(at);
            // The new chunk continues the same word, so no space goes between the two.
            pending = 0;
            begin = at;
            chunkFont = font;
        }
    }
    if (begin) complete(p);
}

// Fills lines from left to right and wraps a chunk that does not fit. Positions are final only
// once breakLine has run for the line, since alignment needs its full width and the baseline its
// largest ascent.
void CText::_MoveChunks(unsigned int width, ETextAlignment alignment)
{
    // Emptied keeping its storage: a text laid out again (Reflow) reuses it.
    (void)mLines.resize(0);
    if (mChunks.empty()) return;
    const int box = static_cast<int>(width > 0x7FFFFFFFu ? 0x7FFFFFFFu : width);
    TLineInfo first;
    first.y = 0;
    first.start = mChunks[0].begin;
    (void)mLines.push_back(first);
    int x = 0, total = 0, ascent = 0, height = 0;
    std::int32_t lineIndex = 0;
    std::uint32_t lineFirst = 0;
    const std::uint32_t count = mChunks.size();

    auto breakLine = [&](std::uint32_t next, int advance) {
        int lineWidth = 0;
        for (std::uint32_t i = lineFirst; i < next; ++i)
            lineWidth = basemath::Max(lineWidth, mChunks[i].position.x + mChunks[i].extentMax.x + 2);
        int offset = mMargin;
        if (alignment == eTextAlignRight)
            offset = box - mMargin - lineWidth;
        else if (alignment == eTextAlignCenter)
            offset = FloorDiv(box - lineWidth - 1, 2);
        // A line wider than the box starts at the left edge: centring 45 in a box of 40 gives -3,
        // which becomes 0.
        offset = basemath::Max(offset, 0);
        for (std::uint32_t i = lineFirst; i < next; ++i) {
            mChunks[i].position.x += offset;
            mChunks[i].position.y = mMargin + ascent + total;
        }
        total += height * advance;
        ascent = height = 0;
        lineFirst = next;
        if (next < count) {
            TLineInfo line;
            line.y = total;
            line.start = mChunks[next].begin;
            line.colour = mChunks[next].colour;
            (void)mLines.push_back(line);
            ++lineIndex;
            x = 0;
        }
    };
    auto place = [&](TTextChunk& chunk) {
        ascent = basemath::Max(ascent, basemath::Max(chunk.font->GetAscent(), -chunk.extentMin.y));
        height = basemath::Max(height, basemath::Max(chunk.font->GetHeight(), chunk.extentMax.y - chunk.extentMin.y));
        chunk.line = lineIndex;
        chunk.position.x = x;
        x += chunk.extentMax.x + 1 - chunk.extentMin.x;
    };

    for (std::uint32_t i = 0; i < count; ++i) {
        TTextChunk& chunk = mChunks[i];
        // Leading spaces indent the first line. When the chunk opens a new line below, breakLine
        // sets x back to 0 and its spaces take no room.
        if (x > 0 || i == 0) {
            int advance = chunk.font->GetSpaceAdvance();
            if (advance == 0 && mCurrentFont) advance = mCurrentFont->GetSpaceAdvance();
            x += (chunk.separators & 255) * advance;
        }
        if (chunk.separators > 255)
            breakLine(i, chunk.separators / 256);
        else if (x + (chunk.extentMax.x + 1 - chunk.extentMin.x) > box)
            breakLine(i, 1);
        place(chunk);
    }
    breakLine(count, 1);

    mWidth = mHeight = 0;
    for (const TTextChunk& chunk : mChunks) {
        mWidth = basemath::Max(mWidth, chunk.position.x + chunk.extentMax.x + mMargin);
        mHeight = basemath::Max(mHeight, chunk.position.y + chunk.extentMax.y + mMargin);
    }
    // An extra entry behind the last line, so that GetCharacterPosition can take a line's bottom
    // from the entry after it.
    TLineInfo closing;
    closing.y = mHeight;
    (void)mLines.push_back(closing);
}

void CText::Render(std::uint32_t* pixels, std::uint32_t pitch, GVec2<int> size) const
{
    if (!pixels || size.x <= 0 || size.y <= 0) return;
    for (const TTextChunk& chunk : mChunks) {
        const int x = chunk.position.x, y = chunk.position.y;
        // The origin may lie outside the buffer; the clip keeps every write inside.
        std::uint32_t* origin = pixels + static_cast<std::ptrdiff_t>(y) * pitch + x;
        // The clip is relative to the chunk's origin and includes its last pixel: in a 64 by 32
        // buffer, a chunk at (10, 12) may draw from (-10, -12) to (53, 19).
        chunk.font->RenderTextRGBA32(chunk.begin, chunk.end, origin, pitch, GVec2<int>(-x, -y),
                                     GVec2<int>(size.x - 1 - x, size.y - 1 - y), chunk.colour);
    }
}

// Finds the box of the character at ch, which must point into this object's own copy of the text.
// It tries the chunks, then the spaces behind a chunk, then the spaces at the start; if none
// matches, both corners are (0, 0).
void CText::GetCharacterPosition(const unsigned char* ch, GVec2<int>* min, GVec2<int>* max) const
{
    GVec2<int> lo(0, 0), hi(0, 0);
    auto lineEnd = [&](std::int32_t line) {
        const std::uint32_t next = static_cast<std::uint32_t>(line) + 1;
        return next < mLines.size() ? mLines[next].y - 1 : 0;
    };
    auto lineTop = [&](std::int32_t line) {
        return static_cast<std::uint32_t>(line) < mLines.size() ? mLines[static_cast<std::uint32_t>(line)].y : 0;
    };
    auto onlySpaces = [](const unsigned char* from, const unsigned char* to) {
        for (const unsigned char* q = from; q < to; ++q)
            if (*q != ' ') return false;
        return true;
    };
    const unsigned char* first = mText.data();
    const unsigned char* last = first + mText.size();
    bool found = false;
    if (ch && ch >= first && ch < last) {
        for (const TTextChunk& chunk : mChunks) {
            if (ch < chunk.begin || ch >= chunk.end) continue;
            GVec2<int> mn, mx;
            int pen = 0;
            // Measures the part in front of ch only to get the pen position where the character
            // itself starts.
            chunk.font->GetTextExtents(chunk.begin, ch, chunk.position.x, chunk.position.y, mn, mx, pen);
            const unsigned char* next = ch;
            (void)CFont::DecodeChar(next);
            chunk.font->GetTextExtents(ch, next, pen, chunk.position.y, lo, hi, pen);
            lo.y = lineTop(chunk.line);
            hi.y = lineEnd(chunk.line);
            found = true;
            break;
        }
        if (!found) {
            for (const TTextChunk& chunk : mChunks) {
                if (ch < chunk.end || !onlySpaces(chunk.end, ch)) continue;
                // A space or the end of the text gets a box without width: two spaces behind a
                // chunk that ends at 40, with an advance of 5, x is 50.
                const int x = chunk.position.x + chunk.extentMax.x +
                              static_cast<int>(ch - chunk.end) * chunk.font->GetSpaceAdvance();
                lo = GVec2<int>(x, lineTop(chunk.line));
                hi = GVec2<int>(x, lineEnd(chunk.line));
                found = true;
                break;
            }
        }
        if (!found && *first && onlySpaces(first, ch)) {
            const int advance = mCurrentFont ? mCurrentFont->GetSpaceAdvance() : 0;
            lo = GVec2<int>(static_cast<int>(ch - first) * advance, 0);
            hi = GVec2<int>(lo.x, mCurrentFont ? mCurrentFont->GetHeight() : 0);
        }
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

} // namespace qor::gui
