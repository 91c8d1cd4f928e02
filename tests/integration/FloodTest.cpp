// A flooded line: every frame the module sends is decoded.
#include "LiveMonitor.h"

namespace {

TEST_F(LiveMonitorTest, FloodIsDecodedWithoutLoss) {
    constexpr std::uint64_t kFrames = 200'000;
    // Opening the port flushes what is queued, so the module starts on the first command.
    StartSim({"--flood", "--frames", std::to_string(kFrames), "--start-on-command"});
    CreateWindow();
    Click(IDC_OPEN);
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    Click(IDC_AVG_4);

    // The simulator ends once the port has taken its last frame: seconds here, far more under a
    // sanitizer. What it wrote is decoded soon after.
    EXPECT_TRUE(WaitFor([&] { return sim->Wait(0ms) == 0; }, 240s));
    EXPECT_TRUE(WaitFor([&] { return dlg->decodedFrames >= kFrames; }, 10s))
        << dlg->decodedFrames << " of " << kFrames;
    Idle(200ms);
    EXPECT_EQ(dlg->decodedFrames, kFrames);
}

} // namespace
