#pragma once
// The console commands' name search: a searched text matches every name that
// begins with it, ignoring ASCII letter case as interned names do ("MyFil"
// matches "MyFile.obj", "myfile" and "MYFIL"; not "MyFi"). The empty text
// matches every name.
//
// The names are compared where they lie, byte by byte: a search over a whole
// scene or folder makes no copy of a name and interns nothing.
#include <cstddef>
#include <cstring>

namespace qor {

class CNameBeginning {
public:
    // `searched` is not copied and must outlive the matcher; null is the
    // empty text.
    explicit CNameBeginning(const char* searched)
        : mText(searched ? searched : ""), mLength(searched ? std::strlen(searched) : 0u)
    {}

    // Whether `name` (null: the empty name) begins with the searched text.
    bool Matches(const char* name) const
    {
        if (!name) return mLength == 0;
        // A name shorter than the text stops at its terminator, which no
        // byte of the text folds to.
        for (std::size_t i = 0; i < mLength; ++i)
            if (Fold(name[i]) != Fold(mText[i])) return false;
        return true;
    }

    const char* GetText() const { return mText; }
    std::size_t GetLength() const { return mLength; }

private:
    static unsigned char Fold(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return static_cast<unsigned char>(static_cast<unsigned>(u - 'A') < 26u ? u + ('a' - 'A') : u);
    }

    const char* mText;
    std::size_t mLength;
};

} // namespace qor
