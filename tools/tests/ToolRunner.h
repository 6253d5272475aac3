#pragma once
// Runs a data tool as a child process (no shell) and collects what it said,
// and a fresh folder for its files that is removed when the test ends.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tooltest {

struct TRun {
    int mStatus = -1; // exit code; -1 when the tool did not exit normally
    std::string mOut;
    std::string mErr;
};

class CTemp {
public:
    CTemp()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qortools.XXXXXX";
        if (mkdtemp(pattern.data())) mPath = pattern + "/";
    }
    ~CTemp()
    {
        if (!mPath.empty()) nftw(mPath.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    CTemp(const CTemp&) = delete;
    CTemp& operator=(const CTemp&) = delete;

    bool Ok() const { return !mPath.empty(); }
    std::string operator/(const std::string& name) const { return mPath + name; }

    // Writes a file, making its folders.
    void Put(const std::string& name, const std::string& content) const
    {
        const std::string full = mPath + name;
        for (std::size_t s = full.find('/', mPath.size()); s != std::string::npos; s = full.find('/', s + 1))
            mkdir(full.substr(0, s).c_str(), 0777);
        std::ofstream(full, std::ios::binary) << content;
    }
    std::string Get(const std::string& name) const { return Read(mPath + name); }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in a folder of this one, "." and ".." left out.
    std::vector<std::string> List(const std::string& folder) const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir((mPath + folder).c_str())) {
            while (const dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
            closedir(dir);
        }
        return names;
    }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

private:
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

    std::string mPath;
};

// Runs `tool` with `args`; its output goes through files in `scratch`.
inline TRun RunTool(const std::string& tool, const std::vector<std::string>& args, const CTemp& scratch)
{
    TRun result;
    const std::string outPath = scratch / ".run.out";
    const std::string errPath = scratch / ".run.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.mStatus = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.mOut = CTemp::Read(outPath);
    result.mErr = CTemp::Read(errPath);
    return result;
}

} // namespace tooltest
