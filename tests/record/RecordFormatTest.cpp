// The CSV rows, the capture format and the per-second trend, on plain values.
#include "record/CaptureFormat.h"
#include "record/CsvFormat.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A type 1 frame with each reading present and the settings fields left unset. The type is the
// character '1', not the number, and pi counts tenths, so 15 means 1.5.
FrameRow ReadingsRow() {
    FrameRow row;
    row.frame = 7;
    row.time = microseconds(1'234'567);
    row.type = '1';
    row.pleth = 512;
    row.bar = 5;
    row.status = 0x4B;
    row.beat = true;
    row.spo2 = 98;
    row.pulse = 72;
    row.pi = 15;
    return row;
}

TEST(CsvFormat, RowsHoldTheFrameFieldsAndLeaveMissingOnesEmpty) {
    EXPECT_EQ(
        csv::FramesHeader(),
        "frame,time,type,pleth,bar,status,beat,spo2,pulse,pi,wave_gain,averaging,rr,version\n");
    // 1,234,567 microseconds become 1.234, cut to milliseconds and not rounded up. The four commas
    // at the end stand for the unset gain, averaging, RR interval and version.
    EXPECT_EQ(csv::FramesRow(ReadingsRow()), "7,1.234,1,512,5,4B,1,98,72,1.5,,,,\n");

    FrameRow settings;
    settings.time = milliseconds(40);
    settings.type = '2';
    settings.status = 0x03;
    settings.waveGain = 7;
    settings.averaging = 16;
    settings.rr = 750;
    settings.version = "1,\"";
    // The status keeps two hex digits (03), and a gain of 7 tenths is written 0.7. The version
    // holds a comma and a quote, so the cell is put in quotes and its own quote is doubled.
    EXPECT_EQ(csv::FramesRow(settings), "0,0.040,2,,,03,0,,,,0.7,16,750,\"1,\"\"\"\n");

    FrameRow odd;
    odd.type = 0xE9; // a Latin-1 character is written in UTF-8
    EXPECT_EQ(csv::FramesRow(odd), "0,0.000,\xC3\xA9,,,00,0,,,,,,,\n");
}

TEST(CsvFormat, TrendRowsLeaveSecondsWithoutReadingsEmpty) {
    EXPECT_EQ(csv::TrendHeader(), "time,spo2,pulse,pi,status\n");
    TrendSecond second;
    second.second = 12;
    second.spo2 = 97;
    second.pulse = 101;
    second.pi = 3;
    second.status = 0x43;
    EXPECT_EQ(csv::TrendRow(second), "12,97,101,0.3,43\n");
    // A second without frames still gets a row with its number, so the time column has no gaps.
    // Its status stays empty here, whereas a frame row writes 00.
    EXPECT_EQ(csv::TrendRow(TrendSecond{}), "0,,,,\n");
}

// Two reads of three bytes each, 52 ms apart. The cut test below relies on the last read having
// exactly three bytes.
std::vector<std::uint8_t> SampleCapture() {
    std::vector<std::uint8_t> bytes = capture::Header();
    capture::AppendRead(bytes, microseconds(0), std::vector<std::uint8_t>{0x02, '1', '0'});
    capture::AppendRead(bytes, microseconds(52'000), std::vector<std::uint8_t>(3, 0x03));
    return bytes;
}

// What one pass over a capture gave. When the header is refused, end keeps its initial End, so
// check header before trusting end.
struct ReadBack {
    bool header = false;
    std::string error;
    std::vector<capture::Read> reads;
    capture::Reader::Result end = capture::Reader::Result::End;
};

ReadBack ReadCapture(const std::vector<std::uint8_t>& bytes) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    capture::Reader reader(in);
    ReadBack back;
    back.header = reader.ReadHeader(back.error);
    if (!back.header) {
        return back;
    }
    capture::Read read;
    // The result is kept in back.end as it is tested, so after the loop it tells why reading
    // stopped: End, Truncated or Malformed. Reads taken before that stay in the list.
    while ((back.end = reader.Next(read, back.error)) == capture::Reader::Result::Read) {
        back.reads.push_back(read);
    }
    return back;
}

TEST(CaptureFormat, ReadsBackEveryReadWithItsTime) {
    const ReadBack back = ReadCapture(SampleCapture());
    ASSERT_TRUE(back.header) << back.error;
    EXPECT_EQ(back.end, capture::Reader::Result::End);
    ASSERT_EQ(back.reads.size(), 2u);
    EXPECT_EQ(back.reads[0].time, microseconds(0));
    EXPECT_EQ(back.reads[0].bytes, (std::vector<std::uint8_t>{0x02, '1', '0'}));
    EXPECT_EQ(back.reads[1].time, microseconds(52'000));
    EXPECT_EQ(back.reads[1].bytes, std::vector<std::uint8_t>(3, 0x03));
}

TEST(CaptureFormat, SplitsAReadLongerThanARecordHolds) {
    std::vector<std::uint8_t> bytes = capture::Header();
    // Three bytes more than a record holds give one full record and one of three bytes. Both carry
    // the time 5, so a reader must accept equal times and refuse only earlier ones.
    capture::AppendRead(bytes, microseconds(5),
                        std::vector<std::uint8_t>(capture::kMaxReadBytes + 3, 0x41));
    const ReadBack back = ReadCapture(bytes);
    ASSERT_EQ(back.reads.size(), 2u);
    EXPECT_EQ(back.reads[0].bytes.size(), capture::kMaxReadBytes);
    EXPECT_EQ(back.reads[1].bytes.size(), 3u);
    EXPECT_EQ(back.reads[1].time, microseconds(5));
}

TEST(CaptureFormat, RefusesWhatIsNotACaptureAndStopsAtACutOrBrokenRead) {
    const std::vector<std::uint8_t> good = SampleCapture();

    std::vector<std::uint8_t> text{'f', 'r', 'a', 'm', 'e', ',', 't', 'i', 'm', 'e', '\n', '0'};
    EXPECT_FALSE(ReadCapture(text).header);
    EXPECT_FALSE(ReadCapture({}).header);
    std::vector<std::uint8_t> future = good;
    // The version follows directly after the magic. Setting its first byte to 2 makes a capture
    // whose magic still matches, so the refusal must come from the version, and the error names
    // it.
    future[capture::kMagic.size()] = 2;
    const ReadBack other = ReadCapture(future);
    EXPECT_FALSE(other.header);
    EXPECT_NE(other.error.find("version 2"), std::string::npos) << other.error;

    // A recorder killed mid-write: the whole reads before the cut are kept.
    for (std::size_t cut = 1; cut < capture::kReadHeaderSize + 3; ++cut) {
        // The last record is its header plus three bytes, and the loop stops one short of that
        // size, so at least one byte of it remains. Cutting the whole record would leave a capture
        // that ends cleanly after one read.
        const std::vector<std::uint8_t> shorter(good.begin(),
                                                good.end() - static_cast<std::ptrdiff_t>(cut));
        const ReadBack back = ReadCapture(shorter);
        EXPECT_EQ(back.end, capture::Reader::Result::Truncated) << cut;
        EXPECT_EQ(back.reads.size(), 1u) << cut;
    }

    std::vector<std::uint8_t> backwards = capture::Header();
    capture::AppendRead(backwards, microseconds(10), std::vector<std::uint8_t>{1});
    // AppendRead writes the times as given, 10 and then 9; it is the reader that refuses the step
    // back, after handing out the first read.
    capture::AppendRead(backwards, microseconds(9), std::vector<std::uint8_t>{2});
    const ReadBack broken = ReadCapture(backwards);
    EXPECT_EQ(broken.end, capture::Reader::Result::Malformed);
    EXPECT_EQ(broken.reads.size(), 1u);
    EXPECT_FALSE(broken.error.empty());

    std::vector<std::uint8_t> empty = capture::Header();
    empty.resize(empty.size() + capture::kReadHeaderSize, 0); // a read of no bytes
    EXPECT_EQ(ReadCapture(empty).end, capture::Reader::Result::Malformed);

    // Times no recording reaches are refused as such, not read as going backwards or wrapped.
    for (const std::uint64_t micros : {~std::uint64_t{0}, std::uint64_t{1} << 62}) {
        // The record is put together by hand, since these values do not fit a plain microseconds
        // argument: all bits set would be -1 as a signed 64-bit number, and 2^62 microseconds
        // overflow 64 bits once turned into nanoseconds.
        std::vector<std::uint8_t> far = capture::Header();
        for (std::size_t index = 0; index < sizeof micros; ++index) {
            // The time is stored as eight bytes, lowest first.
            far.push_back(static_cast<std::uint8_t>(micros >> (8 * index)));
        }
        // A length of 1 in two bytes, lowest first, then the one byte itself. The record is
        // complete, so only its time can be the reason for refusing it.
        far.insert(far.end(), {1, 0, 'x'});
        const ReadBack back = ReadCapture(far);
        EXPECT_EQ(back.end, capture::Reader::Result::Malformed) << micros;
        EXPECT_NE(back.error.find("past any recording"), std::string::npos) << back.error;
    }
}

} // namespace
