#include "comm/Comm.h"

#include <QFileInfo>

// Coming back after the device went away (an adapter unplugged and plugged in again): the
// port is released at once, so the kernel can give the same node back, and the same device
// path is opened again when it returns. The connected flag stays set meanwhile: to the window
// the link is silent, as for a module that stopped sending. A device that is back but cannot be
// opened yet (busy, or its permissions not set yet) is tried again at DeviceWatch's pace until
// it opens or CLOSE ends the wait.

void CComm::SetReconnect(bool reconnect) {
    m_reconnect = reconnect;
}

void CComm::SetReopenedHandler(std::function<void()> reopened) {
    m_reopened = std::move(reopened);
}

void CComm::OnPortGone(std::uint64_t generation) {
    if (m_bConnected == 0 || generation != m_generation || m_hComm < 0) {
        return; // closed, or opened anew, since the reader saw it go
    }
    if (m_thread.joinable()) {
        m_thread.join(); // it ended by itself after it posted this
    }
    ReleasePort();
    m_reasonsTold.clear();
    m_deviceWatch = std::make_unique<DeviceWatch>(m_devicePath, [this] { TryReopen(); });
}

void CComm::TryReopen() {
    if (m_bConnected == 0 || m_hComm >= 0 || !QFileInfo::exists(m_devicePath)) {
        return;
    }
    if (!OpenDevicePath(m_devicePath.toLocal8Bit())) {
        m_deviceWatch->RetryLater();
        return;
    }
    m_deviceWatch.reset();
    if (m_reopened) {
        m_reopened();
    }
}
