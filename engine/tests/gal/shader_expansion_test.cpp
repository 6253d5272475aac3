// Reading a GLSL stage as its compiler sees it: the branches its switches
// keep, object-like macros expanded, and every construct the reading cannot
// decide for sure refused rather than guessed.
#include <gtest/gtest.h>

#include <string>

#include "gal/ShaderTextExpansion.h"

namespace {

using qor::gal::EShaderExpansion;
using qor::gal::ExpandShaderText;

TEST(ShaderTextExpansion, KeepsTheLiveBranchesAndExpandsObjectMacros)
{
    struct TCase {
        const char* mText;
        const char* mKept;    // in the expansion
        const char* mDropped; // not in it
    };
    const TCase cases[] = {
        {"#define A 1\n#if A == 1\nkept\n#else\ndropped\n#endif\n", "kept", "dropped"},
        {"#if 0\ndropped\n#elif 2 > 1\nkept\n#else\ndropped\n#endif\n", "kept", "dropped"},
        {"#ifndef B\n#define B 2\n#endif\n#if B >= 2 && !defined( C ) || 0\nkept\n#endif\n", "kept", "B"},
        {"#define C\n#ifdef C\nkept\n#endif\n#ifndef C\ndropped\n#endif\n", "kept", "dropped"},
        // Macros in conditions chain to their numbers.
        {"#define ONE 1\n#define SPHERE ONE\n#define MODE SPHERE\n#if MODE == SPHERE && -MODE < 0\nkept\n#endif\n",
         "kept", "MODE"},
        // Conditions inside a dropped branch are not read, whatever they hold.
        {"#if 0\n#if UNKNOWN( 1.5 )\ndropped\n#endif\n#else\nkept\n#endif\n", "kept", "dropped"},
        {"#define ALPHA BETA\n#define BETA gamma\nvalue = ALPHA;\n", "gamma", "ALPHA"},
        {"#define D\n#undef D\n#ifdef D\ndropped\n#endif\nkept\n", "kept", "dropped"},
        // A later definition replaces an earlier one.
        {"#define E 1\n#define E 2\n#if E == 2\nkept\n#endif\n", "kept", "E"},
        // Comments are no code, and their directives none either.
        {"// #define Z\n/* a\n#define Z */ kept\n#ifdef Z\ndropped\n#endif\n", "kept", "dropped"},
        // Function-like macros stay as written; numbers are not names.
        {"#define F( x ) x * x\nF( 3 ) + 1.0e5 + 2u\n", "F( 3 ) + 1.0e5 + 2u", "x * x"},
        {"#version 100\n#pragma optimize(on)\n#extension GL_OES_standard_derivatives : enable\nkept\n", "kept", "#"},
        {"#if 0\n#error never\n#endif\nkept\n", "kept", "never"},
        // The compiler defines GL_ES itself.
        {"#ifdef GL_ES\nkept\n#else\ndropped\n#endif\n", "kept", "dropped"},
        {"#if GL_ES == 1 && defined(GL_ES)\nkept\n#endif\n#ifndef GL_ES\ndropped\n#endif\n", "kept", "dropped"},
        {"#define __MINE 1\n#ifdef __MINE\nkept\n#endif\n", "kept", "__MINE"},
    };
    for (const TCase& c : cases) {
        std::string out;
        ASSERT_EQ(EShaderExpansion::kDone, ExpandShaderText(c.mText, nullptr, out)) << c.mText;
        EXPECT_NE(std::string::npos, out.find(c.mKept)) << c.mText << "\n--\n" << out;
        EXPECT_EQ(std::string::npos, out.find(c.mDropped)) << c.mText << "\n--\n" << out;
    }
}

TEST(ShaderTextExpansion, WhatCannotBeDecidedIsRefused)
{
    const char* const texts[] = {
        "#if UNKNOWN\n#endif\n", // an undefined name
        "#define G(x) x\n#if G(1)\n#endif\n",
        "#if 1.0\n#endif\n",  // a float
        "#if 0x10\n#endif\n", // another base
        "#if (1\n#endif\n",   // unbalanced
        "#if 1 +\n#endif\n",
        "#if 1 + 1\n#endif\n", // an operator it does not know
        "#if 99999999999999999999\n#endif\n",
        "#if 1\nopen\n", // a branch never closed
        "#endif\n",
        "#if 1\n#else\n#else\n#endif\n",
        "#if 1\n#else\n#elif 1\n#endif\n",
        "#ifdef\n#endif\n",
        "#define\n",
        "#define A A\nA\n",      // expands itself
        "#define L 1 \\\n+ 2\n", // a continued line
        "#define L /* runs\n on */ 1\n",
        "/* never closed\n",
        "#error stop\n",
        "#include \"other\"\n",
        // Whether the compiler defines these of its own is not in the text.
        "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#endif\n",
        "#if defined(GL_OES_standard_derivatives)\n#endif\n",
        "#ifndef __VERSION__\n#endif\n",
    };
    for (const char* text : texts) {
        std::string out;
        EXPECT_EQ(EShaderExpansion::kUndecided, ExpandShaderText(text, nullptr, out)) << text;
    }
    std::string out;
    EXPECT_EQ(EShaderExpansion::kUndecided, ExpandShaderText(nullptr, nullptr, out));

    // Each macro naming the next twice: used, or in a condition, the
    // expansion would double 30 times over.
    std::string doubling;
    for (int i = 0; i < 30; ++i)
        doubling +=
            "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" + std::to_string(i + 1) + "\n";
    doubling += "#define M30 1\n";
    EXPECT_EQ(EShaderExpansion::kUndecided, ExpandShaderText((doubling + "x = M0;\n").c_str(), nullptr, out));
    EXPECT_LE(out.size(), std::size_t(2) << 20);
    EXPECT_EQ(EShaderExpansion::kUndecided, ExpandShaderText((doubling + "#if M0\n#endif\n").c_str(), nullptr, out));
}

TEST(ShaderTextExpansion, WatchedWordsInLiveMacrosAreReported)
{
    const char* const watched[] = {"secret", "other", nullptr};
    struct TCase {
        const char* mText;
        EShaderExpansion mResult;
    };
    const TCase cases[] = {
        {"#define M secret\nx = M;\n", EShaderExpansion::kWatchedInMacro},
        {"#define N M\n#define M ( other + 1 )\nx = N;\n", EShaderExpansion::kWatchedInMacro},
        {"#define F(a) a * secret\n", EShaderExpansion::kWatchedInMacro},
        // Unused, dropped, or only a longer word.
        {"#define M secret\nx = 1;\n", EShaderExpansion::kDone},
        {"#if 0\n#define F(a) secret\n#endif\n", EShaderExpansion::kDone},
        {"#define M secrets\nx = M;\n", EShaderExpansion::kDone},
        {"x = secret;\n", EShaderExpansion::kDone},
    };
    for (const TCase& c : cases) {
        std::string out;
        EXPECT_EQ(c.mResult, ExpandShaderText(c.mText, watched, out)) << c.mText;
    }
}

} // namespace
