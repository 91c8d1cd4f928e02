/*
 * Opens the simulator's end of the line, either the master of a new pseudo-terminal or a named
 * device, and owns its descriptors until destruction. Both ways in set raw mode and non-blocking
 * access before a SimPort exists. The far side's descriptor, -1 for a device, is what tells the
 * two kinds apart afterwards.
 */
#include "tools/sim/SimPort.h"

#include "base/ErrorText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {
namespace {
// Reads errno, so call it before close or anything else that may change it.
std::string Describe(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + ErrorText(errno);
}

// Raw 8N1 at the module's 38400 baud, so every byte passes unchanged.
bool MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~CRTSCTS;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}
} // namespace

std::optional<SimPort> SimPort::OpenPseudoTerminal(std::string& error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = Describe("cannot open", "/dev/ptmx");
        return std::nullopt;
    }
    const char* name = nullptr;
    // The far side can be opened only after grantpt and unlockpt. The name ptsname returns may be
    // overwritten by a later call, hence the copy below.
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
        error = Describe("cannot prepare", "/dev/ptmx");
        close(master);
        return std::nullopt;
    }
    std::string path = name;
    const int farSide = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (farSide < 0 || !MakeRaw(farSide) ||
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        error = Describe("cannot set up", path);
        if (farSide >= 0) {
            close(farSide);
        }
        close(master);
        return std::nullopt;
    }
    return SimPort(master, farSide, std::move(path));
}

std::optional<SimPort> SimPort::OpenDevice(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Describe("cannot open", path);
        return std::nullopt;
    }
    // A path that is not a terminal has no line settings and is used as it is.
    if (isatty(fd) && !MakeRaw(fd)) {
        error = Describe("cannot set up", path);
        close(fd);
        return std::nullopt;
    }
    return SimPort(fd, -1, path);
}

// The source is left with -1 in both descriptors, so its destructor does not close what the new
// object now owns.
SimPort::SimPort(SimPort&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_farSide(std::exchange(other.m_farSide, -1)),
      m_path(std::move(other.m_path)) {}

SimPort::~SimPort() {
    if (m_farSide >= 0) {
        close(m_farSide);
    }
    if (m_fd >= 0) {
        close(m_fd);
    }
}

std::size_t SimPort::Unread() const {
    if (m_farSide < 0) {
        return 0;
    }
    int queued = 0;
    if (ioctl(m_farSide, FIONREAD, &queued) != 0 || queued < 0) {
        return 0;
    }
    return static_cast<std::size_t>(queued);
}

} // namespace sim
