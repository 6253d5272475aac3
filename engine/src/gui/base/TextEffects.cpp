// The text effects: integer neighbourhood filters on the alpha channel and
// float box blurs.
#include "gui/base/TextEffects.h"

namespace qor::gui {

namespace {

std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }
std::uint32_t Clamp(std::uint32_t v) { return v > 255 ? 255 : v; }

// A copy of the buffer taken before an effect writes into it.
bool Snapshot(const std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
              dtl::vector<std::uint32_t>& out)
{
    if (!out.resize(width * height)) return false;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) out[y * width + x] = pixels[std::size_t(y) * pitch + x];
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
        if (!mSums.resize((width + 1) * (height + 1), 0u)) return false;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint32_t row = 0;
            for (std::uint32_t x = 0; x < width; ++x) {
                row += in[y * width + x] >> 24;
                mSums[(y + 1) * (width + 1) + x + 1] = mSums[y * (width + 1) + x + 1] + row;
            }
        }
        return true;
    }
    // Columns [x0, x1] and rows [y0, y1], clipped to the buffer.
    std::uint32_t Sum(long x0, long y0, long x1, long y1) const
    {
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 >= long(mWidth)) x1 = long(mWidth) - 1;
        if (y1 >= long(mHeight)) y1 = long(mHeight) - 1;
        if (x1 < x0 || y1 < y0) return 0;
        const std::size_t w = mWidth + 1;
        return mSums[std::size_t(y1 + 1) * w + std::size_t(x1 + 1)] - mSums[std::size_t(y0) * w + std::size_t(x1 + 1)] -
               mSums[std::size_t(y1 + 1) * w + std::size_t(x0)] + mSums[std::size_t(y0) * w + std::size_t(x0)];
    }

private:
    dtl::vector<std::uint32_t> mSums;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
};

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

void StrokeLike(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
                std::uint32_t colour, bool shadow)
{
    dtl::vector<std::uint32_t> in;
    CAlphaSums sums;
    if (width > kTextEffectMaxWidth || !Snapshot(pixels, pitch, width, height, in) || !sums.Build(in, width, height))
        return;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const long lx = long(x), ly = long(y);
            const std::uint32_t s =
                shadow ? sums.Sum(lx - 2, ly - 2, lx, ly) : sums.Sum(lx - 2, ly - 2, lx + 2, ly + 2);
            const std::uint32_t p = in[y * width + x];
            pixels[std::size_t(y) * pitch + x] = Outline(p, Clamp(Alpha(p) + s / 4), colour);
        }
}

bool ToFloat(const std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
             TFloatImage& image)
{
    image.clear();
    if (!image.resize(height)) return false;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!image[y].resize(width)) return false;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[std::size_t(y) * pitch + x];
            image[y][x] =
                gal::TColor(float(p & 0xFFu), float((p >> 8) & 0xFFu), float((p >> 16) & 0xFFu), float(p >> 24));
        }
    }
    return true;
}

std::uint32_t ToByte(float v)
{
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
}

std::uint32_t ToPixel(const gal::TColor& c)
{
    return ToByte(c.r) | (ToByte(c.g) << 8) | (ToByte(c.b) << 16) | (ToByte(c.a) << 24);
}

// Stroke, then the four blur passes; the result is in `image`.
bool StrokeAndBlur(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
                   std::uint32_t colour, TFloatImage& image)
{
    Stroke(pixels, pitch, width, height, colour);
    TFloatImage other;
    if (!ToFloat(pixels, pitch, width, height, image)) return false;
    BlurPixels(image, other, 1);
    BlurPixels(other, image, 2);
    BlurPixels(image, other, 1);
    BlurPixels(other, image, 2);
    return image.size() == height;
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
            const bool inner = x >= 2 && y >= 2 && x + 2 < width && y + 2 < height;
            const std::uint32_t a = Clamp(Alpha(p) + (inner ? s / 32 + s / 64 : s / 16));
            pixels[std::size_t(y) * pitch + x] = (p & 0x00FFFFFFu) | (a << 24);
        }
}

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
            const std::uint32_t t = Alpha(p) * a / 256;
            std::uint32_t out = a << 24;
            for (int shift = 0; shift < 24; shift += 8) out |= (((p >> shift) & 0xFFu) * t / 256) << shift;
            pixels[std::size_t(y) * pitch + x] = out;
        }
}

void Blur(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour)
{
    TFloatImage image;
    if (!width || !height || !StrokeAndBlur(pixels, pitch, width, height, colour, image)) return;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) pixels[std::size_t(y) * pitch + x] = ToPixel(image[y][x]);
}

void Glow(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour)
{
    TFloatImage input, image;
    if (!width || !height || !ToFloat(pixels, pitch, width, height, input) ||
        !StrokeAndBlur(pixels, pitch, width, height, colour, image))
        return;
    auto larger = [](float a, float b) { return a > b ? a : b; };
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const gal::TColor& a = image[y][x];
            const gal::TColor& b = input[y][x];
            pixels[std::size_t(y) * pitch + x] =
                ToPixel(gal::TColor(larger(a.r, b.r), larger(a.g, b.g), larger(a.b, b.b), larger(a.a, b.a)));
        }
}

void GetIndex(unsigned int& x, unsigned int& y, const unsigned int& width, const unsigned int& height)
{
    if (y >= height) {
        y = height - 1;
        x = width - 1;
    } else if (x >= width) {
        x = width - 1;
    }
}

void BlurPixels(TFloatImage& source, TFloatImage& target, int radius)
{
    const unsigned int height = source.size();
    const unsigned int width = height ? source[0].size() : 0u;
    target.clear();
    for (unsigned int j = 0; j < height; ++j)
        if (source[j].size() != width) return;
    if (!height || !width || radius < 0 || !target.resize(height)) return;
    // The sample rule makes the box separable: a row inside the image sums
    // its samples with columns outside taking the row's last pixel; a row
    // outside contributes 2r + 1 copies of the bottom-right pixel.
    dtl::vector<gal::TColor> rows;
    if (!rows.resize(width * height)) {
        target.clear();
        return;
    }
    auto add = [](gal::TColor& sum, const gal::TColor& s) {
        sum.r += s.r;
        sum.g += s.g;
        sum.b += s.b;
        sum.a += s.a;
    };
    for (unsigned int j = 0; j < height; ++j)
        for (unsigned int k = 0; k < width; ++k) {
            gal::TColor sum(0, 0, 0, 0);
            for (int dk = -radius; dk <= radius; ++dk) {
                unsigned int x = k + static_cast<unsigned int>(dk), y = j;
                GetIndex(x, y, width, height);
                add(sum, source[y][x]);
            }
            rows[j * width + k] = sum;
        }
    const gal::TColor& corner = source[height - 1][width - 1];
    const float span = float(2 * radius + 1);
    const gal::TColor outside(corner.r * span, corner.g * span, corner.b * span, corner.a * span);
    const float area = span * span;
    for (unsigned int j = 0; j < height; ++j) {
        if (!target[j].resize(width)) {
            target.clear();
            return;
        }
        for (unsigned int k = 0; k < width; ++k) {
            gal::TColor sum(0, 0, 0, 0);
            for (int dj = -radius; dj <= radius; ++dj) {
                const unsigned int y = j + static_cast<unsigned int>(dj);
                add(sum, y < height ? rows[y * width + k] : outside);
            }
            target[j][k] = gal::TColor(sum.r / area, sum.g / area, sum.b / area, sum.a / area);
        }
    }
}

} // namespace qor::gui
