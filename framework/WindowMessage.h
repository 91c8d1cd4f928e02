#pragma once

#include <QEvent>

#include <cstdint>

inline constexpr unsigned kWmUser = 0x0400;

// A window message posted to a dialog's event thread. The dialog dispatches it to the handler
// its event map names for the message id. A sender that waits for the result overrides the
// dispatch hooks: BeginDispatch may refuse a message whose sender gave up waiting.
class WindowMessage : public QEvent {
public:
    WindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    unsigned Message() const { return m_message; }
    std::uintptr_t WParam() const { return m_wParam; }
    std::intptr_t LParam() const { return m_lParam; }

    virtual bool BeginDispatch() { return true; }
    virtual void EndDispatch(long /*result*/) {}

    // For a window message, runs `handler(message)` between the dispatch hooks (not at all when
    // the sender gave up) and returns true; false for any other event.
    template <class Handler> static bool Dispatch(QEvent* event, Handler&& handler) {
        if (event->type() != EventType()) {
            return false;
        }
        auto* message = static_cast<WindowMessage*>(event);
        if (message->BeginDispatch()) {
            message->EndDispatch(handler(*message));
        }
        return true;
    }

private:
    unsigned m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};
