/*
 * Gives each connection its own Publisher while publishing is on and passes the connection's
 * events to it. Opening a connection, or turning publishing on during one, leads to Begin; closing
 * it, turning publishing off and destruction lead to End. Events that come while m_publisher is
 * null are dropped here.
 */
#include "publish/PublishControl.h"

PublishControl::PublishControl(OptionsSource options, StateHandler onState,
                               RefusalHandler onRefusal)
    : m_options(std::move(options)), m_onState(std::move(onState)),
      m_onRefusal(std::move(onRefusal)) {}

// End calls the state handler when a publisher is running, so what that handler uses must still
// exist here.
PublishControl::~PublishControl() {
    End(Clock::now());
}

void PublishControl::SetEnabled(bool enabled, bool connected, Clock::time_point now) {
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    if (!enabled) {
        End(now);
    } else if (connected) {
        Begin(now);
    }
}

void PublishControl::Begin(Clock::time_point at) {
    End(at);
    auto publisher = std::make_unique<publish::Publisher>(m_options());
    publisher->SetStateHandler([this](publish::Publisher::State state, const std::string& text) {
        m_onState(state, text);
    });
    // A refused publisher never reaches m_publisher, and m_enabled goes off with it, so the next
    // ConnectionOpened does not try again.
    if (const std::string refusal = publisher->Start(); !refusal.empty()) {
        m_enabled = false;
        m_onRefusal(refusal);
        return;
    }
    m_publisher = std::move(publisher);
    // Start has to come first: the publisher's Keep discards messages until there is a client.
    m_publisher->ConnectionOpened(at);
}

void PublishControl::End(Clock::time_point at) {
    if (!m_publisher) {
        return;
    }
    // Closing flushes the last seconds and pleth, which can add to the drop counts, so it comes
    // before they are read.
    m_publisher->ConnectionClosed(at);
    std::string dropped;
    if (m_publisher->PlethSamplesDropped() > 0 || m_publisher->MessagesDropped() > 0) {
        dropped = "not published: " + std::to_string(m_publisher->PlethSamplesDropped()) +
                  " pleth samples, " + std::to_string(m_publisher->MessagesDropped()) +
                  " numerics and events";
    }
    // The move leaves m_publisher null, so a second End returns early and does not tell the
    // handler twice.
    publish::Publisher::End(std::move(m_publisher));
    m_onState(std::nullopt, dropped);
}

void PublishControl::TrendEventRaised(const TrendEvent& event, Clock::time_point opened) {
    if (m_publisher) {
        m_publisher->TrendEventRaised(event, opened);
    }
}

void PublishControl::ConnectionOpened(Clock::time_point at) {
    if (m_enabled) {
        Begin(at);
    }
}

void PublishControl::ConnectionClosed(Clock::time_point at) {
    End(at);
}

void PublishControl::Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) {
    if (m_publisher) {
        m_publisher->Frame(frame, arrival);
    }
}

void PublishControl::LinkLost(Clock::time_point at) {
    if (m_publisher) {
        m_publisher->LinkLost(at);
    }
}

void PublishControl::LinkRestored(Clock::time_point at) {
    if (m_publisher) {
        m_publisher->LinkRestored(at);
    }
}
