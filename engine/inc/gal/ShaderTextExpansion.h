#pragma once
// The code a GLSL stage's compiler sees once its preprocessor has run:
// comments blanked, directive lines dropped, the lines of branches whose
// condition is false dropped, and object-like macros replaced by their
// bodies where they are used (each body set apart by spaces).
//
// Only what can be decided for sure is read: `#ifdef`, `#ifndef`, `#if` and
// `#elif` over whole numbers, `defined`, object-like macros and the
// operators ! - == != < > <= >= && || and parentheses. A condition with
// anything else (an unknown name, a function-like macro, a float), a line
// continuation, `#error` in live code, a macro that expands itself too deep
// or unbalanced branches leave the text undecided. Function-like macros stay
// as they are written, uses and definitions alike. GL_ES is defined, as in
// any GLSL ES compiler; asking whether another of the compiler's own names
// (GL_..., __...) is defined leaves the text undecided.

#include <string>

namespace qor::gal {

enum class EShaderExpansion {
    kDone,
    kUndecided,
    // A used object-like macro, or any live function-like macro, names one
    // of the watched words in its body.
    kWatchedInMacro,
};

// Expands `text` into `out` (emptied first). `watched` is a null-terminated
// list of words (may be null).
[[nodiscard]] EShaderExpansion ExpandShaderText(const char* text, const char* const* watched, std::string& out);

} // namespace qor::gal
