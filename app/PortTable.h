#pragma once

#include "devices/PortResolver.h"

#include <QString>

// What --list-ports prints: COM1..COM9 with the device each opens and where that comes from,
// then the devices found with their details.
QString PortTable(const PortResolver& ports);
