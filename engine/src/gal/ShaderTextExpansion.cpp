/*
 * Resolves a shader's conditionals and object-like macros into plain text, or reports that the
 * text could not be decided. ExpandShaderText strips comments, then CExpander walks the result
 * line by line: directives update the macro table and the branch stack, and live code lines are
 * copied out with macro names replaced. An #if expression is turned into tokens by Tokenise, with
 * macros substituted, and CCondition computes its value. The first result other than kDone sticks
 * and ends the walk, leaving the output partly written. Macro names and bodies are views into the
 * stripped text, so that text must outlive the expander.
 */
#include "gal/ShaderTextExpansion.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gal/ShaderNameChars.h"

namespace qor::gal {

namespace {

using std::string_view;

// Deeper than any sane chain of macros; a macro naming itself ends here.
constexpr int kMaxDepth = 32;
// Macros whose bodies name others twice over grow without bound within that
// depth: an expansion past these sizes is not read.
constexpr std::size_t kMaxOutput = 1u << 20;
constexpr std::size_t kMaxConditionTokens = 4096;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A line feed is left out because lines are split on it; '\r' counts, so CRLF text trims cleanly.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

string_view TrimStart(string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    return s.substr(i);
}

string_view Trim(string_view s)
{
    s = TrimStart(s);
    std::size_t n = s.size();
    while (n && IsSpace(s[n - 1])) --n;
    return s.substr(0, n);
}

// The name at the start of `s` (empty when none); `s` moves past it.
string_view TakeName(string_view& s)
{
    // Leading blanks are consumed even when no name follows.
    s = TrimStart(s);
    std::size_t n = 0;
    if (!s.empty() && shadernames::IsNameStart(s[0]))
        while (n < s.size() && shadernames::IsNameChar(s[n])) ++n;
    const string_view name = s.substr(0, n);
    s = s.substr(n);
    return name;
}

// `text` with comments turned into spaces (the line breaks inside a block
// comment kept); false for a line continuation or a block comment that
// starts on a directive line and runs on, whose directive would then span lines.
bool StripComments(const char* text, std::string& out)
{
    bool directive = false;
    // True until the first non-blank character of a line, so an indented '#' still marks a
    // directive.
    bool lineStart = true;
    for (const char* p = text; *p;) {
        if (p[0] == '\\' && (p[1] == '\n' || (p[1] == '\r' && p[2] == '\n'))) return false;
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') ++p;
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            p += 2;
            out += ' ';
            while (*p && !(p[0] == '*' && p[1] == '/')) {
                if (*p == '\n') {
                    if (directive) return false;
                    out += '\n';
                    // Text after this break starts a new line in the output too, so a '#'
                    // following the comment's end counts as a directive here and in
                    // CExpander::Run.
                    lineStart = true;
                }
                ++p;
            }
            // The text ended inside the comment.
            if (!*p) return false;
            p += 2;
            continue;
        }
        const char c = *p++;
        if (c == '\n') {
            lineStart = true;
            directive = false;
        } else if (lineStart && !IsSpace(c)) {
            lineStart = false;
            directive = c == '#';
        }
        out += c;
    }
    return true;
}

// Both views point into the stripped text or, for GL_ES, into string literals. For a function-like
// macro mBody starts at the '(' of its parameter list.
struct TMacro {
    string_view mName;
    string_view mBody;
    bool mFunction;
};

// One open #if, #ifdef or #ifndef. mLive says whether the current arm is kept, and mTaken whether
// an earlier or the current arm was chosen, which shuts out later ones. mParentLive is fixed at
// opening: nothing inside a dead arm can become live.
struct TBranch {
    bool mParentLive;
    bool mLive;
    bool mTaken;
    bool mElseSeen;
};

struct TToken {
    // One or two operator characters, then zeros, so comparing the first two is enough to tell "<"
    // from "<=".
    char mOp[3];
    std::int64_t mValue; // for a number (mOp empty)
};

class CExpander {
public:
    // Every compiler the engine feeds is a GLSL ES one, so GL_ES stands
    // defined as 1 from the first line, as the compiler has it.
    CExpander(const char* const* watched, std::string& out) : mWatched(watched), mOut(out)
    {
        mMacros.push_back({"GL_ES", "1", false});
    }

    EShaderExpansion Run(string_view text)
    {
        while (!text.empty() && mResult == EShaderExpansion::kDone) {
            const std::size_t end = text.find('\n');
            const string_view line = text.substr(0, end);
            // Without a final line break the last line is everything left, and the walk ends after
            // it.
            text = end == string_view::npos ? string_view() : text.substr(end + 1);
            const string_view start = TrimStart(line);
            if (!start.empty() && start[0] == '#') {
                // Directive lines and dead lines write nothing, not even a line break, so lines of
                // the output do not match lines of the source.
                if (!Directive(start.substr(1))) Undecided();
            } else if (Live()) {
                Expand(line, 0);
                mOut += '\n';
            }
        }
        // A conditional still open at the end of the text leaves the result undecided.
        if (!mBranches.empty()) Undecided();
        return mResult;
    }

private:
    void Undecided()
    {
        // An earlier kWatchedInMacro is kept rather than overwritten.
        if (mResult == EShaderExpansion::kDone) mResult = EShaderExpansion::kUndecided;
    }

    bool Live() const { return mBranches.empty() || mBranches.back().mLive; }

    // Names are unique in the table because #define removes the old entry first. The pointer holds
    // only until the table next changes.
    const TMacro* Find(string_view name) const
    {
        for (const TMacro& m : mMacros)
            if (m.mName == name) return &m;
        return nullptr;
    }

    // Names the compiler defines for itself (GL_FRAGMENT_PRECISION_HIGH, an
    // extension's GL_ name, __VERSION__ and the like) may or may not be
    // there, whatever the text says: asking after one is undecided.
    static bool CompilersOwn(string_view name) { return name.substr(0, 3) == "GL_" || name.substr(0, 2) == "__"; }

    // Looks at whole words of this body alone; macros it names are checked when Expand reaches
    // them. The watched list ends with a null pointer, and a null list watches nothing.
    bool NamesWatched(string_view body) const
    {
        if (!mWatched) return false;
        for (std::size_t i = 0; i < body.size();) {
            // A name cannot begin right after another name character, so the "u" in "2u" is not
            // taken for a word.
            if (!shadernames::IsNameStart(body[i]) || (i && shadernames::IsNameChar(body[i - 1]))) {
                ++i;
                continue;
            }
            std::size_t n = i;
            while (n < body.size() && shadernames::IsNameChar(body[n])) ++n;
            const string_view word = body.substr(i, n - i);
            for (const char* const* w = mWatched; *w; ++w)
                if (word == *w) return true;
            i = n;
        }
        return false;
    }

    // Copies code to the output, replacing object-like macros recursively. Bodies are expanded at
    // the point of use, so they see the macro table as it stands on that line.
    void Expand(string_view code, int depth)
    {
        // The size is tested on entry, not at each append, so the output can pass the limit by the
        // text one call copies before it enters another.
        if (depth > kMaxDepth || mOut.size() > kMaxOutput) return Undecided();
        for (std::size_t i = 0; i < code.size() && mResult == EShaderExpansion::kDone;) {
            const char c = code[i];
            std::size_t n = i + 1;
            if (shadernames::IsNameStart(c)) {
                while (n < code.size() && shadernames::IsNameChar(code[n])) ++n;
                const string_view name = code.substr(i, n - i);
                const TMacro* m = Find(name);
                if (m && !m->mFunction) {
                    if (NamesWatched(m->mBody)) mResult = EShaderExpansion::kWatchedInMacro;
                    // The spaces stop the body from joining its neighbours: with N defined as -1,
                    // "-N" becomes "- -1" and not the decrement "--1".
                    mOut += ' ';
                    Expand(m->mBody, depth + 1);
                    mOut += ' ';
                } else {
                    // A function-like macro's name is copied as it stands, and its call stays
                    // unexpanded in the output.
                    mOut.append(name);
                }
            } else {
                // A number runs on through its digits, point and suffix, so
                // "1.0e5" or "2u" is never read as a name.
                if (IsDigit(c) || (c == '.' && n < code.size() && IsDigit(code[n])))
                    while (n < code.size() && (shadernames::IsNameChar(code[n]) || code[n] == '.')) ++n;
                mOut.append(code.substr(i, n - i));
            }
            i = n;
        }
    }

    // Handles one directive, given the text after '#'. False means its effect cannot be decided,
    // which Run turns into kUndecided.
    bool Directive(string_view rest)
    {
        const string_view name = TakeName(rest);
        if (name == "ifdef" || name == "ifndef") {
            const string_view macro = TakeName(rest);
            const bool wellFormed = !macro.empty() && Trim(rest).empty();
            // In a dead region a malformed line still opens a branch, so that its #endif has
            // something to close.
            if (!wellFormed && Live()) return false;
            // The table is searched first, so GL_ES is answered from its entry although it has a
            // compiler's prefix.
            if (Live() && !Find(macro) && CompilersOwn(macro)) return false;
            const bool value = wellFormed && (Find(macro) != nullptr) == (name == "ifdef");
            mBranches.push_back({Live(), Live() && value, value, false});
            return true;
        }
        if (name == "if") {
            bool value = false;
            // Conditions in dead regions are not evaluated; names unknown there do no harm.
            if (Live() && !Evaluate(rest, value)) return false;
            mBranches.push_back({Live(), Live() && value, value, false});
            return true;
        }
        if (name == "elif" || name == "else") {
            if (mBranches.empty() || mBranches.back().mElseSeen) return false;
            TBranch& b = mBranches.back();
            bool value = true;
            // An #elif is evaluated only if it could be chosen. Otherwise value stays true, which
            // is harmless because mLive is false either way.
            if (name == "elif" && b.mParentLive && !b.mTaken && !Evaluate(rest, value)) return false;
            // For #if 0, #elif 1, #else: the first arm leaves mTaken false, the #elif becomes live
            // and sets mTaken, and the #else is then dead.
            b.mLive = b.mParentLive && !b.mTaken && value;
            b.mTaken = b.mTaken || value;
            b.mElseSeen = name == "else";
            return true;
        }
        if (name == "endif") {
            if (mBranches.empty()) return false;
            mBranches.pop_back();
            return true;
        }
        // Conditionals are handled above this line because they must be counted in dead regions
        // too, to keep the nesting right. What follows acts only in live code.
        if (!Live()) return true;
        if (name == "define") {
            const string_view macro = TakeName(rest);
            if (macro.empty()) return false;
            // TakeName stops right after the name, so "F(x)" is function-like while "F (x)" is an
            // object-like macro with the body "(x)".
            const bool function = !rest.empty() && rest[0] == '(';
            // Function-like macros are not expanded, so a watched name in one is reported at its
            // definition, even if the macro is not used.
            if (function && NamesWatched(rest)) mResult = EShaderExpansion::kWatchedInMacro;
            Undefine(macro);
            mMacros.push_back({macro, Trim(rest), function});
            return true;
        }
        if (name == "undef") {
            Undefine(TakeName(rest));
            return true;
        }
        // A lone '#' and these directives are accepted and dropped from the output. Others, such
        // as #error in live code, make the result undecided.
        return name.empty() || name == "version" || name == "extension" || name == "pragma" || name == "line";
    }

    void Undefine(string_view name)
    {
        for (std::size_t i = 0; i < mMacros.size(); ++i)
            if (mMacros[i].mName == name) {
                mMacros.erase(mMacros.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

    // --- conditions ---

    bool Tokenise(string_view s, int depth, std::vector<TToken>& tokens) const
    {
        if (depth > kMaxDepth || tokens.size() > kMaxConditionTokens) return false;
        for (std::size_t i = 0; i < s.size();) {
            const char c = s[i];
            if (IsSpace(c)) {
                ++i;
                continue;
            }
            if (shadernames::IsNameStart(c)) {
                string_view rest = s.substr(i);
                const string_view name = TakeName(rest);
                // rest is a tail of s, so the difference in lengths is the position just after the
                // name.
                i = s.size() - rest.size();
                if (name == "defined") {
                    rest = TrimStart(rest);
                    const bool paren = !rest.empty() && rest[0] == '(';
                    if (paren) rest = rest.substr(1);
                    const string_view macro = TakeName(rest);
                    if (macro.empty()) return false;
                    if (paren) {
                        rest = TrimStart(rest);
                        if (rest.empty() || rest[0] != ')') return false;
                        rest = rest.substr(1);
                    }
                    i = s.size() - rest.size();
                    const bool known = Find(macro) != nullptr;
                    if (!known && CompilersOwn(macro)) return false;
                    tokens.push_back({{0}, known ? 1 : 0});
                    continue;
                }
                const TMacro* m = Find(name);
                // A name without an object-like macro is not read as 0; it fails the whole
                // condition.
                if (!m || m->mFunction || !Tokenise(m->mBody, depth + 1, tokens)) return false;
                continue;
            }
            if (IsDigit(c)) {
                std::int64_t value = 0;
                while (i < s.size() && IsDigit(s[i])) {
                    // Leaves room for one more digit: the largest value let through is
                    // 922337203685477579, and ten times that plus 9 still fits in 64 bits.
                    if (value > (INT64_MAX - 9) / 10) return false;
                    value = value * 10 + (s[i++] - '0');
                }
                // Suffixed, hexadecimal and fractional numbers are refused: "0x10" stops at the
                // 'x'.
                if (i < s.size() && (shadernames::IsNameChar(s[i]) || s[i] == '.')) return false;
                tokens.push_back({{0}, value});
                continue;
            }
            // Two-character operators come first, or "<=" would match "<" and leave a stray "=".
            static constexpr const char* kOps[] = {"==", "!=", "<=", ">=", "&&", "||", "(", ")", "!", "<", ">", "-"};
            bool known = false;
            for (const char* op : kOps) {
                const string_view o(op);
                if (s.substr(i, o.size()) == o) {
                    TToken t{{0}, 0};
                    t.mOp[0] = o[0];
                    t.mOp[1] = o.size() > 1 ? o[1] : '\0';
                    tokens.push_back(t);
                    i += o.size();
                    known = true;
                    break;
                }
            }
            if (!known) return false;
        }
        return true;
    }

    bool Evaluate(string_view expression, bool& value) const
    {
        std::vector<TToken> tokens;
        if (!Tokenise(expression, 0, tokens) || tokens.empty()) return false;
        CCondition parse{tokens};
        std::int64_t v = 0;
        // Tokens left over, as in "1 2", make the expression malformed.
        if (!parse.Or(v) || parse.mAt != tokens.size()) return false;
        value = v != 0;
        return true;
    }

    // A recursive-descent reading of C's precedence for the operators above.
    struct CCondition {
        const std::vector<TToken>& mTokens;
        std::size_t mAt = 0;
        int mDepth = 0;

        // Comparing the second character as well keeps Is("<") from matching "<=".
        bool Is(const char* op) const
        {
            if (mAt >= mTokens.size()) return false;
            const TToken& t = mTokens[mAt];
            return t.mOp[0] == op[0] && t.mOp[1] == op[1];
        }

        bool Or(std::int64_t& v)
        {
            if (!And(v)) return false;
            while (Is("||")) {
                ++mAt;
                std::int64_t r = 0;
                // The right side is parsed even when the left already settles the answer, because
                // mAt has to move past it.
                if (!And(r)) return false;
                v = (v != 0) || (r != 0);
            }
            return true;
        }
        bool And(std::int64_t& v)
        {
            if (!Equality(v)) return false;
            while (Is("&&")) {
                ++mAt;
                std::int64_t r = 0;
                if (!Equality(r)) return false;
                v = (v != 0) && (r != 0);
            }
            return true;
        }
        bool Equality(std::int64_t& v)
        {
            if (!Relation(v)) return false;
            while (Is("==") || Is("!=")) {
                const bool equal = Is("==");
                ++mAt;
                std::int64_t r = 0;
                if (!Relation(r)) return false;
                // For "1 != 2" equal is false and so is v == r, which gives 1. The result feeds
                // the next round, so chains group from the left.
                v = (v == r) == equal;
            }
            return true;
        }
        bool Relation(std::int64_t& v)
        {
            if (!Unary(v)) return false;
            while (Is("<") || Is(">") || Is("<=") || Is(">=")) {
                // The operator is copied before the right side moves mAt on; a second character
                // means "or equal".
                const TToken op = mTokens[mAt++];
                std::int64_t r = 0;
                if (!Unary(r)) return false;
                if (op.mOp[0] == '<')
                    v = op.mOp[1] ? v <= r : v < r;
                else
                    v = op.mOp[1] ? v >= r : v > r;
            }
            return true;
        }
        // Reads a number, a bracketed expression, or '!' or '-' before another unary. Every nested
        // level passes through here, so mDepth bounds the recursion of the whole parser.
        bool Unary(std::int64_t& v)
        {
            if (++mDepth > kMaxDepth) return false;
            bool ok = false;
            if (Is("!") || Is("-")) {
                const bool negate = Is("!");
                ++mAt;
                ok = Unary(v);
                if (v == INT64_MIN) ok = false;
                v = negate ? (v == 0) : -v;
            } else if (Is("(")) {
                ++mAt;
                ok = Or(v) && Is(")");
                ++mAt;
            } else if (mAt < mTokens.size() && mTokens[mAt].mOp[0] == '\0') {
                v = mTokens[mAt++].mValue;
                ok = true;
            }
            // Undone on the way out, so the limit applies to nesting and not to the length of the
            // expression.
            --mDepth;
            return ok;
        }
    };

    const char* const* mWatched;
    std::string& mOut;
    std::vector<TMacro> mMacros;
    std::vector<TBranch> mBranches;
    EShaderExpansion mResult = EShaderExpansion::kDone;
};

} // namespace

// Clears out first, so nothing from an earlier call remains. A null text is undecided, and out is
// complete only when kDone is returned.
EShaderExpansion ExpandShaderText(const char* text, const char* const* watched, std::string& out)
{
    out.clear();
    if (!text) return EShaderExpansion::kUndecided;
    // Declared before the expander, and kept until Run returns, because the macro table points
    // into it.
    std::string clean;
    if (!StripComments(text, clean)) return EShaderExpansion::kUndecided;
    CExpander expander(watched, out);
    return expander.Run(clean);
}

} // namespace qor::gal
