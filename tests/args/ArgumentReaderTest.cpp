/*
 * Checks how a command line is split into flags and options with values, and which numbers are
 * accepted. The helper Read runs ReadArguments over one fixed table of flags and options and
 * gathers the outcome in a Reading, so the tests compare plain fields. One test covers accepted
 * lines, one the refusal texts, and the last calls ParseNumber directly, at and beyond its bounds.
 */
#include "args/ArgumentReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A command line of two flags, a number, a text that may not be empty and a repeatable option,
// read into plain values.
struct Reading {
    bool ok = false;
    std::string reason;
    bool quiet = false;
    bool verbose = false;
    unsigned rate = 0;
    std::string out;
    std::vector<std::string> names;
};

Reading Read(std::vector<std::string_view> arguments) {
    Reading reading;
    const std::vector<args::Option> options{
        {"--rate",
         [&](std::string_view value) {
             const auto rate = args::ParseNumber<unsigned>(value, 10, 192);
             // A refused rate is stored as 0, which lies outside 10 to 192 and so cannot be taken
             // for an accepted one.
             reading.rate = rate.value_or(0);
             return rate.has_value();
         }},
        {"--out",
         [&](std::string_view value) {
             reading.out = value;
             return !value.empty();
         }},
        {"--name",
         [&](std::string_view value) {
             reading.names.emplace_back(value);
             return true;
         },
         true},
    };
    reading.ok = args::ReadArguments(
        arguments,
        {{"--quiet", &reading.quiet}, {"-q", &reading.quiet}, {"--verbose", &reading.verbose}},
        options, reading.reason);
    return reading;
}

TEST(ArgumentReader, ReadsFlagsAndOptionsWithTheirValueInEitherForm) {
    // Only the first = ends the name, so --out gets a=b, and --y stays a value despite its dashes.
    // Both -q and --quiet set the same bool, and giving both is not refused as a repeat.
    const Reading reading =
        Read({"-q", "--rate", "100", "--out=a=b", "--name", "x", "--name=--y", "--quiet"});
    ASSERT_TRUE(reading.ok) << reading.reason;
    EXPECT_TRUE(reading.quiet);
    EXPECT_FALSE(reading.verbose);
    EXPECT_EQ(reading.rate, 100u);
    EXPECT_EQ(reading.out, "a=b");
    EXPECT_EQ(reading.names, (std::vector<std::string>{"x", "--y"}));
    EXPECT_TRUE(Read({}).ok);
}

// Two of the lines hold two faults, and the reason must name the earlier: rate 7 is below 10 and
// is reported before --bogus.
TEST(ArgumentReader, TheFirstBadArgumentIsRefusedWithItsReason) {
    const struct {
        std::vector<std::string_view> arguments;
        const char* reason;
    } cases[] = {
        {{"--bogus"}, "unknown argument: --bogus"},
        {{"--bogus=1"}, "unknown argument: --bogus=1"},
        {{"file", "--bogus"}, "unknown argument: file"},
        {{"--rate"}, "missing value for --rate"},
        {{"--out", ""}, "missing value for --out"},
        {{"--out="}, "missing value for --out"},
        {{"--rate", "9"}, "bad value for --rate: 9"},
        {{"--rate=100x"}, "bad value for --rate: 100x"},
        {{"--rate", "100", "--rate", "100"}, "--rate given twice"},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"--rate", "7", "--bogus"}, "bad value for --rate: 7"},
    };
    for (const auto& c : cases) {
        const Reading reading = Read(c.arguments);
        EXPECT_FALSE(reading.ok) << c.reason;
        EXPECT_EQ(reading.reason, c.reason);
    }
}

TEST(ParseNumber, TakesTheWholeTextWithinItsBoundsOnly) {
    EXPECT_EQ(args::ParseNumber<unsigned>("0", 0, 300), 0u);
    EXPECT_EQ(args::ParseNumber<unsigned>("300", 0, 300), 300u);
    // The largest 64-bit value must come through exactly, which a detour through double would not
    // allow.
    EXPECT_EQ(args::ParseNumber<std::uint64_t>("18446744073709551615", 1, UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(args::ParseNumber<double>("0.01", 0.01, 1000.0), 0.01);
    for (const char* text : {"", "301", "-1", "1.5", " 1", "1 ", "0x10", "1e3", "+1"}) {
        EXPECT_FALSE(args::ParseNumber<unsigned>(text, 0, 300)) << text;
    }
    // nan compares false with both bounds, so a plain test for below or above would let it
    // through.
    for (const char* text : {"0", "1000.5", "nan", "inf", "1,5"}) {
        EXPECT_FALSE(args::ParseNumber<double>(text, 0.01, 1000.0)) << text;
    }
}

} // namespace
