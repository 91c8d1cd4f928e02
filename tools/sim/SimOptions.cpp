/*
 * Turns the command line into SimOptions and holds the help text. ParseSimOptions hands
 * ReadArguments a table of flags and a table of handlers, which check a value and store it in one
 * local SimOptions. The checks that involve several options run only after ReadArguments has
 * succeeded, so the order on the command line does not matter to them. A failure at either stage
 * returns nothing and drops the half-filled options.
 */
#include "tools/sim/SimOptions.h"

#include "args/ArgumentReader.h"

namespace sim {

const char* const kSimUsageLine = "usage: orteva-dazi-sim [options]";

// The ranges and defaults are typed in by hand, so they must change together with the limits
// below, kMaxFrameRate and the defaults in ModuleSetup.
const char* const kSimUsage =
    "Simulates the sensor module on a new pseudo-terminal (or on --device) and prints the path\n"
    "the monitor should open, e.g. orteva-dazi --device COM1=<path>.\n"
    "  --device PATH      use this serial device instead of a pseudo-terminal\n"
    "  --link PATH        also make a symbolic link PATH to the port\n"
    "  --rate N           frames a second, 10..192 (default 100)\n"
    "  --flood            send frames as fast as the port takes them\n"
    "  --frames N         stop after N frames\n"
    "  --start-on-command stay silent until the first command arrives\n"
    "  --spo2 N           reported SpO2, 0..100 (default 98)\n"
    "  --pulse N          reported pulse rate, 0..300 (default 72)\n"
    "  --scenario NAME    normal, searching, sensor-off, finger-off, motion, no-pulse,\n"
    "                     silence, garbage, tour (each state in turn), desat (SpO2 falls\n"
    "                     to 84 and back), brady (pulse below 50), tachy (pulse above 120)\n"
    "  --script STEPS     timed script, e.g. normal:5,motion:3,silence:2 (repeats)\n"
    "  --replay FILE      play a capture back at its recorded pace instead of simulating\n"
    "  --speed N          replay N times as fast, or run the desat, brady and tachy\n"
    "                     courses N times as fast, 0.01..1000 (default 1)\n"
    "  --loop             replay the capture again and again\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

namespace {
// OpenTimer puts the whole frame period into the nanosecond field, which must stay below
// 1,000,000,000. A rate of 10 gives 100,000,000; a rate of 1 would reach the limit and
// timerfd_settime would refuse it.
constexpr unsigned kMinFrameRate = 10;
constexpr double kMinSpeed = 0.01;
constexpr double kMaxSpeed = 1000.0;
} // namespace

std::optional<SimOptions> ParseSimOptions(std::span<const std::string_view> arguments,
                                          std::string& error) {
    using args::ParseNumber;
    SimOptions options;
    // The handlers hold references to the local options, so the table must not outlive this call.
    // Each returns whether it accepted the value.
    const std::vector<args::Option> valued{
        {"--device",
         [&](std::string_view value) {
             options.device = value;
             return true;
         }},
        {"--link",
         [&](std::string_view value) {
             options.link = value;
             return true;
         }},
        {"--rate",
         [&](std::string_view value) {
             // At ten bits a byte, 38400 baud carries 3840 bytes a second, or 192 frames of 20
             // bytes.
             const auto rate = ParseNumber<unsigned>(value, kMinFrameRate, kMaxFrameRate);
             options.module.frameRate = rate.value_or(0);
             return rate.has_value();
         }},
        {"--replay",
         [&](std::string_view value) {
             // An empty path is refused because an empty replay means "simulate" in the checks
             // below and in main.
             options.replay = value;
             return !value.empty();
         }},
        {"--speed",
         [&](std::string_view value) {
             const auto speed = ParseNumber<double>(value, kMinSpeed, kMaxSpeed);
             options.speed = speed.value_or(1.0);
             return speed.has_value();
         }},
        {"--frames",
         [&](std::string_view value) {
             options.frames = ParseNumber<std::uint64_t>(value, 1, UINT64_MAX);
             return options.frames.has_value();
         }},
        {"--spo2",
         [&](std::string_view value) {
             const auto spo2 = ParseNumber<unsigned>(value, 0, 100);
             options.module.spo2 = spo2.value_or(0);
             return spo2.has_value();
         }},
        {"--pulse",
         [&](std::string_view value) {
             const auto pulse = ParseNumber<unsigned>(value, 0, 300);
             options.module.pulseRate = pulse.value_or(0);
             return pulse.has_value();
         }},
        {"--scenario",
         [&](std::string_view value) {
             // --scenario and --script fill the same field, so they do not combine: the one
             // handled later replaces the other.
             const auto script = ScenarioScript(value);
             if (script) {
                 options.module.script = *script;
             }
             return script.has_value();
         }},
        {"--script",
         [&](std::string_view value) {
             const auto script = ParseScript(value);
             if (script) {
                 options.module.script = *script;
             }
             return script.has_value();
         }},
    };
    if (!args::ReadArguments(arguments,
                             {{"--help", &options.help},
                              {"-h", &options.help},
                              {"--version", &options.version},
                              {"--loop", &options.loop},
                              {"--flood", &options.flood},
                              {"--start-on-command", &options.startOnCommand}},
                             valued, error)) {
        return std::nullopt;
    }
    if (options.replay.empty() && options.loop) {
        error = "--loop needs --replay";
        return std::nullopt;
    }
    // --speed has two uses. With a replay it sets the pace of the capture and the courses stay at
    // 1.0; without one, --speed 4 gives a courseSpeed of 4.
    options.module.courseSpeed = options.replay.empty() ? options.speed : 1.0;
    // Flooding leaves the timer out of the poll set, and a replay needs that timer to play its
    // next read. A replay ends with its capture, so a frame count would have no effect.
    if (!options.replay.empty() && (options.flood || options.frames)) {
        error = "--flood and --frames do not go with --replay";
        return std::nullopt;
    }
    return options;
}

} // namespace sim
