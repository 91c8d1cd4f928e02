#pragma once

#include "PortResolver.h"

#include <QString>

#include <optional>

// The application: runs the monitor window modally; the program ends with it.
class CMonitorApp {
public:
    // With a record folder, every connection is recorded there from the start.
    explicit CMonitorApp(PortResolver ports, std::optional<QString> recordFolder = std::nullopt)
        : m_ports(std::move(ports)), m_recordFolder(std::move(recordFolder)) {}
    bool InitInstance();

private:
    PortResolver m_ports;
    std::optional<QString> m_recordFolder;
};
