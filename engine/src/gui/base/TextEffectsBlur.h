#pragma once
// The box blur of the text effects over raw rows: its scratch, kept across
// passes, and the sums of each pass.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dtl/vector.h"
#include "gal/base/Color.h"

namespace qor::gui::boxblur {

// The blur passes run over raw row pointers: indexing through the vectors
// (a call per sample in the sanitized build) and the sample rule's tests
// stay out of the inner loops. Every sum adds its samples in the order of
// the direct form, left to right and top to bottom, starting at 0, so the
// floats are the same bit for bit (a running sum would round differently).
[[gnu::always_inline]] inline void AddTo(gal::TColor& sum, const gal::TColor& s)
{
    sum.r += s.r;
    sum.g += s.g;
    sum.b += s.b;
    sum.a += s.a;
}

// first[0] + first[1] + ... in this order, written out.
template <std::size_t... I>
[[gnu::always_inline]] inline gal::TColor Unrolled(const gal::TColor* first, std::index_sequence<I...>)
{
    gal::TColor sum(0, 0, 0, 0);
    (AddTo(sum, first[I]), ...);
    return sum;
}

// The 2r + 1 samples from `first`: written out for the radii known when
// compiling (R >= 0), a loop otherwise.
template <int R> inline gal::TColor RunSum(const gal::TColor* first, int radius)
{
    if constexpr (R >= 0) {
        (void)radius;
        return Unrolled(first, std::make_index_sequence<std::size_t(2 * R + 1)>());
    } else {
        gal::TColor sum(0, 0, 0, 0);
        for (int i = 0, n = 2 * radius + 1; i < n; ++i) AddTo(sum, first[i]);
        return sum;
    }
}

// The horizontal sums of one row: a column outside the row (left or right)
// takes the row's last pixel. R is the radius when known when compiling
// (the glow's 1 and 2), else -1 and `radius` holds it.
template <int R> void RowSums(const gal::TColor* in, gal::TColor* out, std::uint32_t width, int radius)
{
    const std::uint32_t r = std::uint32_t(R >= 0 ? R : radius);
    const std::uint32_t lo = r < width ? r : width;
    const std::uint32_t hi = width > 2 * r ? width - r : lo;
    const long w = long(width);
    auto edge = [&](std::uint32_t k) {
        gal::TColor sum(0, 0, 0, 0);
        for (long x = long(k) - long(r); x <= long(k) + long(r); ++x) AddTo(sum, in[x < 0 || x >= w ? w - 1 : x]);
        out[k] = sum;
    };
    for (std::uint32_t k = 0; k < lo; ++k) edge(k);
    for (std::uint32_t k = lo; k < hi; ++k) out[k] = RunSum<R>(in + (k - r), radius);
    for (std::uint32_t k = hi; k < width; ++k) edge(k);
}

inline gal::TColor Divided(const gal::TColor& sum, float area)
{
    return gal::TColor(sum.r / area, sum.g / area, sum.b / area, sum.a / area);
}

template <std::size_t... I>
void ColumnSumsOf(const gal::TColor* const* table, gal::TColor* out, std::uint32_t width, float area,
                  std::index_sequence<I...>)
{
    // The rows in locals of their own, so that the loop keeps them in registers.
    const gal::TColor* rows[] = {table[I]...};
    for (std::uint32_t k = 0; k < width; ++k) {
        gal::TColor sum(0, 0, 0, 0);
        (AddTo(sum, rows[I][k]), ...);
        out[k] = Divided(sum, area);
    }
}

// One output row from the 2r + 1 rows of horizontal sums `table` points at.
template <int R>
void ColumnSums(const gal::TColor* const* table, gal::TColor* out, std::uint32_t width, int radius, float area)
{
    if constexpr (R >= 0) {
        (void)radius;
        ColumnSumsOf(table, out, width, area, std::make_index_sequence<std::size_t(2 * R + 1)>());
    } else {
        for (std::uint32_t k = 0; k < width; ++k) {
            gal::TColor sum(0, 0, 0, 0);
            for (int i = 0, n = 2 * radius + 1; i < n; ++i) AddTo(sum, table[i][k]);
            out[k] = Divided(sum, area);
        }
    }
}

// n elements in `v` left for the caller to write: the blur writes every
// cell before it reads it, and filling them first costs a pass of its own.
[[nodiscard]] inline bool Uninitialised(dtl::vector<gal::TColor>& v, std::uint32_t n)
{
    v.clear();
    return v.reserve(n) && v.extend(n);
}

// The scratch of the blur passes: the horizontal sums of every row, one row
// standing for the rows outside the image, and the table of the rows one
// output row sums. Kept across passes so a glow's four passes allocate once.
class CBoxBlur {
public:
    // Largest radius taken: 2r + 1 stays an int.
    static constexpr int kMaxRadius = (0x7FFFFFFF - 1) / 2;

    [[nodiscard]] bool Prepare(std::uint32_t width, std::uint32_t height, int radius)
    {
        const std::uint64_t cells = (std::uint64_t(height) + 1) * width;
        if (cells > 0xFFFFFFFFu || (mSums.size() < cells && !Uninitialised(mSums, std::uint32_t(cells)))) return false;
        return mTable.size() >= std::uint32_t(2 * radius + 1) || mTable.resize(std::uint32_t(2 * radius + 1));
    }

    // source(j) and target(j) give row j's pixels; Prepare has succeeded for
    // the shape and radius.
    template <class TSource, class TTarget>
    void Run(const TSource& source, const TTarget& target, std::uint32_t width, std::uint32_t height, int radius)
    {
        if (radius == 1)
            Passes<1>(source, target, width, height, radius);
        else if (radius == 2)
            Passes<2>(source, target, width, height, radius);
        else
            Passes<-1>(source, target, width, height, radius);
    }

private:
    template <int R, class TSource, class TTarget>
    void Passes(const TSource& source, const TTarget& target, std::uint32_t width, std::uint32_t height, int radius)
    {
        gal::TColor* sums = mSums.data();
        for (std::uint32_t j = 0; j < height; ++j) RowSums<R>(source(j), sums + std::size_t(j) * width, width, radius);
        // A row outside the image contributes 2r + 1 copies of the bottom-right pixel.
        const gal::TColor& corner = source(height - 1)[width - 1];
        const float span = float(2 * radius + 1);
        const gal::TColor outside(corner.r * span, corner.g * span, corner.b * span, corner.a * span);
        gal::TColor* outsideRow = sums + std::size_t(height) * width;
        for (std::uint32_t k = 0; k < width; ++k) outsideRow[k] = outside;
        const float area = span * span;
        const gal::TColor** table = mTable.data();
        const long n = 2 * long(radius) + 1;
        for (std::uint32_t j = 0; j < height; ++j) {
            for (long i = 0; i < n; ++i) {
                const long y = long(j) - long(radius) + i;
                table[i] = y >= 0 && y < long(height) ? sums + std::size_t(y) * width : outsideRow;
            }
            ColumnSums<R>(table, target(j), width, radius, area);
        }
    }

    dtl::vector<gal::TColor> mSums;
    dtl::vector<const gal::TColor*> mTable;
};

} // namespace qor::gui::boxblur
