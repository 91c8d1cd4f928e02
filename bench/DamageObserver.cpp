/*
 * Subscribes to damage reports for one window over a private X connection and collects them on a
 * background thread. The constructor starts that thread last, once the connection, the event base
 * and the stop descriptor are set, and any earlier failure leaves it unstarted. Run appends to
 * m_seen while Seen copies it out, both under m_mutex. The destructor wakes and joins the thread
 * before it closes what the thread uses.
 */
#include "DamageObserver.h"

#include <xcb/damage.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

DamageObserver::DamageObserver(std::uint32_t window) {
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the destructor's xcb_disconnect still
    // applies.
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    m_firstEvent = extension->first_event;
    std::free(xcb_damage_query_version_reply(
        m_connection,
        xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    // Every drawing request reports its own rectangle; nothing needs acknowledging.
    xcb_damage_create(m_connection, xcb_generate_id(m_connection), window,
                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(m_connection);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    // Without this descriptor nothing could wake the thread out of its endless poll.
    if (m_stop >= 0) {
        m_thread = std::thread([this] { Run(); });
    }
}

DamageObserver::~DamageObserver() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    if (m_stop >= 0) {
        ::close(m_stop);
    }
    xcb_disconnect(m_connection);
}

std::vector<DamageObserver::Damage> DamageObserver::Seen() {
    const std::lock_guard lock(m_mutex);
    return m_seen;
}

void DamageObserver::Run() {
    pollfd fds[] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        // Empties xcb's own queue before sleeping: events already read from the socket would not
        // make poll return.
        while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{
            xcb_poll_for_event(m_connection), &std::free}) {
            const auto seen = Clock::now();
            // The top bit only marks events sent by another client, so it is masked off.
            if ((event->response_type & 0x7f) == m_firstEvent + XCB_DAMAGE_NOTIFY) {
                const auto* notify =
                    reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
                const std::lock_guard lock(m_mutex);
                m_seen.push_back({seen, notify->area.x, notify->area.y, notify->area.width,
                                  notify->area.height});
            }
        }
        if (xcb_connection_has_error(m_connection) != 0 || ::poll(fds, 2, -1) < 0 ||
            fds[1].revents != 0) {
            return;
        }
    }
}
