#pragma once
// Row-major matrices acting on column vectors; element (row r, column c) at
// index 4r + c. A GMat3x4 is three rows of four: the 3x3 block is the linear
// part and the fourth column (indices 3, 7, 11) the translation; read as 4x4
// its missing last row is (0, 0, 0, 1). Storage only: aggregates, so
// GMat3x4<float>{{...}} lists the elements row by row.

namespace qor {

template <class T> struct GMat3x4 {
    T m[12];

    constexpr T& operator()(unsigned int r, unsigned int c) { return m[4 * r + c]; }
    constexpr const T& operator()(unsigned int r, unsigned int c) const { return m[4 * r + c]; }

    friend constexpr bool operator==(const GMat3x4&, const GMat3x4&) = default;
};

template <class T> struct GMat4x4 {
    T m[16];

    constexpr T& operator()(unsigned int r, unsigned int c) { return m[4 * r + c]; }
    constexpr const T& operator()(unsigned int r, unsigned int c) const { return m[4 * r + c]; }

    friend constexpr bool operator==(const GMat4x4&, const GMat4x4&) = default;
};

} // namespace qor

namespace qor {

// Three rows of three: a rotation or another linear map without translation.
template <class T> struct GMat3x3 {
    T m[9];

    constexpr T& operator()(unsigned int r, unsigned int c) { return m[3 * r + c]; }
    constexpr const T& operator()(unsigned int r, unsigned int c) const { return m[3 * r + c]; }

    friend constexpr bool operator==(const GMat3x3&, const GMat3x3&) = default;
};

} // namespace qor

namespace qor {

// Products of matrices; a GMat3x4 is read as 4x4 with the last row
// (0, 0, 0, 1). Each element sums its terms in column order k = 0, 1, 2, 3.
template <class T> constexpr GMat4x4<T> Multiply(const GMat4x4<T>& a, const GMat3x4<T>& b)
{
    GMat4x4<T> out{};
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + (c == 3 ? a(r, 3) : T(0));
    return out;
}

template <class T> constexpr GMat3x4<T> Multiply(const GMat3x4<T>& a, const GMat3x4<T>& b)
{
    GMat3x4<T> out{};
    for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + (c == 3 ? a(r, 3) : T(0));
    return out;
}

template <class T> constexpr GMat4x4<T> Multiply(const GMat4x4<T>& a, const GMat4x4<T>& b)
{
    GMat4x4<T> out{};
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + a(r, 3) * b(3, c);
    return out;
}

} // namespace qor
