// A thin file layer over C streams: an object form and whole-file helpers.
#pragma once

#include <cstdint>
#include <cstdio>

namespace QVP {

enum QVFileSeekMode : uint32_t { QVFILE_SEEK_SET = 0, QVFILE_SEEK_CUR = 1, QVFILE_SEEK_END = 2 };

class QVFile {
public:
    enum State : uint32_t { kClosed = 1, kRead = 2, kWrite = 4, kReadWrite = 6 };
    enum OpenFlags : uint32_t { kOpenWrite = 4 };    // open: read and write an existing file
    enum CreateFlags : uint32_t { kCreateRead = 2 }; // create: also readable

    QVFile() { init(); }
    // Does not close an open file: the owner closes it.
    ~QVFile() = default;
    void init();

    // "r+" with kOpenWrite, else "r"; never creates. False, closed, on failure.
    [[nodiscard]] bool open(const char* path, uint32_t flags);
    // "w+b" with kCreateRead, else "wb": created or truncated.
    [[nodiscard]] bool create(const char* path, uint32_t flags);
    [[nodiscard]] bool isOpen() const { return m_file != nullptr && m_state != kClosed; }
    // A failed close leaves the object open.
    void close();
    uint64_t read(void* buffer, uint64_t size);
    uint64_t write(const void* buffer, uint64_t size);
    [[nodiscard]] bool seek(uint64_t offset, QVFileSeekMode mode);
    uint32_t getState() const { return m_state; }

    [[nodiscard]] static bool getExists(const char* path);
    // -1 for a missing, unreadable or empty file.
    static int64_t getSize(const char* path);
    // Bytes written, -1 when the file cannot be created.
    static int64_t save(const char* path, const void* data, uint64_t size);
    // Bytes read (at most size), -1 when the file cannot be opened.
    static int64_t load(const char* path, void* buffer, uint64_t size);
    // Reads the whole file into a new block of the memory hooks, its size
    // rounded up to the power-of-two alignment (the caller frees it with
    // Memory::memFree). Returns the bytes read; -1, with *allocatedSize -1 and
    // nothing allocated, for a missing or empty file, a bad alignment or no memory.
    static int64_t allocAndLoad(const char* path, void** buffer, int64_t* allocatedSize, uint32_t alignment);

private:
    FILE* m_file;
    uint32_t m_state;
};

} // namespace QVP
