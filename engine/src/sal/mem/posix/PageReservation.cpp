// Page reservations over anonymous private mappings: reserved with no access
// and without swap accounting, committed by changing the protection.
#include "sal/mem/PageReservation.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qor::sal::mem {

std::size_t PageSize()
{
    static const std::size_t sPageSize = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t(4096);
    }();
    return sPageSize;
}

std::size_t RoundToPages(std::size_t bytes)
{
    const std::size_t page = PageSize();
    if (bytes > ~std::size_t(0) - (page - 1)) return 0;
    return (bytes + page - 1) & ~(page - 1);
}

void* ReservePages(std::size_t bytes)
{
    if (bytes == 0) return nullptr;
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool CommitPages(void* at, std::size_t bytes)
{
    if (bytes == 0) return true;
    return ::mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
}

bool DiscardPages(void* at, std::size_t bytes)
{
    if (bytes == 0) return true;
    // On a private anonymous mapping the dropped pages come back zero-filled.
    return ::madvise(at, bytes, MADV_DONTNEED) == 0;
}

void ReleasePages(void* base, std::size_t bytes)
{
    if (base) ::munmap(base, bytes);
}

} // namespace qor::sal::mem
