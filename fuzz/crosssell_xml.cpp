// libFuzzer target: a cross-sell list as a server sends it, parsed and
// counted: never more products than the bound, no text longer than its
// bound, never more new entries than products.
#include <cstdint>
#include <cstdlib>

#include "SocialLib/CrossSellList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qor::social;
    const auto products = ParseCrossSellList(reinterpret_cast<const char*>(data), size);
    if (products.size() > kMaxProducts) std::abort();
    for (const auto& p : products)
        if (p.mTitle.size() > kMaxProductText || p.mVersion.size() > kMaxProductText) std::abort();
    const int count = CountNewCrossSell(products, &products, "x");
    if (count < 0 || static_cast<std::size_t>(count) > products.size()) std::abort();
    return 0;
}
