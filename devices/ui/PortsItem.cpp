/*
 * Creates the action for the dialog and, each time it is triggered, runs a new PortsDialog on the
 * stack, so edits left unsaved end with that dialog.
 */
#include "devices/ui/PortsItem.h"

#include "devices/ui/PortsDialog.h"

#include <QAction>

PortsItem::PortsItem(QWidget& window, PortResolver ports, Settings& settings, QString settingsPath)
    : m_window(window), m_ports(std::move(ports)), m_settings(settings),
      m_settingsPath(std::move(settingsPath)) {
    m_action = new QAction(QStringLiteral("Ports..."), this);
    m_action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    connect(m_action, &QAction::triggered, this, &PortsItem::Open);
}

void PortsItem::Open() {
    PortsDialog dialog(m_ports, m_settings, m_settingsPath, &m_window);
    dialog.exec();
}
