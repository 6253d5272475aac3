#pragma once
// Floats of the text notation: read correctly rounded from their decimal
// digits, and written so that they read back as the same bits.

namespace qor::res::text {

// Converts "digits.digits" (at least one digit before the point; the point
// and fraction may be absent) to the nearest float, negated for `negative`
// (so "-0.0" gives -0.0). A value too small for a float gives zero of its
// sign. False, with `out` unchanged, when the value is too large for a float.
bool DecimalToFloat(const char* text, unsigned int length, bool negative, float& out);

// The short case of DecimalToFloat for a reader that has summed the digits
// itself: `mantissa` is every digit of the number read as one integer and
// `places` the count of those after the point. When the mantissa is at most
// 2^24 and there are at most ten places, `out` (not negated) is the value
// DecimalToFloat gives for that text of at most 19 bytes, and the answer is
// true; false otherwise, `out` unchanged.
bool ExactDecimalToFloat(unsigned long long mantissa, unsigned int places, float& out);

// Writes `value` as the notation's float: "%f" (six fraction digits) when
// that text reads back as the same bits, else the shortest fixed-point text
// that does, always with a point. Answers the length written (the text is
// zero-terminated), or 0 for a value that is not finite or a buffer of fewer
// than kFloatTextSize bytes.
constexpr unsigned int kFloatTextSize = 128;
unsigned int FloatToText(float value, char* buffer, unsigned int size);

} // namespace qor::res::text
