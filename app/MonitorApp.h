#pragma once

#include "PortResolver.h"

// The application: runs the monitor window modally; the program ends with it.
class CMonitorApp {
public:
    explicit CMonitorApp(PortResolver ports) : m_ports(std::move(ports)) {}
    bool InitInstance();

private:
    PortResolver m_ports;
};
