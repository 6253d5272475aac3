#pragma once
// A colour of four floats: red, green, blue, alpha, in this order. No
// invariant: values outside 0..1 are kept (they serve as scale factors and
// over-bright colours). The arithmetic works component by component over all
// four components, alpha included.

namespace qor::gal {

struct TColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr TColor() = default;
    constexpr TColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    friend constexpr bool operator==(const TColor&, const TColor&) = default;
};

static_assert(sizeof(TColor) == 16, "a colour is four floats");

constexpr TColor operator+(const TColor& c, float s) { return {c.r + s, c.g + s, c.b + s, c.a + s}; }
constexpr TColor operator-(const TColor& c, float s) { return {c.r - s, c.g - s, c.b - s, c.a - s}; }
constexpr TColor operator+(const TColor& x, const TColor& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr TColor operator-(const TColor& x, const TColor& y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
constexpr TColor operator*(const TColor& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
// Division by 0 follows float rules (infinities, NaN); the caller chooses the divisor.
constexpr TColor operator/(const TColor& c, float s) { return {c.r / s, c.g / s, c.b / s, c.a / s}; }

// Opaque white, opaque black and fully transparent black.
inline constexpr TColor kColorWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr TColor kColorBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr TColor kColorTransparent{0.0f, 0.0f, 0.0f, 0.0f};

} // namespace qor::gal
