#pragma once
// Starts the community back end for a benchmark: a fresh database, a port
// the system picks (read back from the line it prints), the request rate
// unbounded and password hashing at one round, so the benchmark measures
// requests rather than the guards. The caller ends it (SIGTERM, waitpid).
#include <spawn.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchRequire.h"

extern char** environ;

inline pid_t SpawnQcommunityd(const std::string& database, std::uint16_t& port)
{
    int out[2];
    BenchRequire(pipe(out) == 0, "a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {
        QOR_QCOMMUNITYD,       "--db", database, "--port", "0", "--catalogue", QOR_DATA_CATALOGUE, "--rate", "100000",
        "--pbkdf2-iterations", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    BenchRequire(posix_spawn(&pid, QOR_QCOMMUNITYD, &actions, nullptr, argv.data(), environ) == 0, "qcommunityd");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    while (text.find('\n') == std::string::npos) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        BenchRequire(got > 0, "qcommunityd's port");
        text.append(buffer, std::size_t(got));
    }
    close(out[0]);
    const std::size_t at = text.find(" port ");
    BenchRequire(at != std::string::npos, "qcommunityd's port line");
    port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 6)));
    return pid;
}
