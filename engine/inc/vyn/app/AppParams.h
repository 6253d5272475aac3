#pragma once
// Typed access to command-line parameters by name or by position.
//
// An argument is named when its first character is '-' or '/'; its name is
// the text after that character, compared without letter case and whole.
// Every other argument is unnamed, including the value that follows a named
// one. A named lookup finds the first named argument that has a following
// argument and answers that following argument as its value, whatever it
// looks like; a named argument in the last position has no value (GetExists
// still finds it).
//
// The argument vector is borrowed, never copied or freed: it must outlive the
// parser. A valid float text is one that ut_String_StringAFloat accepts:
// digits and '.', no sign, no exponent.
//
// Main thread only.

namespace qor::vyn {

// Stores the float value of `text` in `out` and answers true only when `text`
// is non-null, non-empty and every character is a decimal digit or '.';
// otherwise `out` is untouched and the answer false.
bool ut_String_StringAFloat(float& out, const char* text);
// True when `text` is null, empty or holds a character other than a digit or '.'.
bool ut_String_ContieneCharsInvalidosParaFloat(const char* text);

class CAppParams {
public:
    // The index forms read numbers through a work buffer of this size; an
    // argument that does not fit with its terminator is refused (false).
    static constexpr int kNumberBufferSize = 100;

    CAppParams() = default;
    // Ends the parameters; the vector stays the caller's.
    ~CAppParams() { End(); }
    CAppParams(const CAppParams&) = delete;
    CAppParams& operator=(const CAppParams&) = delete;

    // Resets to empty, then adopts `count` (program name included) and
    // `vars`. False, staying empty and not initialised, for a null vector, a
    // count below 1, or a vector holding a null entry among its first
    // `count` entries (every later lookup reads each entry as a text).
    [[nodiscard]] bool Init(int count, char** vars);
    // Clears the initialised flag only.
    void End() { mIsInit = false; }
    bool IsInit() const { return mIsInit; }

    void BorraVars()
    {
        mNumVars = 0;
        mVars = nullptr;
    }
    void LiberaVars() {}

    // Arguments after the program name (0 when empty).
    int GetCount() const { return mNumVars > 0 ? mNumVars - 1 : 0; }
    static bool GetEsCharDeParamNombre(char c) { return c == '-' || c == '/'; }

    // True when some argument, the program name included, is named `name`.
    bool GetExists(const char* name) const;

    // The value of `name` (or `def` when absent; a null `def` reads as the
    // empty text) copied with its terminator into `buffer` when it fits;
    // when it does not fit the buffer keeps its contents. False only for a
    // null or empty name, a null buffer or a size <= 0.
    bool GetByName_Str(const char* name, char* buffer, int size, const char* def) const;
    // The value read as a decimal integer (its leading digits; 0 when none),
    // or `def` when absent. False only for a null or empty name or null out.
    bool GetByName_Int(const char* name, int* out, int def) const;
    // As the integer form; a present value that is not a valid float text
    // answers false and leaves `out` untouched. Absent: `def`, true.
    bool GetByName_Float(const char* name, float* out, float def) const;

    // Argument index + 1 (index 0 is the first after the program name).
    // False for an index outside 0 .. GetCount() - 1, a null buffer or size
    // <= 0; a text that does not fit leaves the buffer as it was (true).
    bool GetByIndex_Str(int index, char* buffer, int size) const;
    bool GetByIndex_Int(int index, int* out) const;
    // False also when the argument is not a valid float text.
    bool GetByIndex_Float(int index, float* out) const;

    // The k-th unnamed argument (from 0, the program name not counted).
    // False for k < 0, a null buffer, size <= 0, fewer than 2 arguments or
    // no such argument.
    bool GetWithNoNameByIndex_Str(int k, char* buffer, int size) const;
    // Reads the unnamed argument k + 1 (one further than the text form).
    // False when absent or not a valid float text.
    bool GetWithNoNameByIndex_Float(int k, float* out) const;

    // Vector position of the first argument named `name`, or -1. With
    // `withValue` only arguments that have a following argument count and
    // `value` receives that following argument; otherwise it receives null.
    // `value` may be null.
    int BuscaPosParam(const char** value, const char* name, bool withValue) const;
    // Vector position of the k-th unnamed argument, or -1 (also with fewer
    // than 2 arguments).
    int BuscaPosRealDeParamSinNombre(int k) const;

    bool mIsInit = false;
    int mNumVars = 0;
    char** mVars = nullptr;

private:
    // Copies argument `position` into a number work buffer; false when it
    // does not fit.
    [[nodiscard]] bool CopyNumber(int position, char (&buffer)[kNumberBufferSize]) const;
};

} // namespace qor::vyn
