/*
 * Keeps a checkable action, the recording control and the connection in step. A toggle passes the
 * item's state, the connection's state and the current time to the control, which also observes
 * the connection directly. A fault comes back from the control through the callback given in the
 * constructor and ends in the item being set from the control's state.
 */
#include "record/ui/RecordMenu.h"

#include "comm/ObservedConnection.h"
#include "framework/MessageBox.h"

#include <QAction>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

RecordMenu::RecordMenu(ObservedConnection& connection, std::filesystem::path folder, bool recordNow,
                       TrendFeed* trends)
    : m_connection(connection), m_control([this](const RecordFault& fault) { OnFault(fault); }) {
    m_control.SetFolder(std::move(folder));
    if (trends != nullptr) {
        m_control.FollowTrends(*trends);
    }
    m_action = new QAction(QStringLiteral("&Record"), this);
    m_action->setCheckable(true);
    m_action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    connect(m_action, &QAction::toggled, this, &RecordMenu::OnToggled);
    connection.AddConnectionObserver(&m_control);
    // Comes last because checking the item emits toggled and so runs OnToggled at once: the
    // folder, the trends and the observer must already be in place. With recordNow false the state
    // does not change and nothing is emitted.
    m_action->setChecked(recordNow);
}

RecordMenu::~RecordMenu() {
    // The connection holds a pointer to m_control, which is destroyed right after this body, so it
    // has to be withdrawn here.
    m_connection.RemoveConnectionObserver(&m_control);
}

std::filesystem::path RecordMenu::DefaultFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return std::filesystem::path(documents.toStdString()) / "orteva-dazi";
}

void RecordMenu::OnToggled(bool on) {
    m_control.SetEnabled(on, m_connection.Connected(), RecordControl::Clock::now());
}

void RecordMenu::OnFault(const RecordFault& fault) {
    std::fprintf(stderr, "%s: recording stopped: %s: %s\n", program_invocation_short_name,
                 fault.file.c_str(), fault.reason.c_str());
    // The control has turned recording off; the item follows without starting it again.
    const QSignalBlocker quiet(m_action);
    m_action->setChecked(m_control.Enabled());
    AfxMessageBox(
        QStringLiteral("Recording stopped: %1: %2")
            .arg(QString::fromStdString(fault.file), QString::fromStdString(fault.reason)));
}
