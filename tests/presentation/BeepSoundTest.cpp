// The beep through a real ALSA device, heard by a sound server of the test's own.
#include "SoundSink.h"
#include "WaveBytes.h"
#include "sound/AlsaBeepPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace {
using sound_sink::Burst;
using sound_sink::kRate;

class BeepSoundTest : public sound_sink::SoundSinkTest {
protected:
    int m_missingFileSounds = 0;
};

// 90 ms of a tone.
void WriteTone(const QString& path, double frequencyHz, std::uint32_t sampleRate) {
    using namespace wave_bytes;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Riff(FormatChunk(1, sampleRate) +
                    Chunk("data", Tone(sampleRate * 9 / 100, frequencyHz, sampleRate, 16000.0))));
}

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

// The device stays open between sounds: each request still reads the file as it is then, of
// the device's format or another, and notices it gone.
TEST_F(BeepSoundTest, PlaysTheFileAsItIsAtEachRequest) {
    struct Case {
        double frequencyHz;
        std::uint32_t sampleRate;
    };
    const Case cases[] = {{440.0, kRate}, {880.0, kRate}, {660.0, kRate / 2}, {1320.0, kRate}};
    QTemporaryDir dir;
    const QString path = dir.filePath("ZELBEEP.wav");
    AlsaBeepPlayer player([this] { ++m_missingFileSounds; });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(WriteTone(path, cases[i].frequencyHz, cases[i].sampleRate));
        player.Play(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return BurstsSinceStart().size() == i + 1; }, 5000))
            << "the sink heard " << BurstsSinceStart().size() << " sounds";
        QTest::qWait(500); // the sound has ended and the device is ready again
        const Burst sound = BurstsSinceStart().back();
        EXPECT_NEAR(sound.frequencyHz, cases[i].frequencyHz, cases[i].frequencyHz * 0.05);
        EXPECT_GT(sound.lengthMs, 60.0);
        EXPECT_LT(sound.lengthMs, 120.0);
    }
    ASSERT_TRUE(QFile::remove(path));
    player.Play(path);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_missingFileSounds == 1; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(BurstsSinceStart().size(), std::size(cases));
}

TEST_F(BeepSoundTest, EndsPromptlyWhileItsDeviceIsOpenAndIdle) {
    auto player = std::make_unique<AlsaBeepPlayer>([this] { ++m_missingFileSounds; });
    player->Play(ORTEVA_BEEP_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !BurstsSinceStart().empty(); }, 5000))
        << "no sound reached the sink";
    QTest::qWait(500);

    QElapsedTimer destruction;
    destruction.start();
    player.reset();
    // The bound is the behaviour (the window closes at once), not a speed goal.
    EXPECT_LT(destruction.elapsed(), 1000);
}
} // namespace
