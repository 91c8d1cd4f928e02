// The beep through a real ALSA device, heard by a sound server of the test's own.
#include "AlsaBeepPlayer.h"
#include "SoundSink.h"
#include "WaveBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
using sound_sink::Burst;
using sound_sink::kRate;

class BeepSoundTest : public sound_sink::SoundSinkTest {
protected:
    int m_missingFileSounds = 0;
};

TEST_F(BeepSoundTest, PlaysTheBeepAndDropsARequestWhileItPlays) {
    AlsaBeepPlayer player([this] { ++m_missingFileSounds; });
    player.Play(ORTEVA_BEEP_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !BurstsSinceStart().empty(); }, 5000))
        << "no sound reached the sink";

    // The beep is audible now; this request must neither queue nor cut it.
    player.Play(ORTEVA_BEEP_FILE);
    QTest::qWait(600);
    std::vector<Burst> bursts = BurstsSinceStart();
    ASSERT_EQ(bursts.size(), 1u);
    const Burst& beep = bursts.front();
    EXPECT_GT(beep.lengthMs, 50.0);
    EXPECT_LT(beep.lengthMs, 110.0);
    EXPECT_NEAR(beep.peak, 16384, 1600);
    EXPECT_NEAR(beep.frequencyHz, 1760.0, 90.0);

    // Once it has ended, the next request plays again.
    player.Play(ORTEVA_BEEP_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return BurstsSinceStart().size() == 2; }, 5000));
    EXPECT_EQ(m_missingFileSounds, 0);
}

TEST_F(BeepSoundTest, MissingFileRingsTheBellOnTheEventThread) {
    QThread* bellThread = nullptr;
    AlsaBeepPlayer player([&] {
        ++m_missingFileSounds;
        bellThread = QThread::currentThread();
    });
    player.Play(QDir::temp().filePath("no-such-dir/ZELBEEP.wav"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_missingFileSounds == 1; }, 5000));
    EXPECT_EQ(bellThread, QCoreApplication::instance()->thread());
    QTest::qWait(200);
    EXPECT_TRUE(BurstsSinceStart().empty());
}

TEST_F(BeepSoundTest, EndsPromptlyAndCutsTheSoundWhileALongSoundPlays) {
    using namespace wave_bytes;
    constexpr int kLongSoundSeconds = 8;
    QTemporaryDir dir;
    const QString path = dir.filePath("ZELBEEP.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Riff(FormatChunk(1, kRate) +
                    Chunk("data", Tone(kLongSoundSeconds * kRate, 440.0, kRate, 8000.0))));
    file.close();

    auto player = std::make_unique<AlsaBeepPlayer>([this] { ++m_missingFileSounds; });
    player->Play(path);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !BurstsSinceStart().empty(); }, 5000))
        << "no sound reached the sink";
    QTest::qWait(200);

    QElapsedTimer destruction;
    destruction.start();
    player.reset();
    // The bound is the behaviour (the window closes at once), not a speed goal.
    EXPECT_LT(destruction.elapsed(), 1000);

    // The rest of the sound is dropped, not played out.
    QTest::qWait(500);
    const std::vector<Burst> bursts = BurstsSinceStart();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_LT(bursts.front().lengthMs, 1500.0);
    EXPECT_EQ(m_missingFileSounds, 0);
}
} // namespace
