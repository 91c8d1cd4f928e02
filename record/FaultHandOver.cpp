#include "record/FaultHandOver.h"

#include <QSocketNotifier>

#include <cerrno>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

FaultHandOver::FaultHandOver(Handler onFault)
    : m_onFault(std::move(onFault)), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wakeFd < 0) {
        throw std::system_error(errno, std::system_category(), "eventfd");
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { Tell(); });
}

FaultHandOver::~FaultHandOver() {
    m_notifier.reset();
    ::close(m_wakeFd);
}

RecordWriter::FaultHandler FaultHandOver::Reporter(std::uint64_t tag) {
    return [this, tag](const RecordFault& fault) { Keep(tag, fault); };
}

void FaultHandOver::Keep(std::uint64_t tag, const RecordFault& fault) {
    {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(Report{tag, fault});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void FaultHandOver::Tell() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    // One at a time, outside the lock: a handler may end a recording and wait for its writer,
    // which may be reporting then, or show a message box whose event loop tells the next.
    for (;;) {
        Report report;
        {
            const std::lock_guard lock(m_mutex);
            if (m_reports.empty()) {
                return;
            }
            report = std::move(m_reports.front());
            m_reports.pop_front();
        }
        m_onFault(report.tag, report.fault);
    }
}
