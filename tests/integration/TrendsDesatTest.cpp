// The desat scenario through the window with the trends and the recording the program sets beside
// it: the Trends window shows the alarm and the events, and the recording keeps them.
#include "LiveMonitor.h"
#include "SignalReader.h"
#include "app/WindowCompanions.h"
#include "record/RecordFiles.h"
#include "trends/TrendExport.h"
#include "trends/ui/TrendsWindow.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QTableWidget>

namespace {

QByteArray ReadFile(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList EventKinds(const TrendCore& trends) {
    QStringList kinds;
    for (const TrendEvent& event : trends.Events()) {
        kinds << EventKindText(event);
    }
    return kinds;
}

TEST_F(LiveMonitorTest, DesatScenarioRaisesTheAlarmListsTheEventsAndRecordsThem) {
    // The course at one and a half times its pace: the first fall reaches its lowest point
    // about 47 s after the start and is back within the minute.
    StartSim({"--scenario", "desat", "--speed", "1.5"});
    CreateWindow();
    Settings settings;
    const QTemporaryDir home;
    auto alarmRequests = std::make_shared<std::atomic<int>>(0);
    std::optional<WindowCompanions> companions;
    companions.emplace(*dlg, PortResolver{}, settings,
                       home.filePath(QStringLiteral("orteva-dazi.conf")),
                       home.filePath(QStringLiteral("recordings")).toStdString(), true,
                       std::make_unique<CountingBeepPlayer>(alarmRequests));
    const TrendCore& trends = companions->Trends();
    Click(IDC_OPEN);
    ASSERT_TRUE(WaitForFrames());
    const std::optional<std::filesystem::path> session =
        companions->Record().Control().SessionFolder();
    ASSERT_TRUE(session);
    companions->TrendsMenu().Action()->trigger();
    TrendsWindow* window = companions->TrendsMenu().Window();
    ASSERT_NE(window, nullptr);
    auto* banner = window->findChild<QLabel*>(QStringLiteral("alarmBanner"));
    auto* list = window->findChild<QTableWidget*>(QStringLiteral("events"));

    // Generous waits: on a loaded machine the simulator's course falls behind the clock.
    EXPECT_TRUE(WaitFor([&] { return banner->text() == "ALARM: SpO2 low"; }, 120s))
        << banner->text().toStdString();
    EXPECT_EQ(banner->palette().color(QPalette::Window), kAlarmBannerColour);
    EXPECT_GE(*alarmRequests, 1);
    EXPECT_GT(*beepRequests, 0) << "the beat beep goes on beside the alarm";
    EXPECT_TRUE(WaitFor([&] { return EventKinds(trends).contains("desat3"); }, 60s))
        << EventKinds(trends).join(' ').toStdString();
    EXPECT_EQ(banner->text(), "No alarm");
    ASSERT_EQ(list->rowCount(), static_cast<int>(trends.Events().size()));
    QStringList listed;
    for (int row = 0; row < list->rowCount(); ++row) {
        listed << list->item(row, 1)->text();
    }
    // In time order: the desaturations, listed once they ended, began before the alarm. On a
    // loaded machine both may begin in the same second, and then stand either way.
    QStringList desaturations = listed.mid(0, 2);
    desaturations.sort();
    EXPECT_EQ(desaturations, (QStringList{"3% desaturation", "4% desaturation"}))
        << listed.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(listed.mid(2, 2), (QStringList{"SpO2 low alarm", "SpO2 low cleared"}))
        << listed.join(QStringLiteral(" | ")).toStdString();
    // CLOSE ends the trends' connection and its recording; the files are whole once the
    // recording is let go.
    Click(IDC_CLOSE);
    const std::vector<TrendEvent> shown = trends.Events();
    const TrendStatistics statistics = trends.Statistics();
    companions.reset();

    // The recording holds the events the window listed, with the same statistics.
    QStringList rows{EventsCsvHeader()};
    std::vector<std::string> texts;
    for (const TrendEvent& event : shown) {
        rows << EventCsvRow(event);
        texts.push_back(event.text.toStdString());
    }
    EXPECT_EQ(QString::fromUtf8(ReadFile(*session / kEventsFile)), rows.join('\n') + '\n');
    EXPECT_EQ(QJsonDocument::fromJson(ReadFile(*session / kSummaryFile)), SummaryJson(statistics));
    EXPECT_EQ(statistics.desaturations3, 1);
    std::vector<std::string> annotated;
    for (const auto& [onset, text] : ReadSignalAnnotations(*session / kSignalsFile)) {
        if (std::find(texts.begin(), texts.end(), text) != texts.end()) {
            annotated.push_back(text);
        }
    }
    EXPECT_EQ(annotated.size(), texts.size());
}

} // namespace
