#pragma once

#include "board/BoardSubscriber.h"
#include "board/ModuleBoard.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <optional>
#include <string>

class QLabel;

namespace board {

class EventList;
class ModuleDetail;
class TileGrid;

// The station board: a tile for every module heard on the broker, the events of all of them,
// a banner while the broker is unreachable and the count of skipped payloads.
class BoardWindow : public QMainWindow {
public:
    // `prefix`: the topics' first levels.
    explicit BoardWindow(std::string prefix, QWidget* parent = nullptr);

    // What the subscriber received; the subscriber's state.
    void Receive(std::vector<ReceivedMessage> messages);
    void BrokerState(BoardSubscriber::State state, const std::string& text);

    const ModuleBoard& Board() const { return m_board; }
    // Opens the module's detail, or raises it when it is open.
    ModuleDetail* OpenDetail(const ModuleKey& key);
    // Every trace that moved is painted again; how many did.
    std::size_t AdvanceTraces();

private:
    void RefreshTiles();
    void RefreshStatusBar();
    void RefreshDetails();
    void ShowTile(const Module& module, WallTime now);

    const std::string m_prefix;
    ModuleBoard m_board;
    QLabel* m_banner = nullptr;
    TileGrid* m_tiles = nullptr;
    EventList* m_events = nullptr;
    QLabel* m_connection = nullptr;
    QLabel* m_skipped = nullptr;
    std::map<ModuleKey, ModuleDetail*> m_details;
    std::optional<WallTime> m_brokerAwaySince;
    QTimer m_traceTimer;
    QTimer m_refreshTimer;
    QElapsedTimer m_sinceTrace;
};

} // namespace board
