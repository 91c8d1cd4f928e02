/*
 * Checks the lines a user reads when a port does not open. A table pairs errno values with the
 * texts expected below the device path. The busy case needs a real holder, so a forked child opens
 * a pseudo-terminal and must then be found by name and process id.
 */
#include "devices/OpenFailure.h"
#include "Pty.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>

namespace {
struct FailureCase {
    int error;
    std::vector<const char*> expected; // texts that the lines below the device path contain
};

// Leaves out the first line, the device path, so that a search cannot match inside the path. A
// list with one line gives an empty string.
QString Below(const QStringList& lines) {
    return lines.mid(1).join(u'\n');
}
} // namespace

TEST(OpenFailure, EachCauseGivesTheDeviceTheReasonAndTheRemedy) {
    const char* const present = "Plug the adapter in, or choose a device in Ports...";
    const std::vector<FailureCase> cases{
        {ENOENT, {"not present", present}},
        {ENODEV, {"not present", present}},
        {ENXIO, {"not present", present}},
        {EACCES, {"Permission denied", "sudo usermod -aG dialout \"$USER\"", "then log in again"}},
        {EPERM, {"Permission denied", "sudo usermod -aG dialout \"$USER\"", "then log in again"}},
        {ENOTTY, {"not a serial device"}},
        {EINVAL, {"not a serial device"}},
        {EIO, {std::strerror(EIO)}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        const QStringList lines = OpenFailureLines(QStringLiteral("/dev/ttyUSB0"), c.error);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front(), QStringLiteral("/dev/ttyUSB0"));
        for (const char* text : c.expected) {
            EXPECT_TRUE(Below(lines).contains(QString::fromUtf8(text)))
                << Below(lines).toStdString();
        }
    }
    EXPECT_EQ(NoDeviceLines(QStringLiteral("COM3")),
              (QStringList{QStringLiteral("No device is mapped to COM3."),
                           QStringLiteral("Plug an adapter in, or choose a device in Ports...")}));
}

TEST(OpenFailure, ABusyDeviceNamesTheProgramThatHoldsIt) {
    Pty pty; // this process holds the slave too, and is never named
    const QString device = QString::fromStdString(pty.SlavePath());
    // Only this process has the slave open so far, so the general wording is expected.
    EXPECT_TRUE(Below(OpenFailureLines(device, EBUSY)).contains(QStringLiteral("another program")));

    // The child reports through this pipe once it has tried to open the slave. Without it the
    // parent could look for a holder too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::prctl(PR_SET_NAME, "pty-holder");
        // O_NOCTTY keeps the terminal from becoming the child's controlling terminal.
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        const char state = fd >= 0 ? '1' : '0';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    // Blocks until the child reports. The parent's write end is closed, so a child that died early
    // gives end of file, not a hang.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, '1');

    // Taken while the child still sits in pause with the slave open; after the kill there is no
    // holder to name.
    const QString text = Below(OpenFailureLines(device, EBUSY));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("pty-holder (pid %1)").arg(holder)))
        << text.toStdString();
}
