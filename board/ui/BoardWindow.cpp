/*
 * Turns what the subscriber receives into the tiles, event list and banner on screen. Receive
 * parses a batch, applies it to the one ModuleBoard and then redraws only what the batch touched.
 * Two timers cover what changes without a message: a fast one plays the traces, a slow one shows
 * the tiles and the visible details again as time passes. The event list and the detail windows
 * are built on the same board, so they are refreshed after it has changed.
 */
#include "board/ui/BoardWindow.h"

#include "board/ui/EventList.h"
#include "board/ui/ModuleDetail.h"
#include "board/ui/ModuleTile.h"
#include "board/ui/TileGrid.h"
#include "trends/ui/TrendsWindow.h"

#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <set>

namespace board {

namespace {
// Every trace advances at least this often: smooth enough to read a pleth.
constexpr std::chrono::milliseconds kTracePeriod{40};
// Presence and age depend on the time as well as on messages, so a module that falls silent still
// has to be looked at again.
constexpr std::chrono::milliseconds kRefreshPeriod{500};

WallTime Now() {
    return std::chrono::system_clock::now();
}
} // namespace

BoardWindow::BoardWindow(std::string prefix, QWidget* parent)
    : QMainWindow(parent), m_prefix(std::move(prefix)) {
    setWindowTitle(QStringLiteral("orteva-dazi board"));
    m_banner = new QLabel(this);
    m_banner->setObjectName("banner");
    // A child widget paints its Window colour only when told to fill its background.
    m_banner->setAutoFillBackground(true);
    m_banner->setMargin(6);
    QPalette bannerColours = m_banner->palette();
    bannerColours.setColor(QPalette::Window, kAlarmBannerColour);
    m_banner->setPalette(bannerColours);
    QFont bold = m_banner->font();
    bold.setBold(true);
    m_banner->setFont(bold);
    m_banner->hide();

    m_tiles = new TileGrid(this);
    m_events = new EventList(m_board, std::nullopt, this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_tiles);
    split->addWidget(m_events);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({3000, 1000}); // shared in that ratio whatever the height
    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_banner);
    layout->addWidget(split);
    setCentralWidget(centre);

    m_connection = new QLabel(QStringLiteral("connecting to the broker"), this);
    m_connection->setObjectName("connection");
    m_skipped = new QLabel(this);
    m_skipped->setObjectName("skipped");
    statusBar()->addWidget(m_connection, 1);
    statusBar()->addPermanentWidget(m_skipped);
    RefreshStatusBar();
    resize(1100, 800);

    m_traceTimer.setInterval(kTracePeriod);
    connect(&m_traceTimer, &QTimer::timeout, this, [this] { AdvanceTraces(); });
    m_traceTimer.start();
    // Has to run before the first tick, which reads the time elapsed since here.
    m_sinceTrace.start();
    m_refreshTimer.setInterval(kRefreshPeriod);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        RefreshTiles();
        RefreshDetails();
    });
    m_refreshTimer.start();
}

void BoardWindow::Receive(std::vector<ReceivedMessage> messages) {
    // One time for the whole batch, and the counts before it, so the list and the status bar are
    // refreshed at most once however many messages came.
    const WallTime now = Now();
    const std::uint64_t events = m_board.EventsAdded();
    const std::size_t modules = m_board.Modules().size();
    const std::uint64_t skipped = m_board.Skipped();
    // A module with several messages in the batch is shown once. The pointers hold while later
    // messages add modules, since a std::map does not move its elements.
    std::set<const Module*> changed;
    for (const ReceivedMessage& received : messages) {
        const ParseResult parsed =
            ParseMessage(m_prefix, received.topic, received.payload, received.retained);
        // A result that is not malformed yet holds no message is passed over and not counted as
        // skipped.
        if (parsed.outcome == Parsed::Malformed) {
            m_board.CountSkipped();
        } else if (parsed.message) {
            const Module& module = m_board.Apply(*parsed.message, now);
            // The pleth only moves the trace, on its own timer.
            if (!std::holds_alternative<PlethMessage>(parsed.message->body)) {
                changed.insert(&module);
            }
        }
    }
    for (const Module* module : changed) {
        ShowTile(*module, now);
    }
    // Compares the running total, not the list's length, which stops growing once the list is
    // full. A new module counts too, as the filter has to offer it.
    if (m_board.EventsAdded() != events || m_board.Modules().size() != modules) {
        m_events->Refresh();
    }
    if (m_board.Skipped() != skipped) {
        RefreshStatusBar();
    }
}

void BoardWindow::BrokerState(BoardSubscriber::State state, const std::string& text) {
    m_connection->setText(QString::fromStdString(text));
    if (state == BoardSubscriber::State::Connected) {
        m_brokerAwaySince.reset();
        m_banner->hide();
    } else {
        // Only the first report of an outage sets the time: if one comes at 10:00:05 and another
        // at 10:00:20, the banner takes the newer text but still says since 10:00:05.
        if (!m_brokerAwaySince) {
            m_brokerAwaySince = Now();
        }
        m_banner->setText(QStringLiteral("broker unreachable since %1: %2")
                              .arg(ShortTime(*m_brokerAwaySince), QString::fromStdString(text)));
        m_banner->show();
    }
    // The tiles grey or regain their colours at once instead of at the next refresh tick.
    RefreshTiles();
}

void BoardWindow::ShowTile(const Module& module, WallTime now) {
    if (!module.hasStatus) {
        return;
    }
    ModuleTile* tile = m_tiles->Find(module.key);
    if (tile == nullptr) {
        tile = m_tiles->TileFor(module);
        // Connected only when the tile is made; doing it at each refresh would pile up
        // connections, each opening the detail again.
        connect(tile, &ModuleTile::DetailRequested, this,
                [this](const ModuleKey& key) { OpenDetail(key); });
    }
    tile->Show(module, m_board.PresenceOf(module, now), now, m_brokerAwaySince.has_value());
}

void BoardWindow::RefreshTiles() {
    const WallTime now = Now();
    for (const auto& [key, module] : m_board.Modules()) {
        ShowTile(module, now);
    }
}

void BoardWindow::RefreshStatusBar() {
    m_skipped->setText(QStringLiteral("skipped payloads: %1").arg(m_board.Skipped()));
}

void BoardWindow::RefreshDetails() {
    for (const auto& [key, detail] : m_details) {
        // A closed detail stays in the map and is left alone here; OpenDetail refreshes it before
        // showing it again.
        if (detail->isVisible()) {
            detail->Refresh();
        }
    }
}

std::size_t BoardWindow::AdvanceTraces() {
    // Measures the time really passed since the last call rather than trusting the timer's period,
    // so a late tick plays more samples and the sweep keeps its pace.
    const auto elapsed = std::chrono::microseconds(m_sinceTrace.nsecsElapsed() / 1000);
    m_sinceTrace.restart();
    const std::vector<ModuleKey> moved = m_board.AdvanceTraces(elapsed);
    for (const ModuleKey& key : moved) {
        // A module without a status yet can have a moving trace but no tile.
        if (ModuleTile* tile = m_tiles->Find(key)) {
            tile->UpdateTrace();
        }
    }
    return moved.size();
}

ModuleDetail* BoardWindow::OpenDetail(const ModuleKey& key) {
    auto [found, added] = m_details.try_emplace(key, nullptr);
    if (added) {
        found->second = new ModuleDetail(m_board, key, this);
    }
    found->second->Refresh();
    found->second->show();
    found->second->raise();
    return found->second;
}

} // namespace board
