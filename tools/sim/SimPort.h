#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace sim {

// The simulator's end of the serial line, non-blocking, in raw mode.
class SimPort {
public:
    // A new pseudo-terminal: the monitor opens `Path()`, the simulator uses the master side.
    static std::optional<SimPort> OpenPseudoTerminal(std::string& error);
    // A serial device (or any tty) given by the user.
    static std::optional<SimPort> OpenDevice(const std::string& path, std::string& error);

    SimPort(SimPort&& other) noexcept;
    SimPort& operator=(SimPort&&) = delete;
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;
    ~SimPort();

    int Descriptor() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    // A device's hang-up ends the simulation; a pseudo-terminal never hangs up, since the
    // simulator keeps its far side open so the monitor can close and reopen it.
    bool IsPseudoTerminal() const { return m_farSide >= 0; }
    // Bytes written that the monitor has not read yet (pseudo-terminal only; a device says 0).
    // The kernel discards them when the pseudo-terminal closes.
    std::size_t Unread() const;

private:
    SimPort(int fd, int farSide, std::string path)
        : m_fd(fd), m_farSide(farSide), m_path(std::move(path)) {}

    int m_fd = -1;
    int m_farSide = -1;
    std::string m_path;
};

} // namespace sim
