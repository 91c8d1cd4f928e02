/*
 * Shows one module as a tile of fixed size: numbers, trace, presence, age and alarms. The
 * constructor makes and places the widgets once; Show then works out all texts and colours anew
 * from the Module and presence it is given, so it can be called at any time and in any order. The
 * trace goes its own way: the PlethView gets it at construction, and UpdateTrace only asks for a
 * repaint. A double click is passed on as a signal with the module's key.
 */
#include "board/ui/ModuleTile.h"

#include "board/ui/PlethView.h"
#include "protocol/ModuleStatus.h"
#include "trends/Alarm.h"
#include "trends/ui/TrendsWindow.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>

#include <cmath>

namespace board {

namespace {
constexpr int kTileWidth = 250;
constexpr int kTileHeight = 216;
constexpr int kLargePoints = 26;

// The words of an alarm the events name by its short name ("spo2-low": "SpO2 low").
QString AlarmTitleOf(const QString& name) {
    for (const Alarm alarm : kAlarms) {
        if (AlarmName(alarm) == name) {
            return AlarmTitle(alarm);
        }
    }
    // A name that matches no known alarm is shown as it came rather than dropped.
    return name;
}

const QColor kLiveColour(0xFA, 0xFA, 0xFA);
const QColor kGreyColour(0xB8, 0xB8, 0xB8);
const QColor kTextColour(0x10, 0x10, 0x10);
const QColor kGreyTextColour(0x50, 0x50, 0x50);
const QString kNothing = QStringLiteral("--");

// A missing value reads "--", so it cannot be taken for a zero. With one decimal 1.26 gives "1.3",
// with none 97.4 gives "97".
QString Number(const std::optional<double>& value, int decimals) {
    return value ? QString::number(*value, 'f', decimals) : kNothing;
}

QString Age(WallTime since, WallTime now) {
    // A time ahead of `now`, as from a publisher whose clock runs fast, counts as 0 s. Units are
    // cut, not rounded: 119 s is "1 min ago" and 7199 s is "1 h ago".
    const auto seconds = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
    if (seconds < 60) {
        return QStringLiteral("%1 s ago").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    }
    return QStringLiteral("%1 h ago").arg(seconds / 3600);
}

// Show goes through its labels at each call, changed or not; one whose text still holds is left
// alone.
void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}
} // namespace

QString ShortTime(WallTime time) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    // In local time, with the date once the day is over: an event of 23:59:10 gains its date when
    // it is formatted again after midnight.
    return local.date() == QDate::currentDate()
               ? local.toString(QStringLiteral("HH:mm:ss"))
               : local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

ModuleTile::ModuleTile(const Module& module, QWidget* parent) : QFrame(parent), m_key(module.key) {
    setObjectName("tile:" + module.key.Name());
    setAccessibleName(module.key.Name());
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kTileWidth, kTileHeight);
    // Lets the Window colour that SetColours puts in the palette show as the tile's background.
    setAutoFillBackground(true);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setVerticalSpacing(2);
    m_station = AddLabel("station", QStringLiteral("Station"));
    m_module = AddLabel("module", QStringLiteral("Module"));
    m_spo2 = AddLabel("spo2", QStringLiteral("SpO2 (%)"));
    m_pulse = AddLabel("pulse", QStringLiteral("Pulse rate (/min)"));
    m_pi = AddLabel("pi", QStringLiteral("PI (%)"));
    m_status = AddLabel("status", QStringLiteral("Module status"));
    m_presence = AddLabel("presence", QStringLiteral("State"));
    m_age = AddLabel("age", QStringLiteral("Last numerics"));
    m_alarm = AddLabel("alarm", QStringLiteral("Alarm"));
    m_station->setText(module.key.station);
    m_module->setText(module.key.module);
    QFont large = font();
    large.setPointSize(kLargePoints);
    large.setBold(true);
    m_spo2->setFont(large);
    m_pulse->setFont(large);
    QFont bold = font();
    bold.setBold(true);
    m_module->setFont(bold);
    m_age->setAlignment(Qt::AlignRight);
    m_module->setAlignment(Qt::AlignRight);
    m_pulse->setAlignment(Qt::AlignRight);
    m_status->setAlignment(Qt::AlignRight);

    auto* spo2Caption = new QLabel(QStringLiteral("SpO2 %"), this);
    auto* pulseCaption = new QLabel(QStringLiteral("PR /min"), this);
    spo2Caption->setBuddy(m_spo2);
    pulseCaption->setBuddy(m_pulse);
    pulseCaption->setAlignment(Qt::AlignRight);
    // Given the module's trace itself, as Show passes no samples on later.
    m_trace = new PlethView(module.trace, this);

    layout->addWidget(m_station, 0, 0);
    layout->addWidget(m_module, 0, 1);
    layout->addWidget(spo2Caption, 1, 0);
    layout->addWidget(pulseCaption, 1, 1);
    layout->addWidget(m_spo2, 2, 0);
    layout->addWidget(m_pulse, 2, 1);
    layout->addWidget(m_pi, 3, 0);
    layout->addWidget(m_status, 3, 1);
    // The trace, like the alarm line below, spans both columns; the other rows pair a left and a
    // right label.
    layout->addWidget(m_trace, 4, 0, 1, 2);
    layout->addWidget(m_presence, 5, 0);
    layout->addWidget(m_age, 5, 1);
    layout->addWidget(m_alarm, 6, 0, 1, 2);
}

QLabel* ModuleTile::AddLabel(const char* name, const QString& field) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    // The text itself is the label's accessible name; the description says what it is.
    label->setAccessibleDescription(field);
    return label;
}

void ModuleTile::Show(const Module& module, PresenceAt presence, WallTime now, bool greyed) {
    const auto& numerics = module.numerics;
    // With the link lost, the two large numbers give way to "Err" even if older numerics are still
    // held; PI and the module status go on showing the last ones.
    const bool err = presence.presence == Presence::LinkLost;
    SetText(m_spo2,
            err ? QStringLiteral("Err") : Number(numerics ? numerics->spo2 : std::nullopt, 0));
    SetText(m_pulse,
            err ? QStringLiteral("Err") : Number(numerics ? numerics->pulse : std::nullopt, 0));
    SetText(m_pi, QStringLiteral("PI ") + Number(numerics ? numerics->pi : std::nullopt, 1) +
                      QStringLiteral(" %"));
    // The numerics may be missing, or be there without a status; both read "--".
    SetText(m_status, numerics && numerics->status
                          ? QString::fromLatin1(protocol::StatusText(
                                protocol::StatusOf(static_cast<std::uint8_t>(*numerics->status))))
                          : kNothing);
    const QString since = ShortTime(presence.since);
    switch (presence.presence) {
    case Presence::Live:
        SetText(m_presence, QStringLiteral("online"));
        break;
    case Presence::NoData:
        SetText(m_presence, QStringLiteral("no data since ") + since);
        break;
    case Presence::LinkLost:
        SetText(m_presence, QStringLiteral("link lost since ") + since);
        break;
    case Presence::Offline:
        SetText(m_presence, QStringLiteral("offline since ") + since);
        break;
    }
    // The time of receipt comes first. With only retained numerics there is none, so their own
    // time serves: stamped 09:00 and looked at 09:20, they read "20 min ago" and do not pass for
    // fresh.
    const std::optional<WallTime> last =
        module.numericsReceived ? module.numericsReceived
                                : (numerics ? std::optional(numerics->time) : std::nullopt);
    SetText(m_age, last ? Age(*last, now) : QStringLiteral("no numerics"));
    QStringList alarms;
    // The set is sorted by short name, so the alarms keep their order from one refresh to the
    // next.
    for (const QString& name : module.alarms) {
        alarms << AlarmTitleOf(name);
    }
    SetText(m_alarm, alarms.isEmpty()
                         ? QString()
                         : QStringLiteral("ALARM: ") + alarms.join(QStringLiteral(", ")));

    // Grey wins over the alarm colour, as the values are no longer current: an offline module with
    // an alarm standing is grey but still has its alarm text. A lost link alone does not grey the
    // tile.
    const bool grey =
        greyed || presence.presence == Presence::NoData || presence.presence == Presence::Offline;
    if (grey) {
        SetColours(kGreyColour, kGreyTextColour);
    } else if (!module.alarms.empty()) {
        SetColours(kAlarmBannerColour, kTextColour);
    } else {
        SetColours(kLiveColour, kTextColour);
    }
}

void ModuleTile::SetColours(const QColor& background, const QColor& text) {
    // Comparing the background is enough while each one goes with a single text colour, as in
    // Show. A second text colour on the same background would be ignored here.
    if (background == m_background) {
        return;
    }
    m_background = background;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
}

void ModuleTile::UpdateTrace() {
    // Only schedules a repaint; Qt merges several requests made before the next paint into one.
    m_trace->update();
}

void ModuleTile::mouseDoubleClickEvent(QMouseEvent*) {
    // The key is enough for the receiver to find or make the detail window, so the tile needs to
    // know nothing of it.
    emit DetailRequested(m_key);
}

} // namespace board
