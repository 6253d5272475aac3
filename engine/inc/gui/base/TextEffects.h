#pragma once
// Effects on a buffer of 32-bit text pixels (A << 24 | B << 16 | G << 8 | R):
// each works in place on width x height pixels whose rows are `pitch`
// pixels apart, and computes every output pixel from the pixels as they
// were before the effect. Sums leave out pixels outside the buffer; alphas
// are clamped to 255; integer divisions round down. A colour argument is
// R | G << 8 | B << 16.

#include <cstdint>

#include "dtl/vector.h"
#include "gal/base/Color.h"

namespace qor::gui {

// Widest buffer the line-based effects take; Stroke and Shadow process a
// buffer of this width, Strong and StrokeDown leave it unchanged.
constexpr std::uint32_t kTextEffectMaxWidth = 1024;

// Alpha grows by a quarter of the 5 x 5 alpha sum; colour blends from the
// outline colour towards the pixel's own by the pixel's coverage.
void Stroke(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
            std::uint32_t colour);
// As Stroke with the 3 x 3 block above and left of (and including) the pixel.
void Shadow(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
            std::uint32_t colour);
// Alpha grows by the 8 neighbours' alphas (3/64 inside, 1/16 on the two
// outermost rows and columns); colour unchanged.
void Strong(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height);
// A dark tail of three pixels downwards.
void StrokeDown(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height);
// Stroke, then four box blurs of radii 1, 2, 1, 2. The result for a
// picture seen before (the same size, pixels and colour) comes from a
// bounded memo shared by all callers, for Blur and Glow alike.
void Blur(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour);
// As Blur, keeping per channel the larger of the blurred and the input value.
void Glow(std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, std::uint32_t colour);

using TFloatImage = dtl::vector<dtl::vector<gal::TColor>>;
// One box-blur pass of radius r from source into target (same shape; target
// is resized to it). Samples outside: a row outside the image takes its
// bottom-right pixel, a column outside takes the last pixel of its row.
// Each sum adds its samples from 0 in order, the row's first, then the
// column's. Source and target may be the same picture. Target is left empty
// for rows of different lengths, no rows, a negative radius or one whose
// 2r + 1 overflows an int, and when there is no memory.
void BlurPixels(TFloatImage& source, TFloatImage& target, int radius);
// The sample rule of BlurPixels on unsigned coordinates (negative ones wrap
// to large values and count as outside).
void GetIndex(unsigned int& x, unsigned int& y, const unsigned int& width, const unsigned int& height);

} // namespace qor::gui
