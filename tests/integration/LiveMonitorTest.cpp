// The monitor against the simulated module: what a user sees after OPEN.
#include "LiveMonitor.h"

namespace {

TEST_F(LiveMonitorTest, OpenShowsReadingsStatusAveragingAndVersion) {
    StartSim({"--spo2", "97", "--pulse", "60"});
    CreateWindow();
    Click(IDC_OPEN);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

    // All six labels must match in the same poll, so a mix of early and late values doesn't pass.
    // The interval follows from the pulse: 60000 ms / 60 beats = 1000.
    EXPECT_TRUE(WaitFor([&] {
        return Text(IDC_SPO2) == "97" && Text(IDC_PULSE_RATE) == "60" &&
               Text(IDC_STATUS) == "Normal" && Text(IDC_AVERAGE) == "4T" &&
               Text(IDC_VERSION) == "1.4" && Text(IDC_RR_INTERVAL) == "1000";
    })) << Text(IDC_SPO2).toStdString()
        << " " << Text(IDC_PULSE_RATE).toStdString() << " " << Text(IDC_STATUS).toStdString() << " "
        << Text(IDC_AVERAGE).toStdString() << " " << Text(IDC_VERSION).toStdString() << " "
        << Text(IDC_RR_INTERVAL).toStdString();
    // The activity spinner has taken over RX STATUS.
    EXPECT_TRUE(WaitFor([&] {
        const QString rx = Text(IDC_RX_STATUS);
        return !rx.isEmpty() && rx != "Err" && rx != "Close";
    })) << Text(IDC_RX_STATUS).toStdString();
}

TEST_F(LiveMonitorTest, BeatMarkerBlinksWithTheBeats) {
    StartSim({"--pulse", "120"});
    CreateWindow();
    Click(IDC_OPEN);
    // Frames must already be flowing, or the time taken to open would eat into the three seconds
    // measured below.
    ASSERT_TRUE(WaitForFrames());

    // At two beats a second, three seconds hold several flashes, each shown and hidden again.
    int flashes = 0;
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        const bool now = Text(IDC_BEEP) == "(O)";
        // Only the change from hidden to shown counts: polls of hidden, shown, shown, hidden,
        // shown add 2.
        flashes += now && !shown ? 1 : 0;
        shown = now;
        // This runs the event loop; without it no frame would be handled and the marker would
        // never change.
        Idle(5ms);
    }
    // Two beats a second for 3 s give about 6 flashes; the bounds leave room for slow polling.
    EXPECT_GE(flashes, 3);
    EXPECT_LE(flashes, 8);
    // The count also includes beats from before the loop, so it has only a lower bound.
    EXPECT_GE(*beepRequests, 3);
}

TEST_F(LiveMonitorTest, AveragingCommandReachesTheModuleAndComesBack) {
    StartSim({});
    CreateWindow();
    Click(IDC_OPEN);
    // Seeing 4T first makes the later 8T a change that follows the click.
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_AVERAGE) == "4T"; }));

    Click(IDC_AVG_8);
    EXPECT_TRUE(WaitFor([&] { return sim->StderrContains("sim: command 2AVG2"); }))
        << sim->Stderr();
    EXPECT_TRUE(WaitFor([&] { return Text(IDC_AVERAGE) == "8T"; }));
}

TEST_F(LiveMonitorTest, SilenceEndsInErrAndRecovers) {
    // Three seconds of frames, then two of silence, over and over.
    StartSim({"--scenario", "silence", "--spo2", "95"});
    CreateWindow();
    Click(IDC_OPEN);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_SPO2) == "95"; }));

    EXPECT_TRUE(WaitFor([&] {
        return Text(IDC_RX_STATUS) == "Err" && Text(IDC_SPO2).isEmpty() &&
               Text(IDC_STATUS).isEmpty();
    }));
    // The previous wait saw both labels empty, so these values come from frames decoded after the
    // silence.
    EXPECT_TRUE(WaitFor([&] {
        return Text(IDC_RX_STATUS) != "Err" && Text(IDC_SPO2) == "95" &&
               Text(IDC_STATUS) == "Normal";
    }));
}

} // namespace
