#pragma once

#include "StderrCapture.h"
#include "comm/Comm.h"
#include "devices/PortResolver.h"
#include "framework/WindowMessage.h"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Stands in for the monitor window: dispatches the channel's messages the way the window does
// (BeginDispatch, handler, EndDispatch) and drains the ring like the frame receiver.
class Receiver : public QObject {
public:
    struct Batch {
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        std::uint32_t lastRead = 0;
        std::vector<std::uint8_t> bytes;
    };

    explicit Receiver(CComm& comm) : m_comm(comm) {}

    std::vector<Batch> batches;
    int refused = 0; // messages whose hand-over had been aborted
    // Runs once, inside the handling of the next batch: the reader is certainly waiting in its
    // hand-over meanwhile, so whatever the line delivers now queues up for its next read.
    std::function<void()> duringNextBatch;

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> all;
        for (const Batch& batch : batches) {
            all.insert(all.end(), batch.bytes.begin(), batch.bytes.end());
        }
        return all;
    }
    std::size_t ByteCount() const {
        std::size_t count = 0;
        for (const Batch& batch : batches) {
            count += batch.bytes.size();
        }
        return count;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != WindowMessage::EventType()) {
            return QObject::event(event);
        }
        auto* message = static_cast<WindowMessage*>(event);
        if (!message->BeginDispatch()) {
            ++refused;
            return true;
        }
        if (duringNextBatch) {
            std::exchange(duringNextBatch, {})();
        }
        Batch batch;
        batch.wParam = message->WParam();
        batch.lParam = message->LParam();
        batch.lastRead = m_comm.LastReadCount();
        for (std::uint32_t i = 0; i < batch.lastRead && m_comm.HasData(); ++i) {
            batch.bytes.push_back(m_comm.GetByte());
        }
        EXPECT_EQ(message->Message(), WM_COMM_RECEIVE);
        EXPECT_FALSE(m_comm.HasData()) << "a batch left bytes in the ring";
        batches.push_back(std::move(batch));
        message->EndDispatch(0);
        return true;
    }

private:
    CComm& m_comm;
};

// Waits until the line has delivered count bytes to the slave's input queue, so that a reader
// finds all of them queued at its next look.
inline bool WaitQueued(int slaveFd, int count,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int queued = 0;
        ::ioctl(slaveFd, FIONREAD, &queued);
        if (queued == count) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The channel's lookup through a resolver, as the window sets it.
inline CComm::DeviceLookup Lookup(const PortResolver& ports) {
    return [ports](std::uint8_t port) { return ports.DevicePath(port); };
}

// A lookup that maps one logical port name to a device path.
inline CComm::DeviceLookup Mapping(const QString& name, const std::string& path) {
    PortResolver ports;
    ports.AddMapping(name + u'=' + QString::fromStdString(path));
    return Lookup(ports);
}
