#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QSocketNotifier;

// The reader's synchronous hand-over of a batch to the event thread.
//
// Begin (reader) leaves the message with the hand-over and wakes the event thread through an
// eventfd; Await waits for it. In between the reader may pause while the window handles the
// batch, so a paced reader wakes once per batch, not twice. On the event thread the hand-over
// builds the window message and delivers it to the target, which dispatches it (BeginDispatch,
// handler, EndDispatch); EndDispatch releases the reader. Abort ends the reader's wait at once:
// the batch is discarded and never delivered, and a message already under way refuses its
// dispatch. A blocking queued connection would deadlock against an event thread that waits for
// the reader to end; this cannot.
//
// Everything the two threads share passes under one mutex. Prepare runs on the event thread
// and creates the notifier there; the messages are built on the event thread for each
// hand-over, so the thread sanitizer sees every ordering.
class HandOver {
public:
    // Handled: the target had the message (a Close from within its handling included).
    // Discarded: Abort came first; the target never sees the message.
    enum class Outcome { Handled, Discarded };

    HandOver();
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // Event thread, before a reader starts: sets up the wake-up of the calling thread. Does
    // nothing when already done; false when it cannot be done (then nothing is handed over).
    bool Prepare();

    // Reader: hands the message over without waiting. The ticket for Await; 0 when it is
    // discarded at once: aborted, or Prepare has not succeeded and nothing can deliver it.
    std::uint64_t Begin(QObject* target, unsigned message, std::uintptr_t wParam,
                        std::intptr_t lParam);
    // Reader: waits until the target has dispatched the message of that ticket, or until Abort.
    Outcome Await(std::uint64_t ticket);
    // Reader: runs the task on the event thread, without waiting for it.
    void Post(std::function<void()> task);

    // Any thread: aborts the pending hand-over and refuses new ones until Reset.
    void Abort();
    // Event thread: accepts hand-overs again; called before a new reader starts.
    void Reset();
    // True while the target dispatches a handed-over message: the reader is waiting for it.
    bool Dispatching() const;
    // True while a message waits for the event thread to take it.
    bool Waiting() const;

private:
    class Message;
    struct Pending {
        std::uint64_t ticket = 0; // 0: nothing pending
        QObject* target = nullptr;
        unsigned message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        bool delivered = false;   // the event thread has built its message
        bool dispatching = false; // the target has begun to dispatch it
    };

    void Deliver(); // event thread, when woken
    void Finish(std::uint64_t ticket);
    bool MayDispatch(std::uint64_t ticket);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_lastTicket = 0;
    Pending m_pending;
    bool m_aborted = false;
    std::vector<std::function<void()>> m_tasks;

    int m_wakeFd = -1; // set once, by Prepare
    std::unique_ptr<QSocketNotifier> m_notifier;
};
