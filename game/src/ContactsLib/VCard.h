#pragma once
// The e-mail entries of a vCard file (versions 2.1 to 4.0): folded lines are
// unfolded, each card's "FN" names it and each "EMAIL" property is one
// entry. Bounded: at most kMaxEntries entries of at most kMaxValueBytes.
#include <cstddef>
#include <string>
#include <vector>

namespace qor::contacts {

struct TCardEmail {
    std::string mName;
    std::string mAddress;
};

inline constexpr std::size_t kMaxEntries = 4096;
inline constexpr std::size_t kMaxValueBytes = 512;
inline constexpr std::size_t kMaxCardFileBytes = 4u << 20;

[[nodiscard]] std::vector<TCardEmail> ReadCardEmails(const char* data, std::size_t size);

} // namespace qor::contacts
