// The signal file written by the recording, read back by MNE: signals, rates, values and
// annotations.
#include "record/SignalFile.h"
#include "RecordTestSupport.h"
#include "SignalReader.h"
#include "record/RecordFiles.h"

#include <gtest/gtest.h>

namespace {
using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr int kRate = 100;
constexpr std::uint64_t kFrames = 350;
constexpr std::uint64_t kFramesPerRead = 5;

std::vector<double> Values(const QJsonObject& read, const char* signal) {
    std::vector<double> values;
    for (const QJsonValue& value : read["signals"][signal]["values"].toArray()) {
        values.push_back(value.toDouble());
    }
    return values;
}

double Rate(const QJsonObject& read, const char* signal) {
    return read["signals"][signal]["rate"].toDouble();
}

TrendSecond Second(std::uint32_t index, std::optional<std::uint32_t> spo2,
                   std::optional<std::uint32_t> pulse, std::optional<std::uint32_t> pi) {
    TrendSecond second;
    second.second = index;
    second.spo2 = spo2;
    second.pulse = pulse;
    second.pi = pi;
    return second;
}

TEST(SignalFile, MneReadsTheSignalsRatesValuesAndEveryAnnotation) {
    TempFolder temp;
    FaultCatcher faults;
    std::vector<double> pleth;
    {
        RecordWriter writer(temp.Path(), std::chrono::system_clock::now(), faults.Handler());
        for (std::uint64_t index = 0; index < kFrames; ++index) {
            FrameRow row;
            row.frame = index;
            // Frames come five to a read, a read every 50 ms: 100 frames a second.
            row.time = milliseconds(static_cast<long>(index / kFramesPerRead) * 50);
            row.type = '0';
            if (index != 10) { // a frame without a wave sample repeats the previous height
                row.pleth = static_cast<std::uint32_t>(index * 7 % 1000);
            }
            pleth.push_back(row.pleth ? *row.pleth : pleth.back());
            row.beat = index % 2 == 0; // far more than one annotation a data record
            ASSERT_TRUE(writer.Push(row));
        }
        ASSERT_TRUE(writer.Push(Second(0, 98, 60, 21)));
        ASSERT_TRUE(writer.Push(Second(1, std::nullopt, std::nullopt, std::nullopt)));
        ASSERT_TRUE(writer.Push(Second(2, 97, 59, std::nullopt)));
        ASSERT_TRUE(writer.Push(Second(3, 100, 250, 999)));
        ASSERT_TRUE(writer.Push(RecordEvent{milliseconds(1234), "Searching..", 150}));
        ASSERT_TRUE(writer.Push(RecordEvent{milliseconds(2300), "Link lost", std::nullopt}));
        ASSERT_TRUE(writer.Push(RecordEvent{milliseconds(250), "Command 2AVG1", std::nullopt}));
    }
    EXPECT_EQ(faults.Count(), 0u);

    const QJsonObject read = ReadWithMne(temp.Path() / kSignalsFile);
    ASSERT_FALSE(read.isEmpty()) << "MNE could not read the file";
    EXPECT_EQ(Rate(read, "Pleth"), kRate);
    for (const char* signal : {"SpO2", "Pulse", "PI"}) {
        EXPECT_EQ(Rate(read, signal), 1.0) << signal;
    }
    // Four whole data records: the last one's missing wave samples are marked -1.
    pleth.resize(4 * kRate, -1.0);
    EXPECT_EQ(Values(read, "Pleth"), pleth);
    EXPECT_EQ(Values(read, "SpO2"), (std::vector<double>{98, -1, 97, 100}));
    EXPECT_EQ(Values(read, "Pulse"), (std::vector<double>{60, -1, 59, 250}));
    EXPECT_EQ(Values(read, "PI"), (std::vector<double>{2.1, -1, -1, 99.9}));

    auto annotations = ReadSignalAnnotations(temp.Path() / kSignalsFile);
    std::vector<std::pair<double, std::string>> expected;
    for (std::uint64_t frame = 0; frame < kFrames; frame += 2) {
        expected.emplace_back(static_cast<double>(frame) / kRate, edf::kBeatText);
    }
    expected.emplace_back(1.5, "Searching.."); // placed with its frame on the wave
    expected.emplace_back(2.3, "Link lost");
    expected.emplace_back(0.25, "Command 2AVG1");
    std::sort(annotations.begin(), annotations.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(annotations, expected);
}

TEST(SignalFile, SaysSoWhenAnnotationsDoNotFit) {
    TempFolder temp;
    edf::SignalRecording recording(std::chrono::system_clock::now());
    constexpr std::uint64_t kFramesInOneRead = 100;
    for (std::uint64_t index = 0; index < kFramesInOneRead; ++index) {
        FrameRow row;
        row.frame = index;
        row.beat = true; // a beat on every frame: more than a one-record file can hold
        recording.AddFrame(row);
    }
    EXPECT_EQ(recording.FrameRate(), 100);
    std::string error;
    EXPECT_FALSE(recording.Write((temp.Path() / kSignalsFile).string(), error));
    EXPECT_EQ(error, "36 of 100 annotations did not fit");
}

} // namespace
