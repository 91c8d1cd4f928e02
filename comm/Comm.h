#pragma once

#include "PortResolver.h"

#include <atomic>
#include <cstdint>

class QObject;

// WM_COMM_RECEIVE: sent to the target window after every read; wParam is the port number.
inline constexpr unsigned WM_COMM_RECEIVE = 0x0400 + 1;
inline constexpr std::size_t kRxRingSize = 1024;

// The serial channel: one port, a reader thread that hands every read to the window's event
// thread and waits until the window has handled it, and command writes.
class CComm {
public:
    CComm();
    ~CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    void SetPortResolver(const PortResolver& resolver);

    void SetParams(std::uint8_t port, std::uint32_t baudRate, std::uint8_t byteSize,
                   std::uint8_t parity, std::uint8_t stopBits);
    void SetTargetWindow(QObject* window);
    int CreateEvents();
    int OpenPort();
    int SetupConnection();
    int ReadAvailable(std::uint8_t* buffer, std::uint32_t capacity);
    bool HasData() const;
    std::uint8_t GetByte();
    void ResetRing();
    int WritePort(const std::uint8_t* bytes, std::uint32_t count);
    int Close();
    int ClosePort();

    std::atomic<std::uint32_t> m_bConnected{0};
    std::uint32_t m_nLastRead = 0;
    std::uint32_t m_nRxHead = 0;
    std::uint32_t m_nRxTail = 0;
};
