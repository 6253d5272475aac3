/*
 * Wraps C stdio files in two ways. The member methods work on one handle held between open or
 * create and close, with m_state recording which directions it was opened for. The static helpers
 * open a file, finish their task and close it within the call, touching no object; those that
 * return a size or byte count give -1 on failure.
 */
#include "QVFile.h"

#include "QVMemory.h"

namespace QVP {

void QVFile::init()
{
    m_file = nullptr;
    m_state = kClosed;
}

bool QVFile::open(const char* path, uint32_t flags)
{
    // Neither mode creates a file: a missing one fails even when writing is asked for. create
    // makes the file and empties an existing one.
    const bool readWrite = (flags & kOpenWrite) != 0;
    m_file = path ? std::fopen(path, readWrite ? "r+" : "r") : nullptr;
    m_state = m_file ? (readWrite ? kReadWrite : kRead) : kClosed;
    return m_file != nullptr;
}

bool QVFile::create(const char* path, uint32_t flags)
{
    const bool readable = (flags & kCreateRead) != 0;
    m_file = path ? std::fopen(path, readable ? "w+b" : "wb") : nullptr;
    m_state = m_file ? (readable ? kReadWrite : kWrite) : kClosed;
    return m_file != nullptr;
}

void QVFile::close()
{
    if (m_file && std::fclose(m_file) == 0) {
        m_file = nullptr;
        m_state = kClosed;
    }
}

uint64_t QVFile::read(void* buffer, uint64_t size) { return isOpen() ? std::fread(buffer, 1, size, m_file) : 0; }

uint64_t QVFile::write(const void* buffer, uint64_t size)
{
    return isOpen() ? std::fwrite(buffer, 1, size, m_file) : 0;
}

bool QVFile::seek(uint64_t offset, QVFileSeekMode mode)
{
    // Indexed by mode, so the order must match the values of QVFileSeekMode.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Offsets above INT64_MAX would turn negative as off_t. Being unsigned, an offset from the
    // current position or the end cannot move backwards.
    if (!isOpen() || mode > QVFILE_SEEK_END || offset > uint64_t(INT64_MAX))
        return false;
    return fseeko(m_file, off_t(offset), whence[mode]) == 0;
}

bool QVFile::getExists(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

namespace {
// Leaves the position at the end of the file, so a reader must seek back. An empty file gives -1,
// just as a failure does.
int64_t sizeOf(FILE* f)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(f);
    return size > 0 ? int64_t(size) : -1;
}
} // namespace

int64_t QVFile::getSize(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    const int64_t size = sizeOf(f);
    std::fclose(f);
    return size;
}

int64_t QVFile::save(const char* path, const void* data, uint64_t size)
{
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f)
        return -1;
    // Size 0 leaves an empty file and returns 0. A short write returns the smaller count, so
    // callers compare the result with size.
    const uint64_t written = size ? std::fwrite(data, 1, size, f) : 0;
    // A write the system could not complete is not reported as done.
    if (std::fclose(f) != 0)
        return -1;
    return int64_t(written);
}

int64_t QVFile::load(const char* path, void* buffer, uint64_t size)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    const uint64_t got = size ? std::fread(buffer, 1, size, f) : 0;
    std::fclose(f);
    return int64_t(got);
}

int64_t QVFile::allocAndLoad(const char* path, void** buffer, int64_t* allocatedSize, uint32_t alignment)
{
    *allocatedSize = -1;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return -1;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    const int64_t size = sizeOf(f);
    // The limit keeps the rounding below from wrapping. The block is size rounded up: 100 bytes at
    // alignment 16 take 112.
    if (size <= 0 || uint64_t(size) > SIZE_MAX - alignment) {
        std::fclose(f);
        return -1;
    }
    const uint64_t allocated = alignUp(uint64_t(size), alignment);
    void* block = Memory::memAllocAligned(allocated, alignment);
    if (!block) {
        std::fclose(f);
        return -1;
    }
    *buffer = block;
    *allocatedSize = int64_t(allocated);
    // From here on the caller owns the block, even when the count returned is short or 0.
    uint64_t got = 0;
    if (fseeko(f, 0, SEEK_SET) == 0)
        got = std::fread(block, 1, uint64_t(size), f);
    std::fclose(f);
    return int64_t(got);
}

} // namespace QVP
