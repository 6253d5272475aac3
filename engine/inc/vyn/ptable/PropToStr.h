#pragma once
// Text forms of property values.
//
// A property type prints its value through `qor::TPropToStr<T>::ToStr`
// (buffer, size in bytes, value address) → buffer, or null when nothing was
// written. By default that is the container library's `dtl::TToStr<T>`
// (numbers formatted and cut to the buffer; fixed texts copied whole or not
// at all; the fixed "not specialized" text for types without a form).
// Added here:
// - the case-sensitive hash string: the fixed "not specialized" text;
// - `dtl::vector<E>`: "[ ", each element's text followed by one blank, then
//   " ]", built in a 1000-byte work area (an element that no longer fits is
//   left out) and copied whole or not at all. Element texts come from
//   `TPropVecElemText<E>`; a vector of an element type without one prints the
//   fixed "not specialized" text. A module adds an element type with one
//   specialisation of TPropVecElemText (a static `Write(scratch, size, element)`).

#include <cstdint>
#include <type_traits>

#include "dtl/to_str.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

template <class T> struct TPropToStr {
    static char* ToStr(char* buffer, int size, const void* value) { return dtl::TToStr<T>::ToStr(buffer, size, value); }
};

// Case-sensitive names (file paths, texts shown to the user) print the fixed
// text, as panels and logs have always shown them; case-insensitive names
// print their text through dtl::TToStr.
template <> struct TPropToStr<vyn::HashString<vyn::CHStrMgrCS>> {
    static char* ToStr(char* buffer, int size, const void* value);
};

// Element text of a vector: writes one element and its trailing blank into
// `scratch` (cut to its size). Only the specialised element types have one.
template <class E> struct TPropVecElemText;

#define QOR_PROP_VEC_ELEM_TEXT(E)                                                                                      \
    template <> struct TPropVecElemText<E> {                                                                           \
        static void Write(char* scratch, unsigned int size, const E& element);                                         \
    }
QOR_PROP_VEC_ELEM_TEXT(bool);
QOR_PROP_VEC_ELEM_TEXT(int);
QOR_PROP_VEC_ELEM_TEXT(unsigned int);
QOR_PROP_VEC_ELEM_TEXT(unsigned short);
QOR_PROP_VEC_ELEM_TEXT(unsigned char);
QOR_PROP_VEC_ELEM_TEXT(float);
QOR_PROP_VEC_ELEM_TEXT(vyn::HashString<vyn::CHStrMgrNS>);

namespace impl {
template <class E, class = void> struct has_vec_elem_text : std::false_type {};
template <class E> struct has_vec_elem_text<E, decltype(void(sizeof(TPropVecElemText<E>)))> : std::true_type {};

// Frame shared by every vector text: "[ ", the element texts, " ]".
class CVectorText {
public:
    static constexpr unsigned int kWorkSize = 1000;
    static constexpr unsigned int kElementSize = 512;
    CVectorText();
    // The element's text in the scratch area, for Append.
    char* Scratch() { return mScratch; }
    // Appends the scratch text when it still fits the work area.
    void Append();
    // Closes the frame and copies the text whole into buffer, or returns null.
    char* Finish(char* buffer, int size);

private:
    char mWork[kWorkSize];
    char mScratch[kElementSize];
};
} // namespace impl

template <class E> struct TPropToStr<dtl::vector<E>> {
    static char* ToStr(char* buffer, int size, const void* value)
    {
        if constexpr (impl::has_vec_elem_text<E>::value) {
            const dtl::vector<E>& v = *static_cast<const dtl::vector<E>*>(value);
            impl::CVectorText text;
            for (const E& element : v) {
                TPropVecElemText<E>::Write(text.Scratch(), impl::CVectorText::kElementSize, element);
                text.Append();
            }
            return text.Finish(buffer, size);
        } else {
            return dtl::TToStr<dtl::vector<E>>::ToStr(buffer, size, value);
        }
    }
};

} // namespace qor
