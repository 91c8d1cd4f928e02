// The alarm tone's repetition, heard through a player that records its requests.
#include "trends/AlarmSound.h"
#include "sound/BeepPlayer.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace {
constexpr int kRepeatMs = 50;

class RecordingPlayer : public BeepPlayer {
public:
    void Play(const QString& path) override { requests << path; }
    QStringList requests;
};

class AlarmSoundTest : public ::testing::Test {
protected:
    // Long enough for a few repeats, had the sound not stopped.
    void WaitSeveralRepeats() { QTest::qWait(4 * kRepeatMs); }

    // Declared before the sound built on it: members are constructed in this order and destroyed
    // in reverse, so the player outlives its user.
    RecordingPlayer player;
    AlarmSound sound{player, "/opt/x/ALARM.wav", kRepeatMs};
};

TEST_F(AlarmSoundTest, SoundsAtOnceAndRepeatsWhileTheAlarmStands) {
    sound.SetStanding(true);
    ASSERT_EQ(player.requests, QStringList{"/opt/x/ALARM.wav"});
    sound.SetStanding(true); // still the same alarm: no extra burst
    EXPECT_EQ(player.requests.size(), 1);
    // qWaitFor keeps the event loop running, so timers can fire. Three requests are the immediate
    // one and two repeats, about 100 ms at this period; the 5 s only bound a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([this] { return player.requests.size() >= 3; }, 5000));
}

TEST_F(AlarmSoundTest, ClearingOrMutingStopsAtOnce) {
    for (const bool mute : {false, true}) {
        SCOPED_TRACE(mute ? "muted" : "cleared");
        sound.SetStanding(true);
        // Requests pile up over both passes, so the check compares with the count at this point,
        // not with a fixed number.
        const qsizetype played = player.requests.size();
        if (mute) {
            sound.SetMuted(true);
        } else {
            sound.SetStanding(false);
        }
        WaitSeveralRepeats();
        EXPECT_EQ(player.requests.size(), played);
        sound.SetMuted(false);
        sound.SetStanding(false);
    }
}

TEST_F(AlarmSoundTest, MutedAlarmSoundsWhenUnmuted) {
    sound.SetMuted(true);
    sound.SetStanding(true);
    WaitSeveralRepeats();
    EXPECT_TRUE(player.requests.isEmpty());
    sound.SetMuted(false);
    // No event loop runs since the unmuting, so this request must come from the SetMuted call
    // itself and not from a later repeat.
    EXPECT_EQ(player.requests.size(), 1);
    EXPECT_TRUE(sound.Muted() == false);
}

} // namespace
