#pragma once

#include "HandOver.h"
#include "PortResolver.h"
#include "WindowMessage.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class QObject;
class QString;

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
    // Shows the reader's own failure (text, caption); without one it goes to stderr.
    using FailureReport = std::function<void(const QString& text, const QString& caption)>;

    CComm();
    // Closes the port if the window has not (a running reader must not outlive its channel).
    ~CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    void SetPortResolver(const PortResolver& resolver);
    void SetFailureReport(FailureReport report);

    // Only the port and the baud rate take effect; the line is always 8N1.
    void SetParams(std::uint8_t port, std::uint32_t baudRate, std::uint8_t byteSize,
                   std::uint8_t parity, std::uint8_t stopBits);
    void SetTargetWindow(QObject* window);
    // Sets up the hand-over's wake-up of the calling (event) thread; 1, or 0 when it cannot.
    // OpenPort does it too when it was not done.
    int CreateEvents();
    // 1 when the port is open and its reader runs; 0 leaves nothing open.
    int OpenPort();
    // Nonzero when the port took the line settings (read back to check).
    int SetupConnection();
    // Reader thread: reads what is queued, at most capacity bytes, into the ring and hands the
    // batch over. Always 1.
    int ReadAvailable(std::uint8_t* buffer, std::uint32_t capacity);
    // During a hand-over only.
    bool HasData() const;
    std::uint8_t GetByte();
    std::uint32_t LastReadCount() const;
    // When the batch being handed over was read.
    Clock::time_point LastReadTime() const;
    void ResetRing();
    // Sends all the bytes, waiting a short while for room on the line, or none of them: 1, or
    // 0 with LastWriteError() telling why.
    int WritePort(const std::uint8_t* bytes, std::uint32_t count);
    int LastWriteError() const { return m_nWriteError; }
    // False once the open port hung up or failed (the device went away).
    bool PortHealthy() const;
    // Ends the reader and releases the port; returns at once when not connected. Always 1.
    int Close();
    int ClosePort();

    std::atomic<std::uint32_t> m_bConnected{0};

private:
    friend struct CommTestPeer;
    // Where the reader is; tests wait on it instead of guessing with sleeps.
    enum class ReaderState { Stopped, Polling, HandingOver, Pausing, Idle };

    void CommThreadProc();
    // Wakes the reader wherever it waits: in poll(), its pause and its hand-over.
    void WakeReader();
    void ReportOpenFailure(const char* path, int error) const;
    // Gives up the descriptor, exclusive use included, so the next opener finds the line free.
    void ReleasePort();
    bool InHandOver() const;
    static std::thread StartReader(CComm& comm);

    PortResolver m_ports;
    FailureReport m_failureReport;
    int m_hComm = -1;
    std::atomic<QObject*> m_hTargetWnd{nullptr};
    std::atomic<std::uint8_t> m_nPort{0};  // rewritten by SetParams while the reader may send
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

    int m_nWriteError = 0;
    std::thread m_thread;
    // How the reader thread is started; tests make it fail.
    std::thread (*m_startReader)(CComm&) = &StartReader;
    std::atomic<ReaderState> m_readerState{ReaderState::Stopped};
    std::array<std::uint8_t, kRxRingSize> m_abReadBuffer{};  // the reader's own buffer
    // Reader only: a status query or a read failed (the port is gone); reads that took bytes.
    bool m_bPortFailed = false;
    std::atomic<bool> m_bPortGone{false};
    std::uint64_t m_nReads = 0;
    std::chrono::microseconds m_maxPause;
    HandOver m_handOver;
    // The reader's wake-up descriptor, created by the reader; Close signals it.
    std::mutex m_wakeMutex;
    int m_wakeFd = -1;
};
