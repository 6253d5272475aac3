// Starting other programs directly, without a shell.
#include "sal/sys/Command.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include "vyn/mem/memory.h"

extern char** environ;

namespace qor::sal {

namespace {

// A block from the runtime allocator, given back when the scope ends.
class CScratch {
public:
    explicit CScratch(std::uint64_t bytes)
        : mData(bytes > 0 && bytes < 0xFFFFFFF0ull
                    ? vyn::mem::Alloc(static_cast<unsigned int>(bytes), vyn::mem::kDefaultCategory)
                    : nullptr)
    {}
    ~CScratch() { vyn::mem::Free(mData); }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    void* Get() const { return mData; }

private:
    void* mData;
};

std::uint64_t Length(const char* text)
{
    std::uint64_t n = 0;
    while (text[n]) ++n;
    return n;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int Run(const char* folder, const char* path, char* const* argv)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The child changes folder itself, so the caller's working folder is
    // never touched, not even for a moment.
    if (folder && folder[0] && posix_spawn_file_actions_addchdir_np(&actions, folder) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid || !WIFEXITED(status)) return -1;
    // A child that could not run the program (for instance a missing folder
    // or program) exits with 127, as a failed start does everywhere.
    return WEXITSTATUS(status);
}

} // namespace

int QorCreateProcess(const char*) { return 0; }

int QorCreateProcess(const char*, const char*) { return 0; }

int ExecuteCommand(const vyn::io::CPath& folder, const vyn::io::CFileId& program, const char* const* arguments,
                   std::uint32_t count)
{
    if (count && !arguments) return -1;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!arguments[i]) return -1;

    const char* name = program.GetFullNameNoCopy();
    const std::uint64_t nameLength = Length(name);
    if (nameLength == 0) return -1;
    CScratch path(nameLength + 1);
    CScratch argv((std::uint64_t(count) + 2) * sizeof(char*));
    if (!path.Get() || !argv.Get()) return -1;

    // Program paths may come written with backslashes.
    char* p = static_cast<char*>(path.Get());
    for (std::uint64_t i = 0; i <= nameLength; ++i) p[i] = name[i] == '\\' ? '/' : name[i];

    char** v = static_cast<char**>(argv.Get());
    v[0] = p;
    for (std::uint32_t i = 0; i < count; ++i) v[i + 1] = const_cast<char*>(arguments[i]);
    v[count + 1] = nullptr;
    return Run(folder.c_str(), p, v);
}

int ExecuteCommand(const vyn::io::CPath& folder, const vyn::io::CFileId& program,
                   const dtl::basic_string<char>& arguments)
{
    const char* text = arguments.c_str();
    const std::uint64_t length = Length(text);
    // Words are cut in place in a copy; there are at most (length + 1) / 2 of them.
    CScratch copy(length + 1);
    CScratch words((length / 2 + 1) * sizeof(char*));
    if (!copy.Get() || !words.Get()) return -1;
    char* c = static_cast<char*>(copy.Get());
    const char** w = static_cast<const char**>(words.Get());
    std::uint32_t count = 0;
    for (std::uint64_t i = 0; i <= length; ++i) c[i] = text[i];
    for (std::uint64_t i = 0; i < length;) {
        while (i < length && IsBlank(c[i])) c[i++] = 0;
        if (i >= length) break;
        w[count++] = c + i;
        while (i < length && !IsBlank(c[i])) ++i;
    }
    return ExecuteCommand(folder, program, w, count);
}

} // namespace qor::sal
