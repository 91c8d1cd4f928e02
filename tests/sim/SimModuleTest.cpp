/*
 * Checks the stream of a SimModule without any real time passing: one call of Tick stands for one
 * frame interval, so minutes of signal run at once. RunFor sets a module up for a scenario, ticks
 * it and cuts its bytes back into frames, and the tests then look at the fields by their position.
 * They cover the frame intervals, the beats, the status bits, silence, garbage, the script syntax
 * and the slow courses of the readings.
 */
#include "tools/sim/SimModule.h"

#include "FrameCutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {
using namespace sim;

constexpr unsigned kRate = 100;

// Holds the frames that the cutter recognised, next to the count of all bytes sent and the number
// of ticks for which the module said it made a frame. The garbage test compares the three.
struct Recording {
    std::vector<std::string> frames;
    std::size_t bytes = 0;
    unsigned produced = 0;
};

Recording RunFor(double seconds, const std::string& scenario, unsigned pulse = 72,
                 double courseSpeed = 1.0) {
    ModuleSetup setup;
    setup.frameRate = kRate;
    setup.pulseRate = pulse;
    setup.courseSpeed = courseSpeed;
    // The result is used unchecked, so the name has to be a known scenario.
    setup.script = *ScenarioScript(scenario);
    SimModule module(setup);
    // Lives across the ticks, so a frame whose bytes are spread over two of them is still put
    // together.
    FrameCutter cutter;
    Recording run;
    std::vector<std::uint8_t> bytes;
    for (unsigned tick = 0; tick < seconds * kRate; ++tick) {
        // Tick appends, so without this the earlier bytes would be counted and cut again.
        bytes.clear();
        run.produced += module.Tick(bytes) ? 1 : 0;
        run.bytes += bytes.size();
        for (const std::uint8_t byte : bytes) {
            if (auto body = cutter.Feed(byte)) {
                run.frames.push_back(std::move(*body));
            }
        }
    }
    return run;
}

std::uint8_t Status(const std::string& body) {
    // The status follows the type, four wave digits and two bar digits, at 0, 1 to 4 and 5 to 6.
    // The cast matters where char is signed.
    return static_cast<std::uint8_t>(body[7]);
}

TEST(SimModule, NormalStreamHasEveryFrameTypeAtItsInterval) {
    const Recording run = RunFor(10, "normal");
    ASSERT_EQ(run.frames.size(), 10 * kRate);
    std::map<char, int> types;
    for (const std::string& body : run.frames) {
        ++types[body[0]];
    }
    // One a second, so 10 of the 1000 frames.
    EXPECT_EQ(types['1'], 10);
    EXPECT_EQ(types['2'], 10);
    EXPECT_GE(types['3'], 1);
    EXPECT_GE(types['4'], 1);
    EXPECT_GE(types['5'], 1);

    for (const std::string& body : run.frames) {
        if (body[0] == '1') {
            EXPECT_EQ(body.substr(8, 9), "072098052");
            EXPECT_EQ(static_cast<std::uint8_t>(body[17]), option::kReserved | option::kFlagOk);
        } else if (body[0] == '2') {
            EXPECT_EQ(body.substr(8, 10), "0151083314"); // gain 1.5, 4 samples, RR 833 ms, 1.4
        }
    }
}

// Beats come at the pulse rate, each on a peak of the wave, with the bar at its top.
TEST(SimModule, BeatsMarkTheSystolicPeaksAtThePulseRate) {
    for (const unsigned pulse : {45u, 72u, 150u}) {
        SCOPED_TRACE(pulse);
        const Recording run = RunFor(20, "normal", pulse);
        unsigned beats = 0;
        unsigned highest = 0;
        // Leaves out the first and the last frame, as a beat is compared with both neighbours.
        for (std::size_t i = 1; i + 1 < run.frames.size(); ++i) {
            const unsigned wave = Digits(run.frames[i], 1, 4);
            highest = std::max(highest, wave);
            if (Status(run.frames[i]) & status::kBeat) {
                ++beats;
                // A beat may lie up to 50 below its neighbour, as a frame need not fall exactly on
                // the peak. The slack is added on the left because subtracting it from an unsigned
                // number could wrap.
                EXPECT_GE(wave + 50, Digits(run.frames[i - 1], 1, 4));
                EXPECT_GE(wave + 50, Digits(run.frames[i + 1], 1, 4));
                EXPECT_GE(Digits(run.frames[i], 5, 2), 9u);
            }
        }
        // 20 s give 15 beats at 45, 24 at 72 and 50 at 150. One more or less is allowed for beats
        // at the ends.
        EXPECT_NEAR(beats, pulse * 20 / 60, 1);
        EXPECT_GE(highest, 4000u);
        EXPECT_LE(highest, 5000u);
    }
}

TEST(SimModule, EachConditionSetsItsStatusBits) {
    constexpr std::uint8_t kOn =
        status::kSensorPresent | status::kFingerPresent | status::kReserved;
    // With the sensor off the finger bit has to go as well, while the reserved bit stays in all
    // conditions.
    const std::vector<std::pair<std::string, std::uint8_t>> table{
        {"normal", kOn},
        {"searching", kOn | status::kSearching},
        {"sensor-off", status::kReserved},
        {"finger-off", status::kSensorPresent | status::kReserved},
        {"motion", kOn | status::kMotion},
        {"no-pulse", kOn | status::kNoPulse},
    };
    for (const auto& [scenario, expected] : table) {
        SCOPED_TRACE(scenario);
        const Recording run = RunFor(3, scenario);
        ASSERT_FALSE(run.frames.empty());
        bool beat = false;
        for (const std::string& body : run.frames) {
            // The beat bit comes and goes from frame to frame, so it is masked out here and
            // checked over the whole run below.
            EXPECT_EQ(Status(body) & ~status::kBeat, expected);
            beat = beat || (Status(body) & status::kBeat);
        }
        // Three seconds at 72 a minute are long enough for several beats. Motion keeps them; the
        // other conditions must show none at all.
        EXPECT_EQ(beat, scenario == "normal" || scenario == "motion");
    }
}

TEST(SimModule, SilenceStopsTheStreamAndResumes) {
    ModuleSetup setup;
    setup.script = *ParseScript("normal:1,silence:2,normal:1");
    SimModule module(setup);
    std::vector<unsigned> bytesPerSecond;
    for (int second = 0; second < 4; ++second) {
        std::vector<std::uint8_t> bytes;
        for (unsigned tick = 0; tick < setup.frameRate; ++tick) {
            module.Tick(bytes);
        }
        bytesPerSecond.push_back(static_cast<unsigned>(bytes.size()));
    }
    // 100 frames of 20 bytes make 2000 in a second. The silent seconds hold no byte, not even part
    // of a frame.
    EXPECT_EQ(bytesPerSecond, (std::vector<unsigned>{2000, 0, 0, 2000}));
}

// Garbage comes on top of the good frames: every good frame still gets through, split or not,
// and nothing broken decodes as a frame.
TEST(SimModule, GarbageMixesBrokenBytesWithGoodFrames) {
    const Recording run = RunFor(20, "garbage");
    EXPECT_GT(run.bytes, run.produced * kFrameSize);
    // Equality rules out both errors: fewer frames would mean a good one was lost, more would mean
    // that garbage was taken for one.
    EXPECT_EQ(run.frames.size(), run.produced);
    for (const std::string& body : run.frames) {
        EXPECT_TRUE(body[0] >= '0' && body[0] <= '5') << body;
    }
}

TEST(SimModule, ScriptsAndScenarioNames) {
    // Refused are a step without a duration, a duration of zero, an unknown condition and a comma
    // with nothing after it.
    EXPECT_FALSE(ParseScript("normal"));
    EXPECT_FALSE(ParseScript("normal:0"));
    EXPECT_FALSE(ParseScript("dancing:2"));
    EXPECT_FALSE(ParseScript("normal:2,"));
    EXPECT_FALSE(ScenarioScript("dancing"));

    const Script script = *ParseScript("normal:1.5,motion:2");
    EXPECT_EQ(ConditionAt(script, 1.4), Condition::Normal);
    // A step's end belongs to the next step, so 1.5 is already motion. The script lasts 3.5 s in
    // all, so 3.6 is 0.1 s into its second round.
    EXPECT_EQ(ConditionAt(script, 1.5), Condition::Motion);
    EXPECT_EQ(ConditionAt(script, 3.6), Condition::Normal); // repeats

    const Script tour = *ScenarioScript("tour");
    for (const char* name : {"normal", "searching", "sensor-off", "finger-off", "motion",
                             "no-pulse", "silence", "garbage"}) {
        const Condition condition = *ConditionFromName(name);
        EXPECT_TRUE(std::any_of(tour.begin(), tour.end(), [&](const ScriptStep& step) {
            return step.condition == condition;
        })) << name;
    }
}
} // namespace

namespace {
struct Reading {
    double seconds;
    unsigned pulse;
    unsigned spo2;
};

std::vector<Reading> ReadingsOf(const Recording& run) {
    std::vector<Reading> readings;
    for (const std::string& body : run.frames) {
        if (body[0] == '1') {
            // The index serves as the time, which holds because a type 1 frame comes once a
            // second. Pulse is at 8 to 10 and SpO2 at 11 to 13.
            readings.push_back(
                {static_cast<double>(readings.size()), Digits(body, 8, 3), Digits(body, 11, 3)});
        }
    }
    return readings;
}

// The desat scenario falls from 97 to 84 and back within about a minute, again and again, the
// pulse rising as SpO2 falls; brady and tachy cross the pulse limits and come back.
TEST(SimModule, CoursesOfTheReadings) {
    // The limits are the exact lowest and highest readings of three minutes, so a course that
    // stops short of its turning point fails as well as one that overshoots.
    const struct {
        const char* scenario;
        unsigned spo2Low, spo2High, pulseLow, pulseHigh;
    } table[] = {
        {"desat", 84, 97, 72, 92},
        {"brady", 98, 98, 42, 72},
        {"tachy", 98, 98, 72, 135},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.scenario);
        const std::vector<Reading> readings = ReadingsOf(RunFor(180, c.scenario));
        ASSERT_EQ(readings.size(), 180u);
        const auto [spo2Low, spo2High] =
            std::minmax_element(readings.begin(), readings.end(),
                                [](const Reading& a, const Reading& b) { return a.spo2 < b.spo2; });
        const auto [pulseLow, pulseHigh] = std::minmax_element(
            readings.begin(), readings.end(),
            [](const Reading& a, const Reading& b) { return a.pulse < b.pulse; });
        EXPECT_EQ(spo2Low->spo2, c.spo2Low);
        EXPECT_EQ(spo2High->spo2, c.spo2High);
        EXPECT_EQ(pulseLow->pulse, c.pulseLow);
        EXPECT_EQ(pulseHigh->pulse, c.pulseHigh);
    }

    // Two desaturations in three minutes, each under 90 % for a stretch, the pulse rising by
    // 20 as SpO2 falls by 13.
    const std::vector<Reading> desat = ReadingsOf(RunFor(180, "desat"));
    int falls = 0;
    double fallStart = 0.0;
    for (std::size_t i = 1; i < desat.size(); ++i) {
        // A fall is counted on the step from 90 or more to below it, and its length is measured up
        // to the first reading back at 90.
        if (desat[i].spo2 < 90 && desat[i - 1].spo2 >= 90) {
            ++falls;
            fallStart = desat[i].seconds;
        }
        if (desat[i].spo2 >= 90 && desat[i - 1].spo2 < 90) {
            EXPECT_GT(desat[i].seconds - fallStart, 15.0);
            EXPECT_LT(desat[i].seconds - fallStart, 40.0);
        }
        // At 97 this gives 72, at 84 it gives 72 + 13 * 20 / 13 = 92, and at 90 about 82.8. The
        // slack of 1 covers the rounding to whole numbers. Starting from 97.0 keeps the
        // subtraction out of unsigned arithmetic.
        EXPECT_NEAR(desat[i].pulse, 72 + (97.0 - desat[i].spo2) * 20 / 13, 1.0);
    }
    EXPECT_EQ(falls, 2);

    // At twice the course speed the same readings come in half the time.
    const std::vector<Reading> fast = ReadingsOf(RunFor(90, "desat", 72, 2.0));
    ASSERT_EQ(fast.size(), 90u);
    for (std::size_t i = 0; i < fast.size(); ++i) {
        // Reading 45 of the fast run matches reading 90 of the slow one. The last index used there
        // is 2 * 89 = 178, within its 180 readings.
        EXPECT_EQ(fast[i].spo2, desat[2 * i].spo2) << i;
        EXPECT_EQ(fast[i].pulse, desat[2 * i].pulse) << i;
    }
}
} // namespace
