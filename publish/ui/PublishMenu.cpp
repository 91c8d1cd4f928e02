/*
 * Ties a checkable menu action to a PublishControl, which it also registers as an observer of the
 * connection. A toggle goes through OnToggled to the control together with the connection's
 * present state; the control answers through two callbacks, one that rewrites the action's text
 * and one that unchecks it after a refusal. The destructor undoes the registrations, so the
 * connection and the trend feed must outlive the menu.
 */
#include "publish/ui/PublishMenu.h"

#include "comm/ObservedConnection.h"
#include "framework/MessageBox.h"
#include "record/TrendFeed.h"

#include <QAction>

#include <cerrno>
#include <cstdio>

namespace {
const QString kText = QStringLiteral("P&ublish");

QString TextFor(std::optional<publish::Publisher::State> state) {
    // An absent state counts as Connected, so the item then carries its plain text.
    switch (state.value_or(publish::Publisher::State::Connected)) {
    case publish::Publisher::State::Connected:
        return kText;
    case publish::Publisher::State::Down:
        return kText + QStringLiteral(" (broker unreachable)");
    case publish::Publisher::State::Refused:
        return kText + QStringLiteral(" (login refused)");
    }
    return kText;
}
} // namespace

PublishMenu::PublishMenu(ObservedConnection& connection, PublishControl::OptionsSource options,
                         bool publishNow, TrendFeed* trends)
    : m_connection(connection), m_trends(trends),
      m_control(
          options,
          [this](std::optional<publish::Publisher::State> state, const std::string& text) {
              OnState(state, text);
          },
          [this](const std::string& reason) { OnRefusal(reason); }) {
    m_action = new QAction(kText, this);
    m_action->setCheckable(true);
    m_action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_U));
    if (!options) {
        m_action->setEnabled(false);
        m_action->setText(kText + QStringLiteral(" (no broker set)"));
    }
    connect(m_action, &QAction::toggled, this, &PublishMenu::OnToggled);
    if (m_trends != nullptr) {
        m_trends->SetEventHandler(
            this, [this](const TrendEvent& event, PublishControl::Clock::time_point opened) {
                m_control.TrendEventRaised(event, opened);
            });
    }
    connection.AddConnectionObserver(&m_control);
    // Last, because checking the action emits toggled at once and so runs OnToggled, which needs
    // the signal connection and the control in place. When the value is false the action is
    // already unchecked and no signal comes.
    m_action->setChecked(publishNow && options);
}

PublishMenu::~PublishMenu() {
    m_connection.RemoveConnectionObserver(&m_control);
    if (m_trends != nullptr) {
        m_trends->SetEventHandler(this, nullptr);
    }
}

void PublishMenu::OnToggled(bool on) {
    m_control.SetEnabled(on, m_connection.Connected(), PublishControl::Clock::now());
}

void PublishMenu::OnState(std::optional<publish::Publisher::State> state, const std::string& text) {
    if (!text.empty()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    }
    // A disabled item keeps its "(no broker set)" text whatever state comes.
    if (m_action->isEnabled()) {
        m_action->setText(TextFor(state));
    }
}

void PublishMenu::OnRefusal(const std::string& reason) {
    std::fprintf(stderr, "%s: cannot publish: %s\n", program_invocation_short_name, reason.c_str());
    // The control has turned publishing off; the item follows without starting it again.
    const QSignalBlocker quiet(m_action);
    m_action->setChecked(false);
    // Not within the connection's call to its observers.
    QMetaObject::invokeMethod(
        this,
        [text = QString::fromStdString(reason)] {
            // Runs later from the event loop, so it holds its own copy of the text instead of the
            // reference; with `this` as context, Qt drops the call if the menu is destroyed first.
            AfxMessageBox(QStringLiteral("Cannot publish: %1").arg(text));
        },
        Qt::QueuedConnection);
}
