#pragma once
// The runtime allocator's memory category of the network layer's objects.

namespace qor::sal {

inline constexpr int kNetMemoryCategory = 2;

} // namespace qor::sal
