#pragma once

#include "publish/PublishControl.h"

#include <QObject>

#include <optional>
#include <string>

class ObservedConnection;
class QAction;
class TrendFeed;

// The window's "Publish" item (context menu, Alt+U): turns publishing on and off. While the
// broker cannot be reached or refuses the login the item says so, and each change of state is
// one stderr line; a publisher that cannot start is one message box.
class PublishMenu : public QObject {
public:
    // Publishes each connection with the options `options` gives for it, from the start when
    // `publishNow`; with `trends`, their events too. Without options there is no broker to
    // publish to and the item cannot be checked.
    PublishMenu(ObservedConnection& connection, PublishControl::OptionsSource options,
                bool publishNow, TrendFeed* trends = nullptr);
    ~PublishMenu() override;

    QAction* Action() const { return m_action; }
    const PublishControl& Control() const { return m_control; }

private:
    void OnToggled(bool on);
    void OnState(std::optional<publish::Publisher::State> state, const std::string& text);
    void OnRefusal(const std::string& reason);

    ObservedConnection& m_connection;
    TrendFeed* m_trends;
    PublishControl m_control;
    QAction* m_action = nullptr;
};
