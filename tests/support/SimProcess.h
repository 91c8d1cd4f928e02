#pragma once

// The module simulator as a child process: started with its options, it prints the path of its
// port, which the code under test opens like a serial device. What the simulator logs on stderr
// (the commands it received) is collected on demand.
//
//   SimProcess sim(ORTEVA_SIM_EXECUTABLE, {"--scenario", "silence"});
//   ports.AddMapping(QString("COM1=%1").arg(sim.Path().c_str()));
//   ...
//   EXPECT_TRUE(sim.StderrContains("sim: command 2AVG2"));
//   sim.Kill();  // the line hangs up

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

class SimProcess {
public:
    SimProcess(const std::string& executable, std::initializer_list<std::string> options)
        : SimProcess(executable, std::vector<std::string>(options)) {}

    SimProcess(const std::string& executable, std::vector<std::string> options) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> arguments{executable};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_stderr = err[0];
        ::fcntl(m_stderr, F_SETFL, ::fcntl(m_stderr, F_GETFL) | O_NONBLOCK);
        if (spawned != 0) {
            ::close(out[0]);
            m_pid = -1;
            throw std::runtime_error("cannot start " + executable);
        }
        m_path = ReadLine(out[0], std::chrono::seconds(10));
        ::close(out[0]);
        if (m_path.empty()) {
            throw std::runtime_error(executable + " printed no port: " + Stderr());
        }
    }

    ~SimProcess() {
        Kill();
        ::close(m_stderr);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Path() const { return m_path; }
    pid_t Pid() const { return m_pid; }

    // Ends the simulator (by default as a user would with Ctrl+C) and reaps it.
    void Kill(int signal = SIGTERM) {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            Wait();
        }
    }

    // Waits for the simulator to end by itself; its exit status, or -1 if it is still running
    // when the timeout passes.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            ::usleep(10'000);
        }
        return m_status;
    }

    // Everything the simulator has written to stderr so far.
    const std::string& Stderr() {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(m_stderr, buffer, sizeof buffer)) > 0) {
            m_errors.append(buffer, static_cast<std::size_t>(count));
        }
        return m_errors;
    }
    bool StderrContains(const std::string& text) {
        return Stderr().find(text) != std::string::npos;
    }

private:
    static std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string line;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) {
                continue;
            }
            if (::read(fd, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    pid_t m_pid = -1;
    int m_status = -1;
    int m_stderr = -1;
    std::string m_path;
    std::string m_errors;
};
