#pragma once
// Address space reserved up front and made usable piece by piece, so that a
// store can grow in place without ever moving its bytes.
//
// A reservation is a run of whole pages with no access and no memory behind
// it. Committing part of it makes those pages readable and writable; each
// reads as zero until it is first written, and only pages that are touched
// take memory. Releasing gives the whole run back.
//
// Any thread; the calls touch no shared state of their own.

#include <cstddef>

namespace qor::sal::mem {

// Bytes of one page (a power of two).
std::size_t PageSize();

// `bytes` rounded up to whole pages; 0 when that would overflow.
std::size_t RoundToPages(std::size_t bytes);

// Reserves `bytes` (a positive multiple of PageSize()) of address space with
// no access. Null when the system refuses (address space or mapping limits).
[[nodiscard]] void* ReservePages(std::size_t bytes);

// Makes [at, at + bytes) readable and writable; `at` and `bytes` are page
// multiples inside one reservation. False, nothing changed, when the system
// refuses (commit limits).
[[nodiscard]] bool CommitPages(void* at, std::size_t bytes);

// Drops the memory behind [at, at + bytes) (page multiples inside one
// reservation, committed or not): those pages read as zero again and take
// no memory until they are written. False when the system refuses.
[[nodiscard]] bool DiscardPages(void* at, std::size_t bytes);

// Gives back a whole reservation (as returned by ReservePages, with its
// size). Null is ignored.
void ReleasePages(void* base, std::size_t bytes);

} // namespace qor::sal::mem
