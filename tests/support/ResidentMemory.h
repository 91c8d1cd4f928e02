#pragma once

// The resident memory of a process, from /proc: how much of it stays in RAM.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers hold freed memory back and shadow every allocation: resident memory says
// nothing about the program there.
inline constexpr bool kResidentMemoryComparable = false;
#else
inline constexpr bool kResidentMemoryComparable = true;
#endif

// In KiB; 0 when the process is gone.
inline std::uint64_t ResidentKib(pid_t pid = ::getpid()) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoull(line.substr(6));
        }
    }
    return 0;
}
