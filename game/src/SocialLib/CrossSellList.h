#pragma once
// The cross-sell list: an XML file of "product" elements, each with a
// "title" and a "version" (their whole character data). Other elements and
// all attributes are ignored; names compare case-sensitively. A product
// keeps the last title and version seen before its end. A parse error ends
// the parse and keeps the products read so far.
#include <cstddef>
#include <string>
#include <vector>

namespace qor::social {

struct TSLProduct {
    std::string mTitle;
    std::string mVersion;
};

// Bounds on what a list may hold: texts are cut, products beyond the count
// are not kept.
inline constexpr std::size_t kMaxProducts = 1024;
inline constexpr std::size_t kMaxProductText = 1024;

// The products of `size` bytes at `data` in document order.
[[nodiscard]] std::vector<TSLProduct> ParseCrossSellList(const char* data, std::size_t size);

// Entries of `fresh` new to the player: with an acknowledged list `old`
// (null: none), a product whose first equally titled old product has
// another version, or that has no such product and is not this game
// (`displayName`); without one, every product other than this game.
[[nodiscard]] int CountNewCrossSell(const std::vector<TSLProduct>& fresh, const std::vector<TSLProduct>* old,
                                    const std::string& displayName);

} // namespace qor::social
