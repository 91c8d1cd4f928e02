#pragma once

#include "HandOver.h"
#include "PortResolver.h"
#include "WindowMessage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class QObject;

// WM_COMM_RECEIVE: sent to the target window after every read; wParam is the port number.
inline constexpr unsigned WM_COMM_RECEIVE = kWmUser + 1;
inline constexpr std::size_t kRxRingSize = 1024;

// The serial channel: one port, a reader thread that hands every read to the window's event
// thread and waits until the window has handled it, and command writes.
//
// The ring needs no lock: the reader fills it and stores m_nRxHead and m_nLastRead before the
// hand-over, the window drains it (m_nRxTail) while it handles the message, and the reader reads
// again only after the hand-over has returned. The hand-over's own lock orders the two sides.
class CComm {
public:
    CComm();
    // Closes the port if the window has not (a running reader must not outlive its channel).
    ~CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    void SetPortResolver(const PortResolver& resolver);

    // Only the port and the baud rate take effect; the line is always 8N1.
    void SetParams(std::uint8_t port, std::uint32_t baudRate, std::uint8_t byteSize,
                   std::uint8_t parity, std::uint8_t stopBits);
    void SetTargetWindow(QObject* window);
    // Sets up the hand-over's wake-up of the calling (event) thread; 1, or 0 when it cannot.
    // OpenPort does it too when it was not done.
    int CreateEvents();
    // Nonzero when the port is open and the reader started.
    int OpenPort();
    // Nonzero when the port took the line settings (read back to check).
    int SetupConnection();
    // Reader thread: reads what is queued, at most capacity bytes, into the ring and hands the
    // batch over. Always 1.
    int ReadAvailable(std::uint8_t* buffer, std::uint32_t capacity);
    bool HasData() const;
    std::uint8_t GetByte();
    void ResetRing();
    // Queues the bytes without waiting for their transmission; 1 when all were taken at once.
    int WritePort(const std::uint8_t* bytes, std::uint32_t count);
    // Ends the reader and releases the port; returns at once when not connected. Always 1.
    int Close();
    int ClosePort();

    std::atomic<std::uint32_t> m_bConnected{0};
    std::uint32_t m_nLastRead = 0;
    std::uint32_t m_nRxHead = 0;
    std::uint32_t m_nRxTail = 0;

private:
    void CommThreadProc();
    // Wakes the reader wherever it waits: in poll() and in its hand-over.
    void WakeReader();
    void ReportOpenFailure(const char* path, int error) const;

    PortResolver m_ports;
    int m_hComm = -1;
    std::atomic<QObject*> m_hTargetWnd{nullptr};
    std::atomic<std::uint8_t> m_nPort{0};  // rewritten by SetParams while the reader may send
    std::uint8_t m_nByteSize = 0;
    std::uint8_t m_nStopBits = 0;
    std::uint8_t m_nParity = 0;
    std::uint32_t m_dwBaudRate = 0;
    std::array<std::uint8_t, kRxRingSize> m_abRxRing{};

    std::thread m_thread;
    std::array<std::uint8_t, kRxRingSize> m_abReadBuffer{};  // the reader's own buffer
    // Reader only: a status query or a read failed (the port is gone); reads that took bytes.
    bool m_bPortFailed = false;
    std::uint64_t m_nReads = 0;
    HandOver m_handOver;
    // The reader's wake-up descriptor, created by the reader; Close signals it.
    std::mutex m_wakeMutex;
    int m_wakeFd = -1;
};
