#pragma once

#include "comm/ConnectionObserver.h"
#include "publish/Publisher.h"
#include "trends/TrendEvent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The window's publishing, on the event thread: on or off, and one publisher per connection,
// from its opening to its closing (status offline when it ends). Nothing here needs a widget.
class PublishControl final : public ConnectionObserver {
public:
    using Clock = ConnectionObserver::Clock;
    // The options for the connection opening now, asked at each one (the port names the module).
    using OptionsSource = std::function<publish::Publisher::Options()>;
    // Told on the event thread of each change of the running publisher's state, and with nothing
    // when it ends; the text is a line for stderr (empty when there is nothing to say).
    using StateHandler = std::function<void(std::optional<publish::Publisher::State> state,
                                            const std::string& text)>;
    // Told when a publisher cannot start; publishing is then off.
    using RefusalHandler = std::function<void(const std::string& reason)>;

    PublishControl(OptionsSource options, StateHandler onState, RefusalHandler onRefusal);
    ~PublishControl();
    PublishControl(const PublishControl&) = delete;
    PublishControl& operator=(const PublishControl&) = delete;

    // Turning it on while connected starts a publisher at once; off ends the running one.
    void SetEnabled(bool enabled, bool connected, Clock::time_point now);
    bool Enabled() const { return m_enabled; }
    const publish::Publisher* Running() const { return m_publisher.get(); }

    // An event of the trends that follow the same connection.
    void TrendEventRaised(const TrendEvent& event, Clock::time_point opened);

    void ConnectionOpened(Clock::time_point at) override;
    void ConnectionClosed(Clock::time_point at) override;
    void Read(std::span<const std::uint8_t>, Clock::time_point) override {}
    void Frame(const protocol::DecodedFrame& frame, Clock::time_point arrival) override;
    void Command(protocol::DeviceCommand, Clock::time_point) override {}
    void LinkLost(Clock::time_point at) override;
    void LinkRestored(Clock::time_point at) override;

private:
    void Begin(Clock::time_point at);
    void End(Clock::time_point at);

    OptionsSource m_options;
    StateHandler m_onState;
    RefusalHandler m_onRefusal;
    bool m_enabled = false;
    std::unique_ptr<publish::Publisher> m_publisher;
};
