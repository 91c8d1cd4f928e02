#pragma once

#include "comm/DeviceWatch.h"
#include "comm/HandOver.h"
#include "framework/WindowMessage.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/types.h>

#include <QString>
#include <QStringList>

class QObject;

// WM_COMM_RECEIVE: sent to the target window after every read; wParam is the port number.
inline constexpr unsigned WM_COMM_RECEIVE = kWmUser + 1;
inline constexpr std::size_t kRxRingSize = 1024;

// The serial channel: one port, a reader thread that hands every read to the window's event
// thread and waits until the window has handled it, and command writes.
//
// The ring needs no lock: the reader fills it and stores its head and the last read count
// before the hand-over, the window drains it while it handles the message, and the reader reads
// again only after the hand-over has returned. The hand-over's own lock orders the two sides,
// so the ring is reached only through HasData, GetByte and LastReadCount, during a hand-over.
class CComm {
public:
    using Clock = std::chrono::steady_clock;
    // Shows the reader's own failure (text, caption); without one, nothing is shown.
    using FailureReport = std::function<void(const QString& text, const QString& caption)>;
    // The device path a port number opens, asked at each open; nothing when no device is
    // mapped to the port.
    using DeviceLookup = std::function<std::optional<QString>(std::uint8_t port)>;

    CComm();
    // Closes the port if the window has not (a running reader must not outlive its channel).
    ~CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    // Without one no port opens.
    void SetDeviceLookup(DeviceLookup lookup);
    void SetFailureReport(FailureReport report);

    // Only the port and the baud rate take effect; the line is always 8N1.
    void SetParams(std::uint8_t port, std::uint32_t baudRate, std::uint8_t byteSize,
                   std::uint8_t parity, std::uint8_t stopBits);
    void SetTargetWindow(QObject* window);
    // The longest the reader lets a paced line gather bytes after a read (GatherPace);
    // GatherPace::kMaxPause unless set. Takes effect with the next open.
    void SetMaxPause(std::chrono::microseconds pause);
    // Sets up the hand-over's wake-up of the calling (event) thread; 1, or 0 when it cannot.
    // OpenPort does it too when it was not done.
    int CreateEvents();
    // 1 when the port is open and its reader runs; 0 leaves nothing open.
    int OpenPort();
    // Why the last OpenPort failed: the device path (empty when no device is mapped to the port)
    // and the system's error number.
    struct OpenFailure {
        QString path; // empty when no device is mapped to the port
        int error = 0;
        QString port;          // the port's name
        QString reason;        // in words
        bool retrying = false; // a reopen after the device went away: it is tried again
        // "cannot open PATH: REASON", for a line on stderr.
        QString Describe() const;
    };
    // Told of every failed OpenPort. While a device that went away is awaited, the reopen is
    // tried again and again: each reason it fails for is told once. Without one, nothing is said.
    using OpenFailureReport = std::function<void(const OpenFailure& failure)>;
    void SetOpenFailureReport(OpenFailureReport report);
    const OpenFailure& LastOpenFailure() const { return m_openFailure; }
    // Nonzero when the port took the line settings (read back to check).
    int SetupConnection();
    // Reader thread: reads what is queued, at most capacity bytes, into the ring and hands the
    // batch over without waiting for it (AwaitHandOver does). Always 1.
    int ReadAvailable(std::uint8_t* buffer, std::uint32_t capacity);
    // During a hand-over only.
    bool HasData() const;
    std::uint8_t GetByte();
    std::uint32_t LastReadCount() const;
    // When the batch being handed over was read.
    Clock::time_point LastReadTime() const;
    void ResetRing();
    // How long WritePort waits for room on the line.
    static constexpr std::chrono::milliseconds kRoomWait{100};
    // Sends all the bytes, waiting up to kRoomWait for room on the line, or none of them: 1, or
    // 0 with LastWriteFailure() telling why.
    int WritePort(const std::uint8_t* bytes, std::uint32_t count);
    // Why the last WritePort sent nothing.
    struct WriteFailure {
        int error = 0;  // the system's error number; ETIMEDOUT when the line had no room in time
        QString reason; // in words, the bytes called "it": "the line did not take it within..."
        // Bytes of earlier writes that still waited in the line's output queue and went with
        // the part of these that had to be taken back: a serial line cannot take back only that
        // part. As the driver counts its queue; a pseudo-terminal counts none.
        std::uint32_t earlierDropped = 0;
    };
    const WriteFailure& LastWriteFailure() const { return m_writeFailure; }
    // False once the open port hung up or failed (the device went away).
    bool PortHealthy() const;
    // On: after a hang-up or failure of the open port (the device went away), release it and
    // open the same device path again when it returns. Off (the default): the reader waits for
    // Close, and the link stays silent.
    void SetReconnect(bool reconnect);
    // Runs on the event thread after the port was opened again.
    void SetReopenedHandler(std::function<void()> reopened);
    // Ends the reader and releases the port; returns at once when not connected. Always 1.
    int Close();
    int ClosePort();
    // The port SetParams chose, and the device path the last OpenPort took for it.
    std::uint8_t Port() const { return m_nPort; }
    const QString& DevicePath() const { return m_devicePath; }

    std::atomic<std::uint32_t> m_bConnected{0};

private:
    friend struct CommTestPeer;
    // Where the reader is; tests wait on it instead of guessing with sleeps.
    enum class ReaderState { Stopped, Polling, HandingOver, Pausing, Idle };

    void CommThreadProc();
    // Reader: waits until the window has handled the batch ReadAvailable handed over.
    void AwaitHandOver();
    // Wakes the reader wherever it waits: in poll(), its pause and its hand-over.
    void WakeReader();
    // Keeps the reason for LastOpenFailure and tells the report.
    void ReportOpenFailure(const QByteArray& path, int error, const char* reason = nullptr);
    // Gives up the descriptor, exclusive use included, so the next opener finds the line free.
    void ReleasePort();
    bool InHandOver() const;
    // Opens, locks and sets up the device and starts its reader.
    bool OpenDevicePath(const QByteArray& devicePath);
    // Event thread: the reader of that open ended on a hang-up.
    void OnPortGone(std::uint64_t generation);
    void TryReopen();
    static std::thread StartReader(CComm& comm);
    static int OpenDevice(const char* path);
    static ssize_t WriteDevice(int fd, const void* bytes, std::size_t count);
    // Bytes waiting in the line's output queue, as its driver counts them.
    static int QueuedOutput(int fd);

    DeviceLookup m_deviceLookup;
    FailureReport m_failureReport;
    OpenFailureReport m_openFailureReport;
    int m_hComm = -1;
    std::atomic<QObject*> m_hTargetWnd{nullptr};
    std::atomic<std::uint8_t> m_nPort{0}; // rewritten by SetParams while the reader may send
    std::uint8_t m_nByteSize = 0;
    std::uint8_t m_nStopBits = 0;
    std::uint8_t m_nParity = 0;
    std::uint32_t m_dwBaudRate = 0;

    // Written by the reader before a hand-over, read by the window during it.
    std::array<std::uint8_t, kRxRingSize> m_abRxRing{};
    std::uint32_t m_nRxHead = 0;
    std::uint32_t m_nRxTail = 0;
    std::uint32_t m_nLastRead = 0;
    Clock::time_point m_tLastRead;

    WriteFailure m_writeFailure;
    bool m_reconnect = false;
    std::function<void()> m_reopened;
    QString m_devicePath;                       // of the last OpenPort
    std::atomic<std::uint64_t> m_generation{0}; // counts OpenPort calls
    std::unique_ptr<DeviceWatch> m_deviceWatch; // while waiting for the device
    QStringList m_reasonsTold;                  // while waiting: why reopens failed
    OpenFailure m_openFailure;
    std::thread m_thread;
    // How the reader thread is started; tests make it fail.
    std::thread (*m_startReader)(CComm&) = &StartReader;
    // How the device is opened; tests make it fail with errors root never meets.
    int (*m_openDevice)(const char* path) = &OpenDevice;
    // How commands are written and the output queue counted; tests stand in for a serial driver
    // that takes part of a command and keeps a queue, which a pseudo-terminal does not.
    ssize_t (*m_writeDevice)(int fd, const void* bytes, std::size_t count) = &WriteDevice;
    int (*m_queuedOutput)(int fd) = &QueuedOutput;
    std::atomic<ReaderState> m_readerState{ReaderState::Stopped};
    std::array<std::uint8_t, kRxRingSize> m_abReadBuffer{}; // the reader's own buffer
    // Reader only: a status query or a read failed (the port is gone); reads that took bytes.
    bool m_bPortFailed = false;
    std::atomic<bool> m_bPortGone{false};
    std::uint64_t m_nReads = 0;
    // Reader only: the batch handed over and not yet awaited, and the ring's head before it.
    std::uint64_t m_handOverTicket = 0;
    std::uint32_t m_handOverHead = 0;
    std::chrono::microseconds m_maxPause;
    HandOver m_handOver;
    // The reader's wake-up descriptor, created by the reader; Close signals it.
    std::mutex m_wakeMutex;
    int m_wakeFd = -1;
};
