#pragma once
// The console commands' name search: a searched text matches every name that
// begins with it, ignoring ASCII letter case as interned names do ("MyFil"
// matches "MyFile.obj", "myfile" and "MYFIL"; not "MyFi"). The empty text
// matches every name.
//
// The names are compared where they lie, byte by byte: a search over a whole
// scene or folder makes no copy of a name and interns nothing. The searched
// text's first bytes are worked out once, when the matcher is made, as the
// one or two bytes a name may have there (a letter in either case, any other
// byte as it is), so that a name's byte is compared, never folded.
#include <cstddef>
#include <cstring>

namespace qor {

class CNameBeginning {
public:
    // `searched` is not copied and must outlive the matcher; null is the
    // empty text.
    explicit CNameBeginning(const char* searched)
        : mText(searched ? searched : ""), mLength(searched ? std::strlen(searched) : 0u)
    {
        mFoldedLength = mLength < kFolded ? mLength : kFolded;
        for (std::size_t i = 0; i < mFoldedLength; ++i) {
            mLower[i] = Fold(mText[i]);
            mUpper[i] = static_cast<unsigned>(mLower[i] - 'a') < 26u
                            ? static_cast<unsigned char>(mLower[i] - ('a' - 'A'))
                            : mLower[i];
        }
    }

    // Whether `name` (null: the empty name) begins with the searched text.
    bool Matches(const char* name) const
    {
        if (!name) return mLength == 0;
        // A name shorter than the text stops at its terminator, which no
        // byte of the text folds to.
        std::size_t i = 0;
        for (; i < mFoldedLength; ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (c != mLower[i] && c != mUpper[i]) return false;
        }
        for (; i < mLength; ++i)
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

    // Searched texts are short: longer ones fold the rest as they compare.
    static constexpr std::size_t kFolded = 32;

    const char* mText;
    std::size_t mLength;
    std::size_t mFoldedLength = 0;
    unsigned char mLower[kFolded] = {};
    unsigned char mUpper[kFolded] = {};
};

} // namespace qor
