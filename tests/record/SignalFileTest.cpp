// The signal file written by the recording, read back by MNE: signals, rates, values and
// annotations.
#include "record/SignalFile.h"
#include "RecordTestSupport.h"
#include "SignalReader.h"
#include "record/RecordFiles.h"

#include <edflib.h>
#include <gtest/gtest.h>

namespace {
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// Records frames, trend seconds and events, through RecordWriter or straight into a
// SignalRecording, and reads the finished EDF+ file back with MNE, and in the last test with
// EDFlib. Times and samples follow from simple formulas, so the expected contents are computed
// beside the input. The three kinds of input arrive separately and must meet on one time axis in
// the file. A reader may open the file only after Finish or after the writer is destroyed.
constexpr int kRate = 100;
// At 100 a second these are three and a half seconds, so the fourth data record is only half
// filled.
constexpr std::uint64_t kFrames = 350;
constexpr std::uint64_t kFramesPerRead = 5;

// A signal that is missing from the JSON gives an empty list and no error; it shows up in the
// comparison with the expected values.
std::vector<double> Values(const QJsonObject& read, const char* signal) {
    std::vector<double> values;
    for (const QJsonValue& value : read["signals"][signal]["values"].toArray()) {
        values.push_back(value.toDouble());
    }
    return values;
}

// Gives 0 for a missing signal, which no expected rate equals.
double Rate(const QJsonObject& read, const char* signal) {
    return read["signals"][signal]["rate"].toDouble();
}

// An empty reading is one the second did not have, and the file shows it as -1. pi counts tenths:
// 21 reads back as 2.1.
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
                // The height changes from each frame to the next, so a lost or shifted sample
                // shows. It wraps at index 143, where 1001 becomes 1.
                row.pleth = static_cast<std::uint32_t>(index * 7 % 1000);
            }
            // Frame 10 takes over the 63 of frame 9. back() has something to return because frame
            // 0 carries a sample.
            pleth.push_back(row.pleth ? *row.pleth : pleth.back());
            row.beat = index % 20 == 0; // a beat at 300 a minute, the fastest pulse
            ASSERT_TRUE(writer.Push(row));
        }
        ASSERT_TRUE(writer.Push(Second(0, 98, 60, 21)));
        // A second without readings still takes its place, or the values after it would move
        // forward by one.
        ASSERT_TRUE(writer.Push(Second(1, std::nullopt, std::nullopt, std::nullopt)));
        ASSERT_TRUE(writer.Push(Second(2, 97, 59, std::nullopt)));
        ASSERT_TRUE(writer.Push(Second(3, 100, 250, 999)));
        // An event with a frame number is placed by that frame: 150 at 100 a second is 1.5 s, not
        // the 1.234 s of its own time. The two after it have none and keep their times, although
        // the last is pushed out of order.
        ASSERT_TRUE(writer.Push(RecordEvent{milliseconds(1234), "Searching..", 150}));
        ASSERT_TRUE(writer.Push(RecordEvent{milliseconds(2300), "Link lost", std::nullopt}));
        ASSERT_TRUE(writer.Push(RecordEvent{milliseconds(250), "Command 2AVG1", std::nullopt}));
    }
    EXPECT_EQ(faults.Count(), 0u);

    const QJsonObject read = ReadWithMne(temp.Path() / kSignalsFile);
    ASSERT_FALSE(read.isEmpty()) << "MNE could not read the file";
    // The writer is not told a rate; 100 is what the pushed times amount to, five frames every 50
    // ms.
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
    // Frames 0, 20 and so on to 340: eighteen beats, the last at 3.4 s.
    for (std::uint64_t frame = 0; frame < kFrames; frame += 20) {
        expected.emplace_back(static_cast<double>(frame) / kRate, edf::kBeatText);
    }
    expected.emplace_back(1.5, "Searching.."); // placed with its frame on the wave
    expected.emplace_back(2.3, "Link lost");
    expected.emplace_back(0.25, "Command 2AVG1");
    // Sorting both lists by onset and text leaves the order in which the annotations were stored
    // out of the comparison.
    std::sort(annotations.begin(), annotations.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(annotations, expected);
}

TEST(SignalFile, AnnotationsBeyondARecordsRoomMoveToTheNextRecordsWithTheirTimes) {
    TempFolder temp;
    constexpr std::uint64_t kFramesInOneRead = 100;
    {
        edf::SignalRecording recording(
            temp.Path() / kSignalsFile,
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
        for (std::uint64_t index = 0; index < kFramesInOneRead; ++index) {
            FrameRow row;
            row.frame = index;
            row.beat = true; // a beat on every frame: more than one record's room
            recording.AddFrame(row);
        }
        recording.AddEvent(RecordEvent{milliseconds(300), "Command 2AVG1", std::nullopt});
        // The rows were given no times, so there is no arrival to measure a rate from; the
        // recording then counts 100 a second.
        EXPECT_EQ(recording.FrameRate(), 100);
        ASSERT_TRUE(recording.Finish()) << recording.Error();
    }
    const auto annotations = ReadSignalAnnotations(temp.Path() / kSignalsFile);
    // The hundred beats and the event: none may be dropped for want of room.
    ASSERT_EQ(annotations.size(), kFramesInOneRead + 1);
    std::vector<std::pair<double, std::string>> beats;
    for (const auto& annotation : annotations) {
        // The event and beat 30 share the onset 0.3, so only the text tells them apart.
        if (annotation.second == edf::kBeatText) {
            beats.push_back(annotation);
        } else {
            EXPECT_EQ(annotation, (std::pair<double, std::string>{0.3, "Command 2AVG1"}));
        }
    }
    ASSERT_EQ(beats.size(), kFramesInOneRead);
    for (std::size_t index = 0; index < beats.size(); ++index) {
        // Beat n must read n / 100 s whichever record holds it, beat 99 at 0.99 s: moving to a
        // later record must not change the onset.
        EXPECT_DOUBLE_EQ(beats[index].first, static_cast<double>(index) / 100) << index;
    }
}

// An hour of frames: the wave's time in the file stays with the frames' arrival, to one sample.
TEST(SignalFile, TheRateIsTheModulesSoTheWaveKeepsTimeOverAnHour) {
    // Each case pairs the true rate with the number of frames that arrive at once. The larger the
    // read, the coarser the times that the rate has to be found from: 51 frames at 192 a second
    // are about 266 ms.
    const struct {
        int rate;
        std::uint64_t framesPerRead;
    } cases[] = {
        {100, 4},  // a steady stream
        {192, 2},  // the fastest the line carries
        {192, 51}, // reads of 1024 bytes, as a stalled program makes
        {100, 1},
    };
    constexpr std::uint64_t kSeconds = 3600;
    constexpr std::chrono::microseconds kOpening{350000}; // before the first read
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.rate) + " frames a second, " +
                     std::to_string(test.framesPerRead) + " a read");
        TempFolder temp;
        const std::uint64_t frames = kSeconds * static_cast<std::uint64_t>(test.rate);
        // All frames of a read share one time. With 4 a read at 100 a second, frames 0 to 3 arrive
        // at 350 + 30 = 380 ms. The minimum cuts the last read short where the frames do not
        // divide evenly: 691200 frames in reads of 51 leave 48.
        const auto arrival = [&](std::uint64_t frame) {
            // A read comes when its last frame is made.
            const std::uint64_t last =
                std::min((frame / test.framesPerRead + 1) * test.framesPerRead, frames) - 1;
            return kOpening + std::chrono::microseconds(static_cast<std::int64_t>(
                                  static_cast<double>(last) * 1e6 / test.rate));
        };
        {
            edf::SignalRecording recording(
                temp.Path() / kSignalsFile,
                std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
            std::uint32_t second = 0;
            for (std::uint64_t frame = 0; frame < frames; ++frame) {
                FrameRow row;
                row.frame = frame;
                row.time = arrival(frame);
                row.pleth = 500;
                // The last frame of the first read and of the last one.
                row.beat = frame == test.framesPerRead - 1 || frame == frames - 1;
                // A second is handed over when the first frame past its end has arrived, and
                // before that frame, so both streams stay in order of time.
                while (row.time >= std::chrono::seconds(second + 1)) {
                    TrendSecond trend;
                    trend.second = second++;
                    recording.AddSecond(trend);
                }
                recording.AddFrame(row);
                // Writes the complete records along the way, as in a long recording, so that a
                // failed write shows within 1000 frames and not only at Finish.
                if (frame % 1000 == 0) {
                    ASSERT_TRUE(recording.WriteComplete()) << recording.Error();
                }
            }
            EXPECT_EQ(recording.FrameRate(), test.rate);
            ASSERT_TRUE(recording.Finish()) << recording.Error();
        }
        edf_hdr_struct header{};
        ASSERT_EQ(edfopen_file_readonly((temp.Path() / kSignalsFile).c_str(), &header,
                                        EDFLIB_READ_ALL_ANNOTATIONS),
                  0);
        EXPECT_EQ(header.signalparam[0].smp_in_datarecord, test.rate);
        // An hour and the 0.35 s before the first read reach into record 3601; one more or less is
        // allowed for.
        EXPECT_NEAR(static_cast<double>(header.datarecords_in_file), kSeconds + 1, 1);
        ASSERT_EQ(header.annotations_in_file, 2);
        // The last frame of a read arrives just as it is made, so its arrival is its true time.
        // The first frame of a read of 51 would come 50 frames late.
        const std::uint64_t beatFrames[] = {test.framesPerRead - 1, frames - 1};
        for (int index = 0; index < 2; ++index) {
            edf_annotation_struct beat{};
            ASSERT_EQ(edf_get_annotation(header.handle, index, &beat), 0);
            // EDFlib gives onsets in units of 100 ns, hence 1e7 to the second.
            const double inFile = static_cast<double>(beat.onset) / 1e7;
            const double arrived =
                std::chrono::duration<double>(arrival(beatFrames[index])).count();
            // One sample is about 5.2 ms at 192 a second. The second beat lies an hour in, where a
            // rate of 191 instead of 192 would put it almost 19 seconds off.
            EXPECT_NEAR(inFile, arrived, 1.0 / test.rate) << "beat " << index;
        }
        edfclose_file(header.handle);
    }
}

} // namespace
