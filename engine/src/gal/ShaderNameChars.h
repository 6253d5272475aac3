#pragma once
// The bytes of names in shader texts: a letter or '_' starts one, digits may
// follow.

namespace qor::gal::shadernames {

inline bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

} // namespace qor::gal::shadernames
