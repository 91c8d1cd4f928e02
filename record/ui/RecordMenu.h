#pragma once

#include "record/RecordControl.h"

#include <QObject>

#include <filesystem>
#include <optional>

class ObservedConnection;
class QAction;

// The window's "Record" item (context menu, Alt+R): turns the recording on and off, and tells
// of a recording that stopped on a fault with one message box and one stderr line.
class RecordMenu : public QObject {
public:
    // Records into `folder`, from the start when `recordNow`; with `trends`, each recording
    // also keeps their events and statistics (see RecordControl::FollowTrends).
    RecordMenu(ObservedConnection& connection, std::filesystem::path folder, bool recordNow,
               TrendFeed* trends = nullptr);
    ~RecordMenu() override;

    // The user's documents folder, subfolder orteva-dazi.
    static std::filesystem::path DefaultFolder();

    QAction* Action() const { return m_action; }
    const RecordControl& Control() const { return m_control; }

private:
    void OnToggled(bool on);
    void OnFault(const RecordFault& fault);

    ObservedConnection& m_connection;
    RecordControl m_control;
    QAction* m_action = nullptr;
};
