#pragma once
// Growable text built piece by piece (shader sources, report lines, map keys)
// and then handed on as a zero-terminated character array.
//
// Layout: a vector of char followed by a flag that says whether the last
// element is a terminating zero counted in the vector's size. The text length
// is size - 1 when terminated, else size. A default string is empty, not
// terminated and owns no storage. Every operation that changes the text
// leaves it terminated. Appending reserves exactly the characters needed;
// the terminator is added with push_back (capacity 8, then +50%).
//
// Text arguments may point into the string itself. Operations that need
// storage they cannot get return false and leave the text as it was.

#include <cstdint>

#include "dtl/vector.h"

namespace qor::dtl {

template <class C> class basic_string;

template <> class basic_string<char> {
public:
    basic_string() = default;
    // Copies the text (exactly its length reserved) and terminates it; an
    // empty source gives an empty, unterminated string.
    basic_string(const basic_string& other);
    explicit basic_string(const char* text) { append(text); }
    basic_string& operator=(const basic_string& other);
    ~basic_string() = default;

    // Appends n characters (n = 0 changes nothing).
    basic_string& append(const char* text, std::uint32_t n);
    // Appends a zero-terminated text; null or empty changes nothing.
    basic_string& append(const char* text);

    // Inserts the text before character `position` (cut to the text length);
    // an empty text only terminates. False when storage ran out.
    [[nodiscard]] bool insert(std::uint32_t position, const char* text);

    // Terminates the string if it is not (push_back growth).
    [[nodiscard]] bool AddNULL();

    // Replaces every occurrence of `from` by `to`, searching again from the
    // start after each replacement, so occurrences that a replacement creates
    // across its edges are replaced too. Does nothing when `from` is empty or
    // equal to `to`. When `to` contains `from` a rescan would never end, so
    // the search then resumes after each inserted replacement instead.
    // Returns the number of replacements.
    std::uint32_t replaceall(const char* from, const char* to);

    // The text, zero-terminated; "" when the string owns no storage.
    const char* c_str() const { return mTerminated ? mVector.data() : ""; }
    std::uint32_t length() const { return mTerminated ? mVector.size() - 1 : mVector.size(); }
    bool empty() const { return length() == 0; }
    bool terminated() const { return mTerminated; }
    std::uint32_t capacity() const { return mVector.capacity(); }
    // Elements of the vector, the terminator included.
    std::uint32_t size() const { return mVector.size(); }
    char operator[](std::uint32_t i) const { return mVector[i]; }

    // Removes the text and gives the storage back.
    void clear();

    // Character by character as signed 8-bit values; a prefix is less.
    friend bool operator<(const basic_string& a, const basic_string& b);
    friend bool operator==(const basic_string& a, const basic_string& b);

    svector<char> mVector;
    bool mTerminated = false;

private:
    [[nodiscard]] bool insert_chars(std::uint32_t position, const char* text, std::uint32_t n);
};

using string = basic_string<char>;

// Appends the text; chains.
basic_string<char>& operator<<(basic_string<char>& s, const char* text);

} // namespace qor::dtl
