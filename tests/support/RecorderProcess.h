/*
 * Starts the recorder in the constructor and follows it through m_pid, which stays positive until
 * Wait has reaped the child. Wait then keeps the exit status, so later calls return it again at
 * once. A failed start does not throw: Pid() and Wait() both give -1. Both output files can be
 * read during the run and after it, until the destructor removes them.
 */
#pragma once

// orteva-dazi-rec as a child process, with its own additions to the environment if given; what
// it prints goes to files, read when asked.
//
//   RecorderProcess rec(ORTEVA_REC_EXECUTABLE, {"--device", sim.Path(), "--out", out},
//                       {"XDG_CONFIG_HOME=/tmp/x"});
//   rec.Signal(SIGTERM);
//   EXPECT_EQ(rec.Wait(), 0) << rec.Stderr();

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class RecorderProcess {
public:
    RecorderProcess(const std::string& executable, std::vector<std::string> options,
                    std::vector<std::string> environment = {}) {
        // A common stem for both files: the third object in process 4711 gets
        // orteva-rec-output-4711-2, and .stdout and .stderr are added to it.
        m_output =
            std::filesystem::temp_directory_path() /
            ("orteva-rec-output-" + std::to_string(::getpid()) + "-" + std::to_string(s_count++));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, StdoutPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, StderrPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // By convention argv[0] is the program itself, so the caller's options start at argv[1].
        options.insert(options.begin(), executable);
        for (char** variable = environ; *variable != nullptr; ++variable) {
            environment.emplace_back(*variable); // the first of a name wins
        }
        if (posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, Pointers(options).data(),
                        Pointers(environment).data()) != 0) {
            // After a failed spawn the pid's value is unspecified; -1 keeps Signal and Wait from
            // acting on it.
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RecorderProcess() {
        // Does nothing if the child was already reaped; otherwise SIGKILL lets the Wait below end
        // long before its 30 seconds.
        Signal(SIGKILL);
        Wait();
        std::filesystem::remove(StdoutPath());
        std::filesystem::remove(StderrPath());
    }
    RecorderProcess(const RecorderProcess&) = delete;
    RecorderProcess& operator=(const RecorderProcess&) = delete;

    // -1 once it has ended.
    pid_t Pid() const { return m_pid; }

    void Signal(int signal) const {
        // The check matters: kill with pid -1 would signal every process the user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, signal);
        }
    }
    // The exit status (128 + signal when killed), or -1 when it runs past the patience.
    int Wait(std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG returns 0 while the child runs, so the loop looks again every 20 ms until
            // the deadline.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // An exit with 3 gives 3, a death by SIGKILL 128 + 9 = 137.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // A pid still positive means the patience ran out; the child keeps running and Wait may be
        // called again.
        return m_pid > 0 ? -1 : m_status;
    }
    std::string Stdout() const { return Contents(StdoutPath()); }
    std::string Stderr() const { return Contents(StderrPath()); }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }
    std::string StdoutPath() const { return m_output.string() + ".stdout"; }
    std::string StderrPath() const { return m_output.string() + ".stderr"; }
    // Opens the file anew for each call, so the text is what has been written up to now; a file
    // that cannot be opened gives an empty string.
    static std::string Contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static inline int s_count = 0;
    std::filesystem::path m_output;
    pid_t m_pid = -1;
    // Stays -1 until a child has been reaped, which is what Wait returns after a failed start.
    int m_status = -1;
};
