// A numeric field holding a character other than '0'..'9' carries no value: the window shows
// its no-reading form and frames.csv leaves the field empty, field by field.
#include "monitor/FrameReceiverCore.h"
#include "monitor/RefreshCore.h"
#include "record/CsvFormat.h"
#include "record/FrameDescription.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string_view>

namespace {

std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> fields;
    std::istringstream cells(row.substr(0, row.size() - 1));
    for (std::string cell; std::getline(cells, cell, ',');) {
        fields.push_back(cell);
    }
    fields.resize(14);
    return fields;
}

TEST(NonDigitFields, WindowShowsNoReadingAndTheRecordingLeavesTheFieldEmpty) {
    struct Case {
        const char* field;
        std::string_view body;       // status 'C': sensor and finger in place
        QString MonitorState::*text; // what the window shows, or none for the trace and bar
        const char* shown;
        std::size_t column; // of frames.csv
    };
    const Case cases[] = {
        {"wave", "1 512 5C072098015B", nullptr, "", 3},
        {"bar", "105120/C072098015B", nullptr, "", 4},
        {"SpO2", "1051205C0729 8015B", &MonitorState::m_strSpo2, "---", 7},
        {"pulse", "1051205C 99098015B", &MonitorState::m_strPulseRate, "---", 8},
        {"PI", "1051205C072098 15B", &MonitorState::m_strPi, "--.--", 9},
        {"wave gain", "2030010C1:52075013", &MonitorState::m_strWaveGain, "", 10},
        {"averaging", "2030010C015A075013", &MonitorState::m_strAverage, "", 11},
        {"RR interval",
         "2030010C01520\xff"
         "5013",
         &MonitorState::m_strRrInterval, "----", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto state = std::make_unique<MonitorState>();
        // The recording describes the very frame the window applied.
        struct : FrameReceiver::FrameOutput {
            void PlotSample(std::optional<std::uint32_t>) override {}
            void SetBarLevel(std::uint8_t) override {}
            void FrameDecoded(const protocol::DecodedFrame& decoded) override { frame = decoded; }
            protocol::DecodedFrame frame;
        } output;
        const auto decode = [&](std::string_view body) {
            std::copy(body.begin(), body.end(), state->m_abFrame.begin());
            FrameReceiver::DecodeFrame(*state, output);
            EXPECT_TRUE(RefreshTick(*state, true));
            return Fields(csv::FramesRow(DescribeFrame(output.frame)));
        };
        // With digits in the field, the field has its value.
        std::string digits(c.body);
        for (const std::size_t position : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}) {
            if (digits[position] < '0' || digits[position] > '9') {
                digits[position] = '0';
            }
        }
        EXPECT_NE(decode(digits)[c.column], "");

        const auto fields = decode(c.body);
        if (c.text != nullptr) {
            EXPECT_EQ((*state).*c.text, c.shown);
        }
        EXPECT_EQ(fields[c.column], "");
        EXPECT_EQ(fields[5], "43") << "the frame itself is accepted";
    }
}

} // namespace
