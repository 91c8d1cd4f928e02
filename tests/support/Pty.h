#pragma once

// A pseudo-terminal pair standing in for a serial line: the code under test opens SlavePath()
// like any serial device, and the test plays the module on the master side.
//
//   Pty pty;
//   channel.Open(pty.SlavePath());
//   pty.Write({0x02, 0x41, 0x03});
//   std::vector<std::uint8_t> got = pty.Read(7, std::chrono::milliseconds(1000));
//   pty.CloseMaster();  // the line hangs up
//
// The fixture keeps its own slave descriptor open (so the pair lives on while the code under test
// closes and reopens the device) but never reads from it. The slave keeps the kernel's default
// settings; whoever opens it sets the line up.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class Pty {
public:
    Pty() {
        char name[128] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        m_slavePath = name;
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        CloseMaster();
        CloseSlave();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // The device path to open, e.g. "/dev/pts/3".
    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }
    int SlaveFd() const { return m_slave; }

    // Writes every byte to the master side (the line towards the code under test); false when
    // not all of them could be written within the timeout.
    bool Write(const void* data, std::size_t count,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::size_t done = 0;
        while (done < count && m_master >= 0) {
            const ssize_t n = ::write(m_master, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            if (!WaitFor(POLLOUT, deadline)) {
                return false;
            }
        }
        return done == count;
    }
    bool Write(const std::vector<std::uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
    bool Write(std::initializer_list<std::uint8_t> bytes) {
        return Write(std::vector<std::uint8_t>(bytes));
    }
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    // Reads from the master side (what the code under test wrote) until count bytes have come
    // or the timeout has passed; returns what came.
    std::vector<std::uint8_t>
    Read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(1000)) {
        std::vector<std::uint8_t> result;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t buffer[4096];
        while (result.size() < count && m_master >= 0) {
            const std::size_t want = std::min(sizeof buffer, count - result.size());
            const ssize_t n = ::read(m_master, buffer, want);
            if (n > 0) {
                result.insert(result.end(), buffer, buffer + n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                break;
            }
            if (!WaitFor(POLLIN, deadline)) {
                break;
            }
        }
        return result;
    }

    // Everything the code under test has written so far (waits at most the timeout for a first
    // byte, then takes what is queued).
    std::vector<std::uint8_t>
    Drain(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
        std::vector<std::uint8_t> result;
        if (m_master < 0) {
            return result;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                result.insert(result.end(), buffer, buffer + n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (!result.empty() || !WaitFor(POLLIN, deadline)) {
                return result;
            }
        }
    }

    // Makes the line towards the master full, as a module that reads nothing would: writes to
    // it until it takes not one more byte, even after the kernel had time to move what it
    // holds (on a loaded machine that can take a while: the wait ends early when room appears).
    // Returns the count written ('x' each).
    std::size_t FillTowardsMaster() {
        const int flags = ::fcntl(m_slave, F_GETFL);
        ::fcntl(m_slave, F_SETFL, flags | O_NONBLOCK);
        std::vector<std::uint8_t> filler(256, 'x');
        std::size_t written = 0;
        for (bool settled = false; !settled;) {
            const std::size_t before = written;
            for (ssize_t n = 0; (n = ::write(m_slave, filler.data(), filler.size())) > 0;) {
                written += static_cast<std::size_t>(n);
            }
            pollfd room{m_slave, POLLOUT, 0};
            settled = (written == before && before != 0) || ::poll(&room, 1, 300) == 0;
        }
        ::fcntl(m_slave, F_SETFL, flags);
        return written;
    }

    // The slave's current line settings, as the code under test left them.
    termios SlaveTermios() const {
        termios settings{};
        ::tcgetattr(m_slave, &settings);
        return settings;
    }

    // Hangs the line up: the slave side sees POLLHUP from now on.
    void CloseMaster() {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }
    void CloseSlave() {
        if (m_slave >= 0) {
            ::close(m_slave);
            m_slave = -1;
        }
    }

private:
    bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{m_master, events, 0};
        return ::poll(&fd, 1, static_cast<int>(left.count())) > 0 && (fd.revents & events) != 0;
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};
