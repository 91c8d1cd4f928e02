/*
 * Spawns the program in the constructor and keeps its pid until it has been reaped. That pid is
 * the state the methods share: Signal and Wait do nothing once it is -1, so both may be called
 * again after the end. The stderr file can be read while the child runs and afterwards, until the
 * destructor removes it.
 */
#pragma once

// A program run as a child with its own additions to the environment; its stderr goes to a file
// read on demand. Killed (SIGKILL) and reaped when it goes out of scope.
//
//   ChildProcess rec({ORTEVA_REC_EXECUTABLE, "--device", path}, {"XDG_CONFIG_HOME=/tmp/x"});
//   rec.Signal(SIGKILL);

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
        static int count = 0;
        // The pid keeps test processes apart, the counter the objects within one process.
        m_stderr = std::filesystem::temp_directory_path() /
                   ("orteva-child-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        for (char** variable = environ; *variable != nullptr; ++variable) {
            environment.emplace_back(*variable); // the first of a name wins
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderr.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The first argument must be there and be a path, as PATH is not searched. The pointer
        // arrays are temporaries that live until this call returns.
        const int spawned = posix_spawn(&m_pid, arguments[0].c_str(), &actions, nullptr,
                                        Pointers(arguments).data(), Pointers(environment).data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + arguments[0]);
        }
    }
    // The kill comes first because Wait has no time limit and would otherwise block on a child
    // that keeps running.
    ~ChildProcess() {
        Signal(SIGKILL);
        Wait();
        std::filesystem::remove(m_stderr);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Signal(int signal) const {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
        }
    }
    void Wait() {
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
            // Once reaped, the pid may be given to another process, so it must not be signalled
            // again.
            m_pid = -1;
        }
    }
    std::string Stderr() const {
        std::ifstream file(m_stderr);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    // The pointers lead into the strings of texts, which must stay alive and unchanged while they
    // are used; the closing null marks the end for posix_spawn.
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    std::filesystem::path m_stderr;
    pid_t m_pid = -1;
};
