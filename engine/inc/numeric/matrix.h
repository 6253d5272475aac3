#pragma once
// Row-major matrices acting on column vectors; element (row r, column c) at
// index 4r + c. A GMat3x4 is three rows of four: the 3x3 block is the linear
// part and the fourth column (indices 3, 7, 11) the translation; read as 4x4
// its missing last row is (0, 0, 0, 1). Storage only: aggregates, so
// GMat3x4<float>{{...}} lists the elements row by row.

namespace qor {

template <class T>
struct GMat3x4 {
  T m[12];


  constexpr T& operator()(unsigned int r, unsigned int c) { return m[4 * r + c]; }
  constexpr const T& operator()(unsigned int r, unsigned int c) const { return m[4 * r + c]; }

  friend constexpr bool operator==(const GMat3x4&, const GMat3x4&) = default;
};

template <class T>
struct GMat4x4 {
  T m[16];


  constexpr T& operator()(unsigned int r, unsigned int c) { return m[4 * r + c]; }
  constexpr const T& operator()(unsigned int r, unsigned int c) const { return m[4 * r + c]; }

  friend constexpr bool operator==(const GMat4x4&, const GMat4x4&) = default;
};

} // namespace qor

namespace qor {

// Three rows of three: a rotation or another linear map without translation.
template <class T>
struct GMat3x3 {
  T m[9];

  constexpr T& operator()(unsigned int r, unsigned int c) { return m[3 * r + c]; }
  constexpr const T& operator()(unsigned int r, unsigned int c) const { return m[3 * r + c]; }

  friend constexpr bool operator==(const GMat3x3&, const GMat3x3&) = default;
};

} // namespace qor
