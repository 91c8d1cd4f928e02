/*
 * Lets tests talk to a broker process they can stop, restart and signal. The constructor picks the
 * ports, has mosquitto_passwd and openssl write the credentials, writes the configuration and only
 * then calls Start, which returns once both listeners take connections. Spawn starts every program
 * and Run also waits for it to succeed, so the tools must be on the PATH. Ports and folder stay
 * the same over Stop and Start, which keeps earlier URLs valid. A failing step throws
 * std::runtime_error.
 */
#pragma once

// A real mosquitto on a free loopback port, with a password file (user "rec", password
// "secret") and no anonymous access, in a folder of its own. It keeps its sessions on disk, so
// stopping and starting it again keeps a subscriber's session. A second listener speaks TLS with
// a certificate for 127.0.0.1 and localhost, signed by a certificate authority made for this
// broker alone.
//
//   MosquittoBroker broker;
//   ... "mqtt://rec@127.0.0.1:" + std::to_string(broker.Port()) ...
//   ... "mqtts://rec@127.0.0.1:" + std::to_string(broker.TlsPort()) ... broker.CaFile() ...
//   broker.Stop(); broker.Start();

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class MosquittoBroker {
public:
    static constexpr const char* kUser = "rec";
    static constexpr const char* kPassword = "secret";

    MosquittoBroker() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/orteva-broker-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_folder = pattern;
        m_port = FreePort();
        // FreePort gives its port back before it returns, so the second call may get the same
        // number again.
        do {
            m_tlsPort = FreePort();
        } while (m_tlsPort == m_port);
        // This file holds the hashed password for the broker; the one named "password" below holds
        // the plain text for the client.
        Run({"mosquitto_passwd", "-c", "-b", (m_folder / "passwords").string(), kUser, kPassword});
        MakeCertificates();
        std::ofstream(m_folder / "password") << kPassword << "\n";
        std::ofstream config(m_folder / "mosquitto.conf");
        config << "listener " << m_port << " 127.0.0.1\n"
               << "allow_anonymous false\n"
               << "password_file " << (m_folder / "passwords").string() << "\n"
               << "listener " << m_tlsPort << " 127.0.0.1\n"
               << "cafile " << CaFile().string() << "\n"
               << "certfile " << (m_folder / "server.crt").string() << "\n"
               << "keyfile " << (m_folder / "server.key").string() << "\n"
               << "persistence true\n"
               << "persistence_location " << m_folder.string() << "/\n";
        if (::getuid() == 0) {
            config << "user root\n"; // else it would run as "mosquitto", who cannot read here
        }
        // The stream is buffered, so without closing it first the broker could read a
        // configuration that is cut short.
        config.close();
        Start();
    }
    ~MosquittoBroker() {
        // The broker has to be gone before its folder is, as it writes its database there when it
        // ends.
        Stop();
        std::filesystem::remove_all(m_folder);
    }
    // A copy would stop the same process and remove the same folder a second time.
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }
    std::filesystem::path CaFile() const { return m_folder / "ca.crt"; }
    // For sending signals to the broker while it runs. While stopped it is -1, and kill() with -1
    // reaches every process the user may signal.
    pid_t Pid() const { return m_pid; }
    std::filesystem::path PasswordFile() const { return m_folder / "password"; }
    std::filesystem::path Folder() const { return m_folder; }

    // Call it only while stopped: a second process would replace m_pid, and nobody would end the
    // first. The log is appended to, so it covers all runs of this broker.
    void Start() {
        m_pid = Spawn({"mosquitto", "-c", (m_folder / "mosquitto.conf").string()},
                      (m_folder / "broker.log").string());
        // Ready once it takes a connection.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Accepts(m_port) || !Accepts(m_tlsPort)) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("mosquitto did not start on port " +
                                         std::to_string(m_port));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // While stopped: starts again as a broker without persistence would, holding nothing.
    void ForgetRetained() { std::filesystem::remove(m_folder / "mosquitto.db"); }
    // Waiting for the process matters as much as the signal: afterwards the database is written
    // and the ports are free for Start. A broker held by SIGSTOP acts on SIGTERM only after
    // SIGCONT. Calling it twice does nothing more.
    void Stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    // Binds to port 0, which makes the kernel choose a free one, and reads the number back with
    // getsockname.
    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    // Elliptic-curve keys: made in a few milliseconds.
    void MakeCertificates() const {
        const auto file = [&](const char* name) { return (m_folder / name).string(); };
        // Clients compare the host in the URL with these names, and an address needs an IP entry,
        // not a DNS one.
        std::ofstream(m_folder / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        // The authority signs itself. -nodes leaves the key without a passphrase, so neither
        // openssl nor the broker stops to ask for one.
        Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", file("ca.key"), "-out", file("ca.crt"), "-days", "2", "-subj",
             "/CN=orteva test authority"});
        Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", file("server.key"), "-out", file("server.csr"), "-subj",
             "/CN=localhost"});
        // The alternative names come in through -extfile, because signing does not take them from
        // the request.
        Run({"openssl", "x509", "-req", "-in", file("server.csr"), "-CA", file("ca.crt"), "-CAkey",
             file("ca.key"), "-CAcreateserial", "-out", file("server.crt"), "-days", "2",
             "-extfile", file("server.ext")});
    }

    static bool Accepts(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool accepted =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return accepted;
    }

    // Takes the arguments by value because posix_spawnp wants writable strings. argv points into
    // them, so the vector must not change once argv is filled.
    static pid_t Spawn(std::vector<std::string> arguments, const std::string& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!log.empty()) {
            // The order counts: stderr becomes a copy of stdout, so stdout must already lead to
            // the log.
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        // The error comes back as the result, not in errno.
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + arguments[0]);
        }
        return pid;
    }

    static void Run(std::vector<std::string> arguments) {
        const pid_t pid = Spawn(arguments, "/dev/null");
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A tool ended by a signal has no exit status, so WIFEXITED is asked first and such an end
        // counts as a failure too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error(arguments[0] + " failed");
        }
    }

    std::filesystem::path m_folder;
    int m_port = 0;
    int m_tlsPort = 0;
    // Above 0 exactly while a broker started here has not been waited for; Stop relies on this.
    pid_t m_pid = -1;
};
