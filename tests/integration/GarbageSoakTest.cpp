// A minute of a noisy line.
#include "LiveMonitor.h"
#include "ResidentMemory.h"

#include <set>

namespace {

// What the window took from the decoded frames, other than the wave.
struct Decoded {
    std::set<std::uint32_t> spo2, pulseRate, pi, rrInterval;
    std::set<std::uint8_t> waveGain, status;
    std::set<QString> average, version;
};

TEST_F(LiveMonitorTest, GarbageForAMinuteDecodesOnlyWholeFrames) {
    // Every frame period carries one good frame among noise, cut, overlong and split frames.
    constexpr std::uint64_t kFrames = 6'000; // a minute at the default 100 frames a second
    // Opening the port flushes what is queued, so the module starts on the first command.
    StartSim({"--scenario", "garbage", "--frames", std::to_string(kFrames), "--spo2", "96",
              "--pulse", "66", "--start-on-command"});
    CreateWindow();
    Decoded decoded;
    dlg->afterBatch = [&] {
        decoded.spo2.insert(dlg->m_nSpo2);
        decoded.pulseRate.insert(dlg->m_nPulseRate);
        decoded.pi.insert(dlg->m_nPi);
        decoded.rrInterval.insert(dlg->m_nRrInterval);
        decoded.waveGain.insert(dlg->m_byWaveGain);
        if (dlg->decodedFrames > 0) {
            decoded.status.insert(
                static_cast<std::uint8_t>(dlg->m_byStatus & ~0x08)); // beat or not
        }
        decoded.average.insert(dlg->m_strAverage);
        decoded.version.insert(dlg->m_strVersion);
    };
    Click(IDC_OPEN);
    Click(IDC_AVG_4);
    ASSERT_TRUE(WaitForFrames(500));
    const std::uint64_t residentAtStart = ResidentKib();

    EXPECT_TRUE(WaitFor([&] { return sim->Wait(0ms) == 0; }, 120s));
    Idle(300ms);
    const std::uint64_t residentAtEnd = ResidentKib();

    // The last frame may have been cut in two with only its first part sent.
    EXPECT_GE(dlg->decodedFrames, kFrames - 1);
    EXPECT_LE(dlg->decodedFrames, kFrames);
    // A decoded broken frame would have put foreign values next to the module's own.
    // Batches before the first readings frame see no reading yet.
    decoded.spo2.erase(kNoReading);
    decoded.pulseRate.erase(kNoReading);
    EXPECT_EQ(decoded.spo2, (std::set<std::uint32_t>{96}));
    EXPECT_EQ(decoded.pulseRate, (std::set<std::uint32_t>{66}));
    EXPECT_LE(decoded.pi.size(), 2U);
    EXPECT_LE(decoded.rrInterval.size(), 2U);
    EXPECT_LE(decoded.waveGain.size(), 2U);
    EXPECT_EQ(decoded.status.size(), 1U);
    EXPECT_LE(decoded.average.size(), 2U);
    EXPECT_LE(decoded.version.size(), 2U);
    EXPECT_TRUE(decoded.average.contains("4T"));
    EXPECT_TRUE(decoded.version.contains("1.4"));
    if (kResidentMemoryComparable) {
        EXPECT_LT(residentAtEnd, residentAtStart + 8 * 1024)
            << residentAtStart << " KiB at start, " << residentAtEnd << " KiB at the end";
    }
}

} // namespace
