/*
 * Builds one widget tree over a TrendCore and redraws it from the core's current data. The
 * constructor creates the widgets, connects the signals and then fills everything through Refresh,
 * which also runs on each Updated signal from the core. Edits travel the other way: a changed spin
 * box calls ApplyLimits, which narrows the pulse ranges and hands all the limits to the core. The
 * charts are drawn only while the window is visible, and showEvent catches up on what was skipped.
 * The core is held by reference, so it has to outlive the window.
 */
#include "trends/ui/TrendsWindow.h"

#include "trends/TrendCore.h"
#include "trends/ui/TrendChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {
constexpr double kTenMinutes = 600.0;
constexpr double kOneHour = 3600.0;
// Stands in for a statistic that has no value yet, so that a missing reading can't be mistaken for
// zero.
const QString kUnknown = QStringLiteral("—");

// Formats seconds as m:ss, or h:mm:ss from one hour on, dropping any fraction. 65.9 gives "1:05";
// 3725 gives hours 1, minutes 62 % 60 = 2 and seconds 5, so "1:02:05". Minutes are padded to two
// digits only when hours stand before them.
QString Clock(double seconds) {
    const auto whole = static_cast<long long>(seconds);
    const long long hours = whole / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(whole / 60 % 60, hours ? 2 : 1, 10, QLatin1Char('0'))
                                       .arg(whole % 60, 2, 10, QLatin1Char('0'));
    return hours ? QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds) : minutesSeconds;
}

// The unit is added only to a real value: an empty optional shows the bare dash, with no unit
// after it.
QString Number(std::optional<double> value, int decimals, const QString& unit) {
    return value ? QString::number(*value, 'f', decimals) + unit : kUnknown;
}

QString Whole(std::optional<int> value, const QString& unit) {
    return value ? QString::number(*value) + unit : kUnknown;
}

// The box has no parent here; the caller must put it in a layout that gives it one. The suffix is
// display text only, so value() still returns the plain number.
QSpinBox* LimitBox(const char* name, int lowest, int highest, const QString& suffix) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(lowest, highest);
    box->setSuffix(suffix);
    return box;
}
} // namespace

TrendsWindow::TrendsWindow(TrendCore& core, QWidget* parent) : QWidget(parent), m_core(core) {
    setWindowTitle(QStringLiteral("Trends"));
    resize(1200, 760);

    m_alarm = new QLabel;
    m_alarm->setObjectName("alarmBanner");
    m_alarm->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint its own background, and the banner colour that
    // RefreshAlarm puts in the palette would not show.
    m_alarm->setAutoFillBackground(true);
    m_alarm->setMinimumHeight(44);
    QFont bannerFont = m_alarm->font();
    bannerFont.setPointSize(bannerFont.pointSize() + 6);
    bannerFont.setBold(true);
    m_alarm->setFont(bannerFont);

    m_span = new QComboBox;
    m_span->setObjectName("span");
    // The items must stay in the order of TrendSpan's enumerators, because SetSpan and
    // RefreshCharts cast between the enum and the index.
    m_span->addItems({QStringLiteral("Last 10 minutes"), QStringLiteral("Last hour"),
                      QStringLiteral("Whole connection")});
    m_spo2Chart = NewSpo2Chart();
    m_pulseChart = NewPulseChart();
    m_spo2Chart->setObjectName("spo2Chart");
    m_pulseChart->setObjectName("pulseChart");

    auto* spanRow = new QHBoxLayout;
    spanRow->addWidget(new QLabel(QStringLiteral("Show:")));
    spanRow->addWidget(m_span);
    spanRow->addStretch();
    auto* charts = new QVBoxLayout;
    charts->addLayout(spanRow);
    charts->addWidget(m_spo2Chart, 1);
    charts->addWidget(m_pulseChart, 1);

    m_events = new QTableWidget(0, 4);
    m_events->setObjectName("events");
    m_events->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event"),
                                         QStringLiteral("Value"), QStringLiteral("Text")});
    m_events->verticalHeader()->hide();
    m_events->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This has to follow the call above, which sets the mode of all columns at once. The Text
    // column then takes the width left over by the other three.
    m_events->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // Rows grow to fit the event text where it wraps over several lines.
    m_events->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_events->setWordWrap(true);
    m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_events->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* eventsBox = new QGroupBox(QStringLiteral("Desaturations and alarms"));
    (new QVBoxLayout(eventsBox))->addWidget(m_events);

    m_mute = new QCheckBox(QStringLiteral("Mute the alarm sound"));
    m_mute->setObjectName("muteAlarmSound");

    auto* side = new QVBoxLayout;
    side->addWidget(BuildStatistics());
    side->addWidget(BuildLimits());
    side->addWidget(m_mute);
    side->addWidget(eventsBox, 1);

    auto* body = new QHBoxLayout;
    body->addLayout(charts, 3);
    body->addLayout(side, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_alarm);
    layout->addLayout(body, 1);

    // Connected after the items were added, so the index change caused by filling the combo box
    // does not start a chart refresh.
    connect(m_span, &QComboBox::currentIndexChanged, this, &TrendsWindow::RefreshCharts);
    // The check box state is only passed on as a signal; nothing in this window plays or silences
    // a sound.
    connect(m_mute, &QCheckBox::toggled, this, &TrendsWindow::AlarmSoundMuted);
    connect(&m_core, &TrendCore::Updated, this, &TrendsWindow::Refresh);
    // Must come last, since it writes to the labels, boxes and table built above. The window is
    // not visible yet, so the chart part returns early and the first drawing is left to showEvent.
    Refresh();
}

QWidget* TrendsWindow::BuildStatistics() {
    auto* box = new QGroupBox(QStringLiteral("Statistics"));
    auto* form = new QFormLayout(box);
    // Adds one labelled row and returns its empty value label, which RefreshStatistics fills by
    // way of the member it is stored in. The object name lets the label be found from outside.
    const auto add = [&](const char* name, const QString& label) {
        auto* value = new QLabel;
        value->setObjectName(name);
        form->addRow(label, value);
        return value;
    };
    m_validTime = add("validTime", QStringLiteral("Valid time"));
    m_spo2 = add("spo2Statistics", QStringLiteral("SpO2 min / mean"));
    m_pulse = add("pulseStatistics", QStringLiteral("Pulse min / max"));
    m_below90 = add("below90", QStringLiteral("SpO2 below 90 %"));
    m_odi = add("odi", QStringLiteral("ODI 3 % / 4 %"));
    return box;
}

QWidget* TrendsWindow::BuildLimits() {
    const QString percent = QStringLiteral(" %");
    const QString perMinute = QStringLiteral(" /min");
    const QString seconds = QStringLiteral(" s");
    m_spo2Low = LimitBox("spo2Low", kSpo2LimitLowest, kSpo2LimitHighest, percent);
    m_spo2LowDelay = LimitBox("spo2LowDelay", 0, kAlarmDelayHighest, seconds);
    m_pulseLow = LimitBox("pulseLow", kPulseLimitLowest, kPulseLimitHighest, perMinute);
    m_pulseLowDelay = LimitBox("pulseLowDelay", 0, kAlarmDelayHighest, seconds);
    // Both pulse boxes start with the same full range; BoundPulseLimits later narrows each one
    // against the other's value.
    m_pulseHigh = LimitBox("pulseHigh", kPulseLimitLowest, kPulseLimitHighest, perMinute);
    m_pulseHighDelay = LimitBox("pulseHighDelay", 0, kAlarmDelayHighest, seconds);

    auto* box = new QGroupBox(QStringLiteral("Alarm limits"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Limit")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Delay")), 0, 2);
    const std::array<std::pair<QString, std::pair<QSpinBox*, QSpinBox*>>, 3> rows{{
        {QStringLiteral("SpO2 below"), {m_spo2Low, m_spo2LowDelay}},
        {QStringLiteral("Pulse below"), {m_pulseLow, m_pulseLowDelay}},
        {QStringLiteral("Pulse above"), {m_pulseHigh, m_pulseHighDelay}},
    }};
    int row = 1;
    for (const auto& [label, boxes] : rows) {
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(boxes.first, row, 1);
        grid->addWidget(boxes.second, row, 2);
        for (QSpinBox* spin : {boxes.first, boxes.second}) {
            // The ranges were set before this connection, and setting a range can move a box's
            // value. Connecting earlier could run ApplyLimits while some of the box pointers are
            // still null.
            connect(spin, &QSpinBox::valueChanged, this, &TrendsWindow::ApplyLimits);
        }
        ++row;
    }
    auto* save = new QPushButton(QStringLiteral("Save limits"));
    save->setObjectName("saveLimits");
    // Sends the limits the core holds rather than reading the boxes, as edits have already been
    // handed to the core by ApplyLimits.
    connect(save, &QPushButton::clicked, this,
            [this] { emit SaveLimitsRequested(m_core.Settings()); });
    grid->addWidget(save, row, 2);
    return box;
}

// Charts follow through the combo box's currentIndexChanged signal. Choosing the span already
// shown changes no index and so redraws nothing.
void TrendsWindow::SetSpan(TrendSpan span) {
    m_span->setCurrentIndex(static_cast<int>(span));
}

// Draws the data that arrived while the window was hidden; by now isVisible() is true, so
// RefreshCharts goes ahead.
void TrendsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshCharts();
}

void TrendsWindow::Refresh() {
    RefreshAlarm();
    RefreshStatistics();
    RefreshEvents();
    RefreshLimits();
    RefreshCharts();
}

// Joins the titles of all active alarms into one line, separated by commas. An empty list selects
// the quiet colours and text, so the banner goes back by itself when the last alarm ends.
void TrendsWindow::RefreshAlarm() {
    QStringList titles;
    for (const Alarm alarm : m_core.ActiveAlarms()) {
        titles << AlarmTitle(alarm);
    }
    QPalette palette = m_alarm->palette();
    palette.setColor(QPalette::Window, titles.isEmpty() ? kQuietBannerColour : kAlarmBannerColour);
    palette.setColor(QPalette::WindowText, titles.isEmpty() ? Qt::darkGray : Qt::black);
    m_alarm->setPalette(palette);
    m_alarm->setText(titles.isEmpty()
                         ? QStringLiteral("No alarm")
                         : QStringLiteral("ALARM: ") + titles.join(QStringLiteral(", ")));
}

void TrendsWindow::RefreshStatistics() {
    const TrendStatistics& stats = m_core.Statistics();
    m_validTime->setText(Clock(stats.validSeconds));
    m_spo2->setText(Whole(stats.spo2Min, QStringLiteral(" %")) + QStringLiteral(" / ") +
                    Number(stats.Spo2Mean(), 1, QStringLiteral(" %")));
    // The minimum is given no unit because the maximum after it carries one for both, as in "58 /
    // 102 /min".
    m_pulse->setText(Whole(stats.pulseMin, {}) + QStringLiteral(" / ") +
                     Whole(stats.pulseMax, QStringLiteral(" /min")));
    const std::optional<double> share = stats.Below90Share();
    // The share is a fraction, so it is multiplied by 100 for display: 45 seconds at a share of
    // 0.125 reads "45 s (12.5 %)". With no share the seconds are still shown, followed by the dash
    // in brackets.
    m_below90->setText(QStringLiteral("%1 s (%2)")
                           .arg(stats.secondsBelow90)
                           .arg(Number(share ? std::optional(*share * 100) : std::nullopt, 1,
                                       QStringLiteral(" %"))));
    m_odi->setText(Number(stats.Odi3(), 1, {}) + QStringLiteral(" / ") +
                   Number(stats.Odi4(), 1, QStringLiteral(" an hour")));
}

// Adds just the events not yet listed. The core's list is in the order events became known, while
// the table is in time order, so the size of m_eventTimes serves as the index of the next event to
// take. Row n of the table and entry n of m_eventTimes must always belong to the same event.
void TrendsWindow::RefreshEvents() {
    const std::vector<TrendEvent>& events = m_core.Events();
    // Fewer events than rows means that the core has started a new list, so the table is emptied
    // and built again from the first event.
    if (events.size() < m_eventTimes.size()) {
        m_events->setRowCount(0);
        m_eventTimes.clear();
    }
    while (m_eventTimes.size() < events.size()) {
        const TrendEvent& event = events[m_eventTimes.size()];
        // A desaturation becomes known when it ends and goes in at its start; events of one time
        // stay in the order they became known.
        const auto at = std::upper_bound(m_eventTimes.begin(), m_eventTimes.end(), event.seconds);
        // Taken before the insert, which invalidates the iterator. With 10 and 50 listed, an event
        // at 30 finds the entry 50 and gets row 1, giving 10, 30, 50.
        const int row = static_cast<int>(at - m_eventTimes.begin());
        m_eventTimes.insert(at, event.seconds);
        m_events->insertRow(row);
        m_events->setItem(row, 0, new QTableWidgetItem(Clock(event.seconds)));
        m_events->setItem(row, 1, new QTableWidgetItem(EventTitle(event)));
        m_events->setItem(
            row, 2, new QTableWidgetItem(event.value ? QString::number(*event.value) : QString()));
        m_events->setItem(row, 3, new QTableWidgetItem(event.text));
        // Colouring has to wait until the row's four items are set, because item() returns null
        // for an empty cell.
        if (event.kind == TrendEventKind::AlarmRaised) {
            for (int column = 0; column < m_events->columnCount(); ++column) {
                m_events->item(row, column)->setBackground(kAlarmBannerColour);
            }
        }
        m_events->scrollToItem(m_events->item(row, 0));
    }
}

// Copies the core's limits into the boxes.
void TrendsWindow::RefreshLimits() {
    const AlarmSettings& settings = m_core.Settings();
    const std::array<std::pair<QSpinBox*, int>, 6> values{{
        {m_spo2Low, settings.spo2Low.limit},
        {m_spo2LowDelay, settings.spo2Low.delaySeconds},
        {m_pulseLow, settings.pulseLow.limit},
        {m_pulseLowDelay, settings.pulseLow.delaySeconds},
        {m_pulseHigh, settings.pulseHigh.limit},
        {m_pulseHighDelay, settings.pulseHigh.delaySeconds},
    }};
    for (const auto& [box, value] : values) {
        // Keeps setValue from calling ApplyLimits halfway through the loop, which would write a
        // mix of new and old box values back into the core.
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
    BoundPulseLimits();
}

// With low at 50 and high at 120, low can rise to 119 and high can fall to 51. Each change moves
// the other box's bound, so this runs after edits as well as after a refresh.
void TrendsWindow::BoundPulseLimits() {
    // Limits that cross cannot be entered: each pulse limit stops short of the other.
    const QSignalBlocker lowBlocker(m_pulseLow);
    // Changing a bound can move a value and emit valueChanged; blocked, it cannot lead back into
    // ApplyLimits.
    const QSignalBlocker highBlocker(m_pulseHigh);
    m_pulseLow->setMaximum(m_pulseHigh->value() - 1);
    m_pulseHigh->setMinimum(m_pulseLow->value() + 1);
}

// Runs on a change in any one box but gathers all six values, since the core takes the limits as a
// whole.
void TrendsWindow::ApplyLimits() {
    AlarmSettings settings;
    settings.spo2Low = {m_spo2Low->value(), m_spo2LowDelay->value()};
    settings.pulseLow = {m_pulseLow->value(), m_pulseLowDelay->value()};
    settings.pulseHigh = {m_pulseHigh->value(), m_pulseHighDelay->value()};
    BoundPulseLimits();
    m_core.SetSettings(settings);
}

void TrendsWindow::RefreshCharts() {
    // Spares a hidden window from copying the whole history on each update.
    if (!isVisible()) {
        return;
    }
    const std::vector<TrendSecond>& history = m_core.History();
    // The last entry is taken as the newest, which relies on the history being in time order. An
    // empty history gives a span from 0 to 0.
    const double end = history.empty() ? 0.0 : history.back().second;
    double from = 0.0;
    switch (static_cast<TrendSpan>(m_span->currentIndex())) {
    case TrendSpan::LastTenMinutes:
        // A span longer than the recording starts at 0: an end of 1500 gives 900, but an end of
        // 300 gives 0 and not -300.
        from = std::max(0.0, end - kTenMinutes);
        break;
    case TrendSpan::LastHour:
        from = std::max(0.0, end - kOneHour);
        break;
    case TrendSpan::WholeConnection:
        break;
    }
    TrendPoints spo2;
    TrendPoints pulse;
    spo2.reserve(history.size());
    pulse.reserve(history.size());
    // All of the history is passed on whatever the span; from and end tell the chart which part to
    // show.
    for (const TrendSecond& second : history) {
        spo2.emplace_back(second.second, second.spo2);
        pulse.emplace_back(second.second, second.pulse);
    }
    const AlarmSettings& settings = m_core.Settings();
    // The limits go along with the points, so an edited limit reaches the charts at the next
    // refresh.
    m_spo2Chart->Show(spo2, from, end, {settings.spo2Low.limit});
    m_pulseChart->Show(pulse, from, end, {settings.pulseLow.limit, settings.pulseHigh.limit});
}
