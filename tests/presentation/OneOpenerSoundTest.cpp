// The beep and the alarm tone on a device that takes one opener at a time, as a card without a
// mixer does: the program's one output plays both, and mixes them when they overlap.
#include "SoundSink.h"
#include "res/AlarmTone.h"
#include "sound/AlsaBeepPlayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace {
using sound_sink::Burst;
using sound_sink::kRate;

constexpr double kBeepHz = 1760.0;

// How loud the tone of that frequency is in the samples from `start` on, over `count` of them.
double ToneAmplitude(const std::vector<std::int16_t>& samples, std::size_t start, std::size_t count,
                     double frequencyHz) {
    const double step = 2.0 * std::numbers::pi * frequencyHz / kRate;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        re += samples[start + i] * std::cos(step * static_cast<double>(i));
        im -= samples[start + i] * std::sin(step * static_cast<double>(i));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

class OneOpenerSoundTest : public ::testing::Test {
protected:
    // The device is ALSA's only one for this process: ALSA reads the configuration at its
    // first use, after this.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        QFile config(dir->filePath("asound.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("pcm_type.oneopener { lib \"%1\" }\n"
                                    "pcm.default { type oneopener file \"%2\" }\n")
                         .arg(ORTEVA_ONE_OPENER_PCM, SamplesPath())
                         .toUtf8());
        config.close();
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config.fileName()));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override { m_from = All().size(); }

    static QString SamplesPath() { return dir->filePath("samples.raw"); }
    // Every sample the device was handed, mono at the sounds' rate.
    static std::vector<std::int16_t> All() {
        QFile file(SamplesPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }
    // The samples handed to the device since the test began.
    std::vector<std::int16_t> Samples() const {
        const std::vector<std::int16_t> all = All();
        return {all.begin() + static_cast<std::ptrdiff_t>(m_from), all.end()};
    }
    std::vector<Burst> Bursts() const { return sound_sink::FindBursts(Samples()); }

    static inline QTemporaryDir* dir = nullptr;
    std::size_t m_from = 0;
    int missingFileSounds = 0;
};

TEST_F(OneOpenerSoundTest, TheBeepAndTheAlarmToneBothSound) {
    AlsaBeepPlayer beep([this] { ++missingFileSounds; });
    AlsaBeepPlayer alarm([this] { ++missingFileSounds; });
    beep.Play(ORTEVA_BEEP_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Bursts().size() == 1; }, 5000))
        << "the beep was not heard";
    // The beep's player keeps the device between sounds; the alarm tone is heard all the same.
    QTest::qWait(300);
    alarm.Play(ORTEVA_ALARM_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Bursts().size() == 1 + kAlarmPulses; }, 5000))
        << "the sink heard " << Bursts().size() << " bursts";
    QTest::qWait(2 * kAlarmPulseMs); // the last pulse to its end
    const std::vector<Burst> bursts = Bursts();
    ASSERT_EQ(bursts.size(), 1u + kAlarmPulses);
    EXPECT_NEAR(bursts[0].frequencyHz, kBeepHz, 90.0);
    for (std::size_t i = 1; i < bursts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bursts[i].frequencyHz, kAlarmToneHz, 40.0);
    }

    // And the beep again after the alarm tone.
    QTest::qWait(300);
    beep.Play(ORTEVA_BEEP_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Bursts().size() == 2 + kAlarmPulses; }, 5000));
    QTest::qWait(300);
    EXPECT_NEAR(Bursts().back().frequencyHz, kBeepHz, 90.0);
    EXPECT_EQ(missingFileSounds, 0);
}

TEST_F(OneOpenerSoundTest, ABeepDuringTheAlarmToneIsMixedIntoIt) {
    AlsaBeepPlayer beep([this] { ++missingFileSounds; });
    AlsaBeepPlayer alarm([this] { ++missingFileSounds; });
    alarm.Play(ORTEVA_ALARM_FILE);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Bursts().empty(); }, 5000))
        << "the alarm tone was not heard";
    beep.Play(ORTEVA_BEEP_FILE);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Bursts().size() >= static_cast<std::size_t>(kAlarmPulses); }, 5000));
    QTest::qWait(500);

    // Where the beep's tone is, in steps of 10 ms over 40 ms.
    const std::vector<std::int16_t> samples = Samples();
    const std::size_t window = kRate / 25;
    std::optional<std::size_t> beepAt;
    for (std::size_t at = 0; at + window <= samples.size() && !beepAt; at += kRate / 100) {
        if (ToneAmplitude(samples, at, window, kBeepHz) > 4000.0) {
            beepAt = at;
        }
    }
    ASSERT_TRUE(beepAt.has_value()) << "the beep was not heard";
    const std::vector<Burst> bursts = sound_sink::FindBursts(samples);
    const Burst& last = bursts.back();
    const double beepMs = 1000.0 * static_cast<double>(*beepAt) / kRate;
    EXPECT_GT(beepMs, bursts.front().startMs);
    EXPECT_LT(beepMs, last.startMs + last.lengthMs) << "the beep came after the alarm tone";
    EXPECT_EQ(missingFileSounds, 0);
}
} // namespace
