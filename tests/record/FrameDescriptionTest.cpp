// What frames.csv holds for a frame, decoded by the receiver core as the window decodes it.
#include "record/FrameDescription.h"
#include "RecordTestSupport.h"
#include "record/CsvFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace {

// The CSV row of one 18-byte body, frame index and time 0.
std::string RowOf(std::string_view body) {
    return csv::FramesRow(DescribeFrame(Decoded(body)));
}

TEST(FrameDescription, RowsHoldWhatTheWindowShows) {
    struct Case {
        std::string_view body;
        std::string_view row;
    };
    const Case cases[] = {
        // Readings: the beat bit, PI in tenths.
        {"1051205K072098015B", "0,0.000,1,512,5,4B,1,98,72,1.5,,,,"},
        // Settings: gain in tenths, averaging as its depth, version text.
        {"2030010G0152075013", "0,0.000,2,300,10,43,0,,,,1.5,8,750,1.3"},
        // Finger open: no readings, no gain or RR interval; averaging and version stay.
        {"1051205A072098015B", "0,0.000,1,512,5,41,0,,,,,,,"},
        {"2030010A0152075013", "0,0.000,2,300,10,41,0,,,,,8,,1.3"},
        // Sensor open.
        {"1051205@072098015B", "0,0.000,1,512,5,40,0,,,,,,,"},
        // The gain keeps its low 8 bits as the window does; '3'..'9' mean 16.
        {"2030010C3009075013", "0,0.000,2,300,10,43,0,,,,4.4,16,750,1.3"},
        // Types without fields of their own.
        {"0040003C0000000000", "0,0.000,0,400,3,43,0,,,,,,,"},
        {"5040003K0000000000", "0,0.000,5,400,3,4B,1,,,,,,,"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowOf(c.body), std::string(c.row) + "\n") << c.body;
    }
}

} // namespace
