#pragma once

#include "comm/Comm.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

// What tests see of the channel beyond its interface: the ring's counts (read when no reader
// runs, or on the event thread), where the reader is, and seams for faults and long pauses.
struct CommTestPeer {
    using ReaderState = CComm::ReaderState;

    static inline int openError = 0;

    static std::uint32_t Head(const CComm& comm) { return comm.m_nRxHead; }
    static std::uint32_t Tail(const CComm& comm) { return comm.m_nRxTail; }
    // Before an open only: both counts at a chosen slot.
    static void SetCounts(CComm& comm, std::uint32_t head, std::uint32_t tail) {
        comm.m_nRxHead = head;
        comm.m_nRxTail = tail;
    }
    static ReaderState State(const CComm& comm) { return comm.m_readerState.load(); }
    static bool WaitForState(const CComm& comm, ReaderState state, int timeoutMs = 3000) {
        return QTest::qWaitFor([&] { return State(comm) == state; }, timeoutMs);
    }
    // The reader has handed a batch over that the event thread has not taken yet.
    static bool WaitForHandOver(const CComm& comm, int timeoutMs = 3000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!comm.m_handOver.Waiting()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    // Before an open only.
    // Every open of the device fails with that error.
    static void FailOpenWith(CComm& comm, int error) {
        openError = error;
        comm.m_openDevice = [](const char*) {
            errno = openError;
            return -1;
        };
    }
    static inline std::atomic<int> opens{0};
    // Before an open only: every open of a device is counted, and opens it as usual.
    static void CountOpens(CComm& comm) {
        opens = 0;
        comm.m_openDevice = [](const char* path) {
            ++opens;
            return CComm::OpenDevice(path);
        };
    }
    static inline std::uint32_t lineRoom = 0;
    static inline int lineQueued = 0;
    // From now on the line is a serial driver whose output queue nothing empties: it takes
    // `room` bytes more, a command in part if need be, and counts what it holds. A
    // pseudo-terminal does neither.
    static void StallLineAfter(CComm& comm, std::uint32_t room) {
        lineRoom = room;
        lineQueued = 0;
        comm.m_writeDevice = [](int, const void*, std::size_t count) -> ssize_t {
            const std::uint32_t taken = std::min<std::uint32_t>(count, lineRoom);
            if (taken == 0) {
                errno = EAGAIN;
                return -1;
            }
            lineRoom -= taken;
            lineQueued += static_cast<int>(taken);
            return taken;
        };
        comm.m_queuedOutput = [](int) { return lineQueued; };
    }
    static void FailReaderStart(CComm& comm) {
        comm.m_startReader = [](CComm&) -> std::thread {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        };
    }
};
