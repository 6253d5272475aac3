#pragma once
// The news-trigger file: bytes 0 to 3 the major news number, byte 4
// ignored, bytes 5 to 8 the minor number, the rest ignored. Each number is
// decimal text of at most four characters (leading white space and a sign
// allowed, stopping at the first other character; no digits give 0). A
// file shorter than that is read only as far as it goes.
#include <cstddef>

namespace qor::social {

struct TNewsNumbers {
    int mMajor = 0;
    int mMinor = 0;
};

[[nodiscard]] TNewsNumbers ReadNewsTriggers(const char* data, std::size_t size);
// One number from at most `size` characters at `text`.
[[nodiscard]] int ReadNewsNumber(const char* text, std::size_t size);

} // namespace qor::social
