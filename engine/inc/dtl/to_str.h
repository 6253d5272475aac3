#pragma once
// Text form of a value, used by the type records' ToStr.
//
// ToStr(buffer, size, value) writes the text of the value at `value` into
// `buffer` (of `size` bytes) and returns the buffer, or null when nothing was
// written. The generic form writes a fixed message; it needs 48 bytes (the
// text and its terminator) and writes nothing into a smaller buffer. Number
// forms are formatted like snprintf: cut to the buffer and always terminated
// when size is at least 1.

namespace qor::dtl {

// Copies the zero-terminated `text` whole into `buffer`, or writes nothing
// and returns null when it does not fit.
[[nodiscard]] char* CopyWholeText(char* buffer, int size, const char* text);

template <class T> struct TToStr {
    static char* ToStr(char* buffer, int size, const void*)
    {
        return CopyWholeText(buffer, size, "qor::dtl::TToStr not specialized for this type.");
    }
};

template <> struct TToStr<bool> {
    static char* ToStr(char* buffer, int size, const void* value);
};
template <> struct TToStr<int> {
    static char* ToStr(char* buffer, int size, const void* value);
};
template <> struct TToStr<unsigned int> {
    static char* ToStr(char* buffer, int size, const void* value);
};
template <> struct TToStr<unsigned short> {
    static char* ToStr(char* buffer, int size, const void* value);
};
template <> struct TToStr<unsigned char> {
    static char* ToStr(char* buffer, int size, const void* value);
};
template <> struct TToStr<float> {
    static char* ToStr(char* buffer, int size, const void* value);
};

} // namespace qor::dtl
