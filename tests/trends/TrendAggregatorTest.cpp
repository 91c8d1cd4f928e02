#include "trends/TrendAggregator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {
using std::chrono::milliseconds;

protocol::DecodedFrame Decoded(std::string_view body) {
    std::array<std::uint8_t, protocol::kFrameDataLength> bytes{};
    std::copy_n(body.begin(), bytes.size(), bytes.begin());
    return protocol::DecodeFrameBody(bytes);
}

TEST(TrendAggregator, KeepsTheLastValidReadingOfEachSecondAndEverySecond) {
    TrendAggregator trend;
    // SpO2 98, pulse 72, PI 1.5, sensor and finger in place.
    EXPECT_TRUE(trend.Add(milliseconds(100), Decoded("1051205K072098015B")).empty());
    // Later in the same second, the finger gone: keeps the readings, gives its status.
    EXPECT_TRUE(trend.Add(milliseconds(900), Decoded("1051205A072098015B")).empty());

    const auto done = trend.Add(milliseconds(2500), Decoded("1051205K072095015B"));
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].second, 0u);
    EXPECT_EQ(done[0].spo2, 98);
    EXPECT_EQ(done[0].pulse, 72);
    EXPECT_EQ(done[0].pi, 15);
    EXPECT_EQ(done[0].status, 0x41);
    EXPECT_EQ(done[1].second, 1u); // no frame: no reading, no status
    EXPECT_FALSE(done[1].spo2 || done[1].pulse || done[1].pi || done[1].status);

    const auto rest = trend.Finish(milliseconds(3100));
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].second, 2u);
    EXPECT_EQ(rest[0].spo2, 95);
    EXPECT_EQ(rest[1].second, 3u);
    EXPECT_FALSE(rest[1].spo2);
    EXPECT_TRUE(trend.Finish(milliseconds(3100)).empty());
}

TEST(TrendAggregator, KeepsNoReadingWhileTheSensorIsOffOrAFieldHoldsNoNumber) {
    TrendAggregator trend;
    trend.Add(milliseconds(100), Decoded("1051205@072098015B")); // sensor off
    trend.Add(milliseconds(200), Decoded("1051205K072 98 15B")); // SpO2 and PI without a number
    const auto done = trend.Finish(milliseconds(300));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].spo2 || done[0].pi);
    EXPECT_EQ(done[0].pulse, 72);
    EXPECT_EQ(done[0].status, 0x4B);
}

} // namespace
