/*
 * Carries one message at a time, and any number of tasks, from the reader to the event thread.
 * Begin fills the single pending slot and writes to the eventfd; the notifier runs Deliver, which
 * sends the message to its target, and Finish empties the slot, which is what Await waits for. A
 * ticket ties each step to its hand-over, so a late step of an old one leaves a newer one alone.
 */
#include "comm/HandOver.h"

#include "framework/WindowMessage.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

// The message as the target sees it. Built on the event thread for one hand-over; only the
// hand-over the reader still waits for may be dispatched.
class HandOver::Message final : public WindowMessage {
public:
    Message(HandOver& owner, const Pending& pending)
        : WindowMessage(pending.message, pending.wParam, pending.lParam), m_owner(owner),
          m_ticket(pending.ticket) {}

    ~Message() override {
        // Not dispatched by its target: the reader must not wait for it.
        if (!m_finished) {
            m_owner.Finish(m_ticket);
        }
    }

    bool BeginDispatch() override {
        if (m_owner.MayDispatch(m_ticket)) {
            return true;
        }
        // Keeps the destructor from calling Finish: an emptied slot would make Await report
        // Handled for a message the target never saw.
        m_finished = true;
        return false;
    }

    void EndDispatch(long /*result*/) override {
        m_finished = true;
        m_owner.Finish(m_ticket);
    }

private:
    HandOver& m_owner;
    std::uint64_t m_ticket;
    bool m_finished = false;
};

HandOver::HandOver() = default;

HandOver::~HandOver() {
    // The notifier goes first, as it must not watch a closed descriptor.
    m_notifier.reset();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

bool HandOver::Prepare() {
    if (m_notifier) {
        return true;
    }
    if (m_wakeFd < 0) {
        const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) {
            return false;
        }
        const std::lock_guard lock(m_mutex);
        m_wakeFd = wakeFd;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { Deliver(); });
    return true;
}

namespace {
void Wake(int wakeFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}
} // namespace

std::uint64_t HandOver::Begin(QObject* target, unsigned message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    std::uint64_t ticket = 0;
    int wakeFd = -1;
    {
        const std::lock_guard lock(m_mutex);
        if (m_aborted || m_wakeFd < 0) {
            return 0;
        }
        wakeFd = m_wakeFd;
        ticket = ++m_lastTicket;
        // There is one slot: the former ticket must have been awaited, or its message is
        // overwritten and its Await returns Handled.
        m_pending = Pending{ticket, target, message, wParam, lParam, false};
    }
    Wake(wakeFd);
    return ticket;
}

HandOver::Outcome HandOver::Await(std::uint64_t ticket) {
    // Must not be given ticket 0: it equals the empty slot's ticket, so the wait would last until
    // Abort.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_aborted || m_pending.ticket != ticket; });
    if (m_pending.ticket == ticket) {
        // Aborted: by a Close from within the handling itself, which goes on to its end (and
        // clears the hand-over then), or before the target began it, which it never will.
        if (m_pending.dispatching) {
            return Outcome::Handled;
        }
        m_pending = Pending{};
        return Outcome::Discarded;
    }
    return Outcome::Handled;
}

void HandOver::Post(std::function<void()> task) {
    int wakeFd = -1;
    {
        const std::lock_guard lock(m_mutex);
        wakeFd = m_wakeFd;
        if (wakeFd >= 0) {
            m_tasks.push_back(std::move(task));
        }
    }
    // Without a descriptor the task goes through the application's event queue, and is dropped
    // when there is no application.
    if (wakeFd >= 0) {
        Wake(wakeFd);
    } else if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
    }
}

void HandOver::Deliver() {
    std::uint64_t count = 0;
    // Resets the counter, or the notifier would fire again at once. Reading before the tasks and
    // the slot are taken means a later Begin or Post wakes the thread anew.
    [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);

    std::vector<std::function<void()>> tasks;
    Pending pending;
    {
        const std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
        if (m_pending.ticket != 0 && !m_pending.delivered && !m_aborted) {
            // A wake-up for a task during the handling must not deliver the same message twice.
            m_pending.delivered = true;
            pending = m_pending;
        }
    }
    // Run without the lock, so a task may itself call Post or Abort; after an Abort the message
    // below is refused in BeginDispatch.
    for (const std::function<void()>& task : tasks) {
        task();
    }
    if (pending.ticket != 0) {
        Message message(*this, pending);
        QCoreApplication::sendEvent(pending.target, &message);
    }
}

bool HandOver::MayDispatch(std::uint64_t ticket) {
    const std::lock_guard lock(m_mutex);
    if (m_aborted || m_pending.ticket != ticket) {
        return false;
    }
    m_pending.dispatching = true;
    return true;
}

bool HandOver::Waiting() const {
    const std::lock_guard lock(m_mutex);
    return m_pending.ticket != 0 && !m_pending.delivered && !m_aborted;
}

bool HandOver::Dispatching() const {
    const std::lock_guard lock(m_mutex);
    return m_pending.dispatching;
}

void HandOver::Finish(std::uint64_t ticket) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending.ticket != ticket) {
            return;
        }
        m_pending = Pending{};
    }
    // Outside the lock: a reader woken under it would only block on the mutex again.
    m_changed.notify_all();
}

void HandOver::Abort() {
    {
        const std::lock_guard lock(m_mutex);
        m_aborted = true;
    }
    m_changed.notify_all();
}

void HandOver::Reset() {
    // m_lastTicket is left as it is, so a message from before the Reset cannot match a new
    // hand-over.
    const std::lock_guard lock(m_mutex);
    m_aborted = false;
    m_pending = Pending{};
}
