#pragma once

#include "comm/ConnectionObserver.h"

// A connection that features beside it follow, such as the window's: they add themselves as
// observers and ask whether a port is open, and need nothing else of it.
class ObservedConnection {
public:
    // Observers are told in the order they were added.
    virtual void AddConnectionObserver(ConnectionObserver* observer) = 0;
    virtual void RemoveConnectionObserver(ConnectionObserver* observer) = 0;
    virtual bool Connected() const = 0;

protected:
    ~ObservedConnection() = default;
};
