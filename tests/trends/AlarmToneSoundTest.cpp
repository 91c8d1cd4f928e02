// The alarm tone through a real ALSA device: one burst of three pulses with its timing.
#include "SoundSink.h"
#include "res/AlarmTone.h"
#include "sound/AlsaBeepPlayer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
using sound_sink::Burst;

class AlarmToneSoundTest : public sound_sink::SoundSinkTest {};

TEST_F(AlarmToneSoundTest, PlaysThreePulsesWithTheirSpacing) {
    int missingFileSounds = 0;
    AlsaBeepPlayer player([&] { ++missingFileSounds; });
    player.Play(ORTEVA_ALARM_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return BurstsSinceStart().size() >= 3; }, 5000))
        << "the sink heard " << BurstsSinceStart().size() << " pulses";
    QTest::qWait(2 * kAlarmPulseMs); // whatever might follow the third
    const std::vector<Burst> pulses = BurstsSinceStart();
    ASSERT_EQ(pulses.size(), 3u);
    for (std::size_t i = 0; i < pulses.size(); ++i) {
        SCOPED_TRACE(i);
        // The fades keep the loud part a few milliseconds short of the whole pulse.
        EXPECT_GT(pulses[i].lengthMs, kAlarmPulseMs - 30.0);
        EXPECT_LT(pulses[i].lengthMs, kAlarmPulseMs + 10.0);
        EXPECT_NEAR(pulses[i].peak, 16384, 1600);
        EXPECT_NEAR(pulses[i].frequencyHz, kAlarmToneHz, 40.0);
        if (i > 0) {
            EXPECT_NEAR(pulses[i].startMs - pulses[i - 1].startMs, kAlarmPulseMs + kAlarmSpacingMs,
                        15.0);
        }
    }
    EXPECT_EQ(missingFileSounds, 0);
}

} // namespace
