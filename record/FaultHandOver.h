#pragma once

#include "record/RecordWriter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

// Hands the faults of recordings from their writers' threads to the event thread.
//
// A reporter keeps the fault under the hand-over's mutex and wakes the event thread through an
// eventfd; there the fault is taken under the same mutex and told to the handler. A queued Qt
// call would carry it as well, but Qt is not built with the thread sanitizer, which could then
// not see the fault pass from one thread to the other.
class FaultHandOver {
public:
    // Told on the event thread, in the order the faults came, with their reporter's tag.
    using Handler = std::function<void(std::uint64_t tag, const RecordFault& fault)>;

    // On the thread whose event loop tells the faults. Throws std::system_error when no
    // eventfd can be had.
    explicit FaultHandOver(Handler onFault);
    // Faults not told yet are dropped; every writer reporting here must have ended.
    ~FaultHandOver();
    FaultHandOver(const FaultHandOver&) = delete;
    FaultHandOver& operator=(const FaultHandOver&) = delete;

    // A writer's fault handler handing its faults over under `tag`. It may be called on any
    // thread and never waits for the event thread.
    RecordWriter::FaultHandler Reporter(std::uint64_t tag = 0);
    // Tells the faults kept so far, at once: for a program whose event loop is ending, after
    // its writers have finished.
    void Tell();

private:
    struct Report {
        std::uint64_t tag = 0;
        RecordFault fault;
    };

    void Keep(std::uint64_t tag, const RecordFault& fault);

    const Handler m_onFault;
    std::mutex m_mutex;
    std::deque<Report> m_reports;
    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
