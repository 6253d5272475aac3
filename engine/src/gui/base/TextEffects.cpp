// The text effects: integer neighbourhood filters on the alpha channel and
// float box blurs.
#include "gui/base/TextEffects.h"

#include <cstddef>
#include <utility>

#include "gui/base/TextEffectsBlur.h"
#include "gui/base/TextEffectsMemo.h"

namespace qor::gui {

namespace {

using boxblur::CBoxBlur;
using boxblur::Uninitialised;

// Applies outlines, shadows, thickening, blurs and glows in place to 32-bit pixels that hold red
// in the low byte and alpha in the top one. The stroke-like effects take a packed copy, build a
// table of alpha sums over it and compute each new pixel from the copy, so no pixel reads a
// neighbour already changed. Blur and Glow ask the shared memo first and otherwise stroke the
// picture, convert it to floats and run four box blur passes. The caller's rows lie `pitch` pixels
// apart, those of the copies `width`.
std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }
std::uint32_t Clamp(std::uint32_t v) { return v > 255 ? 255 : v; }

// A copy of the buffer taken before an effect writes into it.
bool Snapshot(const std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
              dtl::vector<std::uint32_t>& out)
{
    // The product is checked in 64 bits first, because the one passed to resize is taken in 32 and
    // would wrap: 65536 x 65536 would ask for 0 cells.
    if (std::uint64_t(width) * height > 0xFFFFFFFFu || !out.resize(width * height)) return false;
    std::uint32_t* copy = out.data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) copy[std::size_t(y) * width + x] = pixels[std::size_t(y) * pitch + x];
    return true;
}

// Sums of the input alphas over rectangles in constant time: entry
// (y + 1) * (w + 1) + (x + 1) holds the sum over columns 0..x of rows 0..y.
// 1024 x 1024 alphas of 255 stay below 2^32.
class CAlphaSums {
public:
    bool Build(const dtl::vector<std::uint32_t>& in, std::uint32_t width, std::uint32_t height)
    {
        mWidth = width;
        mHeight = height;
        // The table has one more row and column than the picture. The loops never write those, so
        // the fill with 0 is what makes sums touching the top or left border right.
        if ((std::uint64_t(width) + 1) * (std::uint64_t(height) + 1) > 0xFFFFFFFFu ||
            !mSums.resize((width + 1) * (height + 1), 0u))
            return false;
        const std::uint32_t* pixels = in.data();
        std::uint32_t* sums = mSums.data();
        const std::size_t w = std::size_t(width) + 1;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint32_t row = 0;
            for (std::uint32_t x = 0; x < width; ++x) {
                row += pixels[std::size_t(y) * width + x] >> 24;
                // The rectangle down to the row above, plus this row so far. For alphas 1, 2 over
                // 3, 4 the table's rows are 0 0 0, 0 1 3 and 0 4 10.
                sums[(y + 1) * w + x + 1] = sums[y * w + x + 1] + row;
            }
        }
        return true;
    }
    // Columns [x0, x1] and rows [y0, y1], clipped to the buffer.
    [[gnu::always_inline]] std::uint32_t Sum(long x0, long y0, long x1, long y1) const
    {
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 >= long(mWidth)) x1 = long(mWidth) - 1;
        if (y1 >= long(mHeight)) y1 = long(mHeight) - 1;
        // Clipping turns a rectangle that lies wholly outside the buffer into a reversed one,
        // which counts as empty.
        if (x1 < x0 || y1 < y0) return 0;
        const std::size_t w = std::size_t(mWidth) + 1;
        const std::uint32_t* s = mSums.data();
        // The sum down to the lower right corner, less the part above, less the part to the left,
        // plus the piece taken off twice. In the 2 x 2 example, pixel (1, 1) alone is 10 - 3 - 4 +
        // 1 = 4.
        return s[std::size_t(y1 + 1) * w + std::size_t(x1 + 1)] - s[std::size_t(y0) * w + std::size_t(x1 + 1)] -
               s[std::size_t(y1 + 1) * w + std::size_t(x0)] + s[std::size_t(y0) * w + std::size_t(x0)];
    }

private:
    dtl::vector<std::uint32_t> mSums;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
};

// Mixes the pixel's colour with the outline colour, weighted by t, the scaled product of old and
// new alpha. Where the old alpha is 0, t is 0 and the outline colour comes out exactly; at 255 and
// 255, t is 254, so a channel of 200 over an outline of 0 becomes 198. The two weights add up to
// 256, so a channel stays within 255 and cannot spill into the next.
std::uint32_t Outline(std::uint32_t pixel, std::uint32_t newAlpha, std::uint32_t colour)
{
    const std::uint32_t t = Alpha(pixel) * newAlpha / 256;
    std::uint32_t out = newAlpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t o = (pixel >> shift) & 0xFFu, c = (colour >> shift) & 0xFFu;
        out |= (o * t / 256 + c * (256 - t) / 256) << shift;
    }
    return out;
}

// The stroke sums the 5 x 5 square around each pixel, the shadow the 3 x 3 square ending at it, so
// that a shadow spreads only right and down. A quarter of the sum is added to the pixel's own
// alpha, which the sum counts too. A lone pixel of 255 gives each clear pixel in reach 255 / 4 =
// 63, and itself 318, held at 255.
void StrokeLike(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
                std::uint32_t colour, bool shadow)
{
    dtl::vector<std::uint32_t> in;
    CAlphaSums sums;
    if (width > kTextEffectMaxWidth || !Snapshot(pixels, pitch, width, height, in) || !sums.Build(in, width, height))
        return;
    const std::uint32_t* before = in.data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Signed, because the window of the first two columns and rows starts outside the
            // buffer; Sum clips it.
            const long lx = long(x), ly = long(y);
            const std::uint32_t s =
                shadow ? sums.Sum(lx - 2, ly - 2, lx, ly) : sums.Sum(lx - 2, ly - 2, lx + 2, ly + 2);
            const std::uint32_t p = before[std::size_t(y) * width + x];
            pixels[std::size_t(y) * pitch + x] = Outline(p, Clamp(Alpha(p) + s / 4), colour);
        }
}

std::uint32_t ToByte(float v)
{
    // The negated test sends NaN to 0 as well, so the cast below only sees values between 0 and
    // 255, where it is defined and drops the fraction.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
}

std::uint32_t ToPixel(const gal::TColor& c)
{
    return ToByte(c.r) | (ToByte(c.g) << 8) | (ToByte(c.b) << 16) | (ToByte(c.a) << 24);
}

gal::TColor ToColor(std::uint32_t p)
{
    return gal::TColor(float(p & 0xFFu), float((p >> 8) & 0xFFu), float((p >> 16) & 0xFFu), float(p >> 24));
}

// Stroke, then the four blur passes over two flat images; the result is in
// the returned pointer (into `store`), null when there is no memory.
const gal::TColor* StrokeAndBlur(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t colour, dtl::vector<gal::TColor>& store)
{
    // Comes first because the loop below reads the stroked pixels back.
    Stroke(pixels, pitch, width, height, colour);
    const std::uint64_t cells = std::uint64_t(width) * height;
    CBoxBlur blur;
    // One block holds both images. Prepare gets the larger radius, 2, whose table of 5 rows also
    // serves the passes of radius 1.
    if (2 * cells > 0xFFFFFFFFu || !Uninitialised(store, std::uint32_t(2 * cells)) || !blur.Prepare(width, height, 2))
        return nullptr;
    gal::TColor* a = store.data();
    gal::TColor* b = a + cells;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            a[std::size_t(y) * width + x] = ToColor(pixels[std::size_t(y) * pitch + x]);
    auto rowsOf = [width](gal::TColor* image) {
        return [image, width](std::uint32_t j) { return image + std::size_t(j) * width; };
    };
    // Each pass reads one image and writes the other, so an even number of passes brings the
    // result back to `a`. The second image holds nothing usable until the first pass has written
    // it.
    blur.Run(rowsOf(a), rowsOf(b), width, height, 1);
    blur.Run(rowsOf(b), rowsOf(a), width, height, 2);
    blur.Run(rowsOf(a), rowsOf(b), width, height, 1);
    blur.Run(rowsOf(b), rowsOf(a), width, height, 2);
    return a;
}

// Runs `effect` on the picture unless the memo holds its result for it, and
// keeps what the effect made. The effect gets the picture as it was and
// returns false when it could not finish (no memory): nothing is kept then.
template <class TEffect>
void Memoised(CTextEffectsMemo::EKind kind, std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width,
              std::uint32_t height, std::uint32_t colour, const TEffect& effect)
{
    if (!width || !height) return;
    CTextEffectsMemo& memo = CTextEffectsMemo::Shared();
    const bool keep = CTextEffectsMemo::Fits(width, height);
    // Taken before the effect runs, since the effect overwrites these pixels and the memo looks
    // pictures up as they came in.
    const std::uint64_t hash = keep ? CTextEffectsMemo::Hash(pixels, pitch, width, height) : 0u;
    if (keep && memo.Find(kind, pixels, pitch, width, height, colour, hash)) return;
    dtl::vector<std::uint32_t> input;
    if (!Snapshot(pixels, pitch, width, height, input)) return;
    // The effect stands on the left so that it also runs for pictures too large to keep. By then
    // `pixels` holds the result and only `input` the original.
    if (effect(input) && keep) memo.Keep(kind, input.data(), pixels, pitch, width, height, colour, hash);
}

} // namespace

void Stroke(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour)
{
    StrokeLike(pixels, pitch, width, height, colour, false);
}

void Shadow(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour)
{
    StrokeLike(pixels, pitch, width, height, colour, true);
}

// Thickens glyphs by raising alpha alone; the colour bits stay. With all eight neighbours at 255
// their sum is 2040, which adds 63 + 31 = 94 to an inner pixel. A pixel on a side has five
// neighbours, whose 1275 adds 79 by the border's larger share.
void Strong(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height)
{
    dtl::vector<std::uint32_t> in;
    CAlphaSums sums;
    if (width >= kTextEffectMaxWidth || !Snapshot(pixels, pitch, width, height, in) || !sums.Build(in, width, height))
        return;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const long lx = long(x), ly = long(y);
            const std::uint32_t p = in[y * width + x];
            const std::uint32_t s = sums.Sum(lx - 1, ly - 1, lx + 1, ly + 1) - Alpha(p);
            // Adding 2 to x, not taking 2 from width, keeps the unsigned test right for very
            // narrow pictures. At width 5 only column 2 is inner.
            const bool inner = x >= 2 && y >= 2 && x + 2 < width && y + 2 < height;
            const std::uint32_t a = Clamp(Alpha(p) + (inner ? s / 32 + s / 64 : s / 16));
            pixels[std::size_t(y) * pitch + x] = (p & 0x00FFFFFFu) | (a << 24);
        }
}

// Smears alpha downwards: the new alpha is about 7/16 of the sum over the pixel and the three
// above it, and the colour darkens towards black. The old alpha is not added on top, so a lone
// pixel of 255 drops to 63 + 31 + 15 = 109, the same value the three clear pixels below it get.
void StrokeDown(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height)
{
    dtl::vector<std::uint32_t> in;
    CAlphaSums sums;
    if (width >= kTextEffectMaxWidth || !Snapshot(pixels, pitch, width, height, in) || !sums.Build(in, width, height))
        return;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const long lx = long(x), ly = long(y);
            const std::uint32_t p = in[y * width + x];
            const std::uint32_t s = sums.Sum(lx, ly - 3, lx, ly);
            const std::uint32_t a = Clamp(s / 4 + s / 8 + s / 16);
            // A clear pixel has t = 0 and turns black with alpha a. For the lone pixel t is 255 *
            // 109 / 256 = 108, so a channel of 200 becomes 84.
            const std::uint32_t t = Alpha(p) * a / 256;
            std::uint32_t out = a << 24;
            for (int shift = 0; shift < 24; shift += 8) out |= (((p >> shift) & 0xFFu) * t / 256) << shift;
            pixels[std::size_t(y) * pitch + x] = out;
        }
}

void Blur(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour)
{
    Memoised(CTextEffectsMemo::eKindBlur, pixels, pitch, width, height, colour, [&](const dtl::vector<std::uint32_t>&) {
        dtl::vector<gal::TColor> store;
        const gal::TColor* image = StrokeAndBlur(pixels, pitch, width, height, colour, store);
        if (!image) return false;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                pixels[std::size_t(y) * pitch + x] = ToPixel(image[std::size_t(y) * width + x]);
        return true;
    });
}

// Lays the sharp original over its stroked and blurred version by taking the larger value of each
// channel, alpha included, so no channel falls below the original's.
void Glow(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour)
{
    Memoised(CTextEffectsMemo::eKindGlow, pixels, pitch, width, height, colour,
             [&](const dtl::vector<std::uint32_t>& input) {
                 dtl::vector<gal::TColor> store;
                 const gal::TColor* image = StrokeAndBlur(pixels, pitch, width, height, colour, store);
                 if (!image) return false;
                 // The original has to come from the snapshot, as StrokeAndBlur has already
                 // stroked `pixels`.
                 const std::uint32_t* sharp = input.data();
                 auto larger = [](float a, float b) { return a > b ? a : b; };
                 for (std::uint32_t y = 0; y < height; ++y)
                     for (std::uint32_t x = 0; x < width; ++x) {
                         const gal::TColor& a = image[std::size_t(y) * width + x];
                         const gal::TColor b = ToColor(sharp[std::size_t(y) * width + x]);
                         pixels[std::size_t(y) * pitch + x] = ToPixel(
                             gal::TColor(larger(a.r, b.r), larger(a.g, b.g), larger(a.b, b.b), larger(a.a, b.a)));
                     }
                 return true;
             });
}

// Applies the blur's rule for samples outside the picture: a row past the end gives the
// bottom-right pixel whatever x was, a column past the end the last pixel of its row. For 10 x 5,
// (3, 7) becomes (9, 4) and (12, 2) becomes (9, 2). Width and height must not be 0, or the
// subtraction wraps.
void GetIndex(unsigned int& x, unsigned int& y, const unsigned int& width, const unsigned int& height)
{
    if (y >= height) {
        y = height - 1;
        x = width - 1;
    } else if (x >= width) {
        x = width - 1;
    }
}

// An empty or ragged source, a radius out of range or a lack of memory leaves the target empty,
// and with it the source when both are one picture.
void BlurPixels(TFloatImage& source, TFloatImage& target, int radius)
{
    const std::uint32_t height = source.size();
    const std::uint32_t width = height ? source[0].size() : 0u;
    bool valid = width && radius >= 0 && radius <= CBoxBlur::kMaxRadius;
    for (std::uint32_t j = 0; valid && j < height; ++j) valid = source[j].size() == width;
    // Written into a picture of its own when source and target are one.
    TFloatImage own;
    TFloatImage& out = &source == &target ? own : target;
    // When source and target are one, this clears `own` and not the picture still to be read.
    out.clear();
    CBoxBlur blur;
    if (!valid || !blur.Prepare(width, height, radius) || !out.resize(height)) {
        target.clear();
        return;
    }
    // Rows need their full width before Run, which writes through raw pointers and does not grow
    // them.
    for (std::uint32_t j = 0; j < height; ++j)
        if (!out[j].resize(width)) {
            target.clear();
            return;
        }
    blur.Run([&source](std::uint32_t j) { return static_cast<const gal::TColor*>(source[j].data()); },
             [&out](std::uint32_t j) { return out[j].data(); }, width, height, radius);
    if (&out == &own) target = std::move(own);
}

} // namespace qor::gui
