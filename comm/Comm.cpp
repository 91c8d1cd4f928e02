#include "comm/Comm.h"

#include "base/ErrorText.h"
#include "comm/GatherPace.h"
#include "devices/PortNames.h"

#include <QLoggingCategory>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <system_error>

// One line per serial read, off unless enabled (QT_LOGGING_RULES="orteva.comm.debug=true").
Q_LOGGING_CATEGORY(lcComm, "orteva.comm", QtWarningMsg)

namespace {
struct BaudRate {
    std::uint32_t rate;
    speed_t speed;
};

constexpr BaudRate kBaudRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

} // namespace

CComm::CComm() : m_maxPause(GatherPace::kMaxPause) {}

void CComm::SetMaxPause(std::chrono::microseconds pause) {
    m_maxPause = pause;
}

CComm::~CComm() {
    Close();
}

void CComm::SetDeviceLookup(DeviceLookup lookup) {
    m_deviceLookup = std::move(lookup);
}

void CComm::SetFailureReport(FailureReport report) {
    m_failureReport = std::move(report);
}

void CComm::SetParams(std::uint8_t port, std::uint32_t baudRate, std::uint8_t byteSize,
                      std::uint8_t parity, std::uint8_t stopBits) {
    m_nPort = port;
    m_dwBaudRate = baudRate;
    m_nByteSize = byteSize;
    m_nParity = parity;
    m_nStopBits = stopBits;
}

void CComm::SetTargetWindow(QObject* window) {
    m_hTargetWnd = window;
}

int CComm::CreateEvents() {
    // The only event the channel needs is the hand-over's wake-up of the event thread; writes
    // complete at once or fail, and the reader waits in poll().
    return m_handOver.Prepare() ? 1 : 0;
}

void CComm::SetOpenFailureReport(OpenFailureReport report) {
    m_openFailureReport = std::move(report);
}

QString CComm::OpenFailure::Describe() const {
    const QString text =
        QStringLiteral("cannot open %1: %2").arg(path.isEmpty() ? port : path, reason);
    return retrying ? text + QStringLiteral("; still trying") : text;
}

void CComm::ReportOpenFailure(const QByteArray& path, int error, const char* reason) {
    const bool retrying = m_deviceWatch != nullptr;
    m_openFailure = {QString::fromLocal8Bit(path), error, LogicalName(m_nPort),
                     QString::fromLocal8Bit(reason != nullptr ? reason : ErrorText(error).c_str()),
                     retrying};
    if (retrying) {
        if (m_reasonsTold.contains(m_openFailure.reason)) {
            return;
        }
        m_reasonsTold.append(m_openFailure.reason);
    }
    if (m_openFailureReport) {
        m_openFailureReport(m_openFailure);
    }
}

int CComm::OpenPort() {
    if (m_hComm >= 0) {
        return 0; // one port at a time: Close first
    }
    const std::uint8_t port = m_nPort;
    const std::optional<QString> path = m_deviceLookup ? m_deviceLookup(port) : std::nullopt;
    if (!path) {
        ReportOpenFailure({}, ENODEV, "no device is mapped to it");
        return 0;
    }
    m_devicePath = *path;
    ++m_generation;
    return OpenDevicePath(path->toLocal8Bit()) ? 1 : 0;
}

bool CComm::OpenDevicePath(const QByteArray& devicePath) {
    // Without the hand-over's wake-up no batch could reach the window.
    if (!m_handOver.Prepare()) {
        ReportOpenFailure(devicePath, errno, "no wake-up for the event thread");
        return false;
    }

    const int fd = m_openDevice(devicePath.constData());
    if (fd < 0) {
        ReportOpenFailure(devicePath, errno);
        return false;
    }
    // The lock stops a second monitor even where TIOCEXCL does not (root may bypass it).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        ReportOpenFailure(devicePath, error);
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        ReportOpenFailure(devicePath, error);
        return false;
    }
    m_hComm = fd;

    // A pseudo-terminal has no modem lines and refuses this; a real port takes it.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);

    if (!SetupConnection()) {
        ReportOpenFailure(devicePath, EINVAL, "the port refused 8N1 at the module's rate");
        ReleasePort();
        return false;
    }
    // Whatever came in before the line was set up is not the module's.
    ::tcflush(fd, TCIOFLUSH);

    m_bConnected = 1;
    m_bPortFailed = false;
    m_bPortGone = false;
    m_handOver.Reset();
    try {
        m_thread = m_startReader(*this);
    } catch (const std::system_error& error) {
        ReportOpenFailure(devicePath, error.code().value(), "no reader thread");
        m_bConnected = 0;
        ReleasePort();
        return false;
    }
    return true;
}

int CComm::OpenDevice(const char* path) {
    return ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

std::thread CComm::StartReader(CComm& comm) {
    return std::thread(&CComm::CommThreadProc, &comm);
}

void CComm::ReleasePort() {
    // Exclusive use is a flag of the line, not of the descriptor: it would outlive the close
    // while anything else holds the line, and refuse every later open but root's.
    ::ioctl(m_hComm, TIOCNXCL);
    ::close(m_hComm);
    m_hComm = -1;
}

int CComm::SetupConnection() {
    const auto baud =
        std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                     [this](const BaudRate& entry) { return entry.rate == m_dwBaudRate; });
    if (baud == std::end(kBaudRates)) {
        return 0;
    }
    termios settings{};
    ::tcgetattr(m_hComm, &settings);
    // Raw 8N1, receiver on, modem control lines ignored, no flow control of either kind.
    cfmakeraw(&settings);
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, baud->speed);
    cfsetospeed(&settings, baud->speed);
    if (::tcsetattr(m_hComm, TCSANOW, &settings) != 0) {
        return 0;
    }

    // tcsetattr succeeds when any one change took; read back that all of them did.
    termios applied{};
    if (::tcgetattr(m_hComm, &applied) != 0) {
        return 0;
    }
    const bool speedOk = cfgetospeed(&applied) == baud->speed &&
                         (cfgetispeed(&applied) == baud->speed || cfgetispeed(&applied) == B0);
    const bool modeOk = (applied.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) == CS8 &&
                        (applied.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD) &&
                        (applied.c_iflag & (IXON | IXOFF)) == 0 &&
                        (applied.c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
                        (applied.c_oflag & OPOST) == 0;
    return speedOk && modeOk ? 1 : 0;
}

void CComm::CommThreadProc() {
    pthread_setname_np(pthread_self(), "comm-reader");
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        // No GUI call from here: the report runs on the event thread. The channel stays open
        // without a reader until Close.
        m_handOver.Post([report = m_failureReport] {
            if (report) {
                report(QStringLiteral("Failed to create event for thread!"),
                       QStringLiteral("comm Error!"));
            }
        });
        return;
    }
    {
        const std::lock_guard lock(m_wakeMutex);
        m_wakeFd = wakeFd;
    }

    // After a hang-up or an error the port is no longer watched: the reader waits on its wake-up
    // descriptor alone until Close, instead of spinning on a port that stays "ready".
    pollfd watched[2] = {{wakeFd, POLLIN, 0}, {m_hComm, POLLIN, 0}};
    nfds_t watchedCount = 2;
    GatherPace pace(kRxRingSize, m_maxPause);
    bool paused = false;
    while (m_bConnected != 0) {
        watched[0].revents = 0;
        watched[1].revents = 0;
        if (paused) {
            // A pause ends with a read, without polling again: the line has been gathering.
            paused = false;
            watched[1].revents = POLLIN;
        } else {
            m_readerState = watchedCount == 2 ? ReaderState::Polling : ReaderState::Idle;
            if (::poll(watched, watchedCount, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (watchedCount == 1) {
                    break; // cannot wait at all: end rather than spin; Close still works
                }
                watchedCount = 1;
                continue;
            }
        }
        if (watched[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
            continue; // Close woke us; the loop test ends the reader
        }
        if (watchedCount == 2 && watched[1].revents != 0) {
            const std::uint64_t readsBefore = m_nReads;
            if (watched[1].revents & POLLIN) {
                ReadAvailable(m_abReadBuffer.data(), kRxRingSize);
            }
            // What the line delivered before it went away is still taken while it can be read.
            const bool hungUp = (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            const bool gone = m_bPortFailed || (hungUp && m_nReads == readsBefore);
            if (!gone && m_nReads != readsBefore) {
                // The line gathers while the window handles the batch; Close ends the pause at
                // once.
                const auto pause = pace.AfterRead(m_nLastRead, GatherPace::Clock::now());
                if (pause.count() > 0) {
                    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
                    const timespec timeout{static_cast<time_t>(seconds.count()),
                                           static_cast<long>((pause - seconds).count()) * 1000};
                    watched[0].revents = 0;
                    m_readerState = ReaderState::Pausing;
                    paused = ::ppoll(watched, 1, &timeout, nullptr) == 0;
                }
            }
            AwaitHandOver();
            if (gone) {
                watchedCount = 1;
                m_bPortGone = true;
                if (m_reconnect) {
                    // The event thread releases the port and waits for the device to return.
                    m_handOver.Post(
                        [this, generation = m_generation.load()] { OnPortGone(generation); });
                    break;
                }
            }
        }
    }

    {
        const std::lock_guard lock(m_wakeMutex);
        m_wakeFd = -1;
    }
    ::close(wakeFd);
    m_readerState = ReaderState::Stopped;
}

int CComm::ReadAvailable(std::uint8_t* buffer, std::uint32_t capacity) {
    // The port is non-blocking: this takes what is queued, at most capacity bytes.
    const ssize_t got = ::read(m_hComm, buffer, capacity);
    m_nLastRead = got > 0 ? static_cast<std::uint32_t>(got) : 0;
    qCDebug(lcComm, "dddd=%u", m_nLastRead);
    if (got <= 0) {
        m_bPortFailed = got == 0 || (errno != EAGAIN && errno != EINTR);
        return 1;
    }
    ++m_nReads;
    m_tLastRead = Clock::now();
    const std::uint32_t headBefore = m_nRxHead;
    for (std::uint32_t i = 0; i < m_nLastRead; ++i) {
        m_abRxRing[m_nRxHead % kRxRingSize] = buffer[i];
        ++m_nRxHead;
    }
    QObject* target = m_hTargetWnd;
    m_readerState = ReaderState::HandingOver;
    m_handOverHead = headBefore;
    if (target != nullptr) {
        m_handOverTicket = m_handOver.Begin(target, WM_COMM_RECEIVE, m_nPort.load(), 0);
        if (m_handOverTicket == 0) {
            m_nRxHead = headBefore; // Close came first: see AwaitHandOver
        }
    }
    return 1;
}

void CComm::AwaitHandOver() {
    if (m_handOverTicket == 0) {
        return;
    }
    m_readerState = ReaderState::HandingOver;
    if (m_handOver.Await(m_handOverTicket) == HandOver::Outcome::Discarded) {
        // Not handled (Close came first): take it back, so the next open starts with an empty
        // ring and the counts go on from where the window stopped.
        m_nRxHead = m_handOverHead;
    }
    m_handOverTicket = 0;
}

bool CComm::InHandOver() const {
    return m_handOver.Dispatching();
}

bool CComm::HasData() const {
    assert(InHandOver());
    return m_nRxHead != m_nRxTail;
}

std::uint8_t CComm::GetByte() {
    assert(InHandOver());
    const std::uint8_t byte = m_abRxRing[m_nRxTail % kRxRingSize];
    ++m_nRxTail;
    return byte;
}

std::uint32_t CComm::LastReadCount() const {
    return m_nLastRead;
}

CComm::Clock::time_point CComm::LastReadTime() const {
    assert(InHandOver());
    return m_tLastRead;
}

void CComm::ResetRing() {
    m_nRxHead = 0;
    m_nRxTail = 0;
}

int CComm::WritePort(const std::uint8_t* bytes, std::uint32_t count) {
    if (m_hComm < 0) {
        m_writeFailure = {EBADF, QStringLiteral("the port is not open")};
        return 0;
    }
    // A command cut short would reach the module as garbage: all of it goes, or none.
    const auto deadline = Clock::now() + kRoomWait;
    std::uint32_t sent = 0;
    while (sent < count) {
        const ssize_t written = m_writeDevice(m_hComm, bytes + sent, count - sent);
        if (written > 0) {
            sent += static_cast<std::uint32_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        WriteFailure failure;
        failure.error = written < 0 ? errno : EIO;
        if (failure.error == EAGAIN) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() > 0) {
                pollfd room{m_hComm, POLLOUT, 0};
                const int ready = ::poll(&room, 1, static_cast<int>(left.count()));
                if (ready > 0 || (ready < 0 && errno == EINTR)) {
                    continue;
                }
            }
            failure.error = ETIMEDOUT;
            failure.reason = QStringLiteral("the line did not take it within %1 ms")
                                 .arg(std::chrono::milliseconds(kRoomWait).count());
        } else {
            failure.reason = QString::fromLocal8Bit(ErrorText(failure.error).c_str());
        }
        if (sent > 0) {
            // What went of it still waits in the output queue: take it back, and with it, as a
            // serial line cannot do otherwise, whatever earlier writes left there.
            const int queued = m_queuedOutput(m_hComm);
            if (queued > static_cast<int>(sent)) {
                failure.earlierDropped = static_cast<std::uint32_t>(queued) - sent;
            }
            ::tcflush(m_hComm, TCOFLUSH);
        }
        m_writeFailure = failure;
        return 0;
    }
    m_writeFailure = {};
    return 1;
}

ssize_t CComm::WriteDevice(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

int CComm::QueuedOutput(int fd) {
    int queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
}

bool CComm::PortHealthy() const {
    return m_hComm >= 0 && !m_bPortGone;
}

void CComm::WakeReader() {
    m_handOver.Abort();
    const std::lock_guard lock(m_wakeMutex);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wakeFd, &one, sizeof one);
    }
}

int CComm::Close() {
    if (m_bConnected == 0) {
        return 1;
    }
    ClosePort();
    return 1;
}

int CComm::ClosePort() {
    m_bConnected = 0;
    m_deviceWatch.reset();
    WakeReader();
    // Every wait of the reader has just been ended, so this join is short.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_readerState = ReaderState::Stopped;
    if (m_hComm >= 0) {
        const int dtr = TIOCM_DTR;
        ::ioctl(m_hComm, TIOCMBIC, &dtr);
        ::tcflush(m_hComm, TCIOFLUSH);
        // The port is released only now that the reader, which polls it, has ended.
        ReleasePort();
    }
    return 1;
}
