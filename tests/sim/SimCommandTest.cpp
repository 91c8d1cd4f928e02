/*
 * Checks the simulator's handling of commands in two halves: bytes turned into Command values by
 * CommandParser, and Command values applied to a SimModule. In the first half the test text is
 * wrapped in STX and ETX and fed to the parser a byte at a time. In the second the module's output
 * is cut back into frames, so a command shows its effect only through what a receiver would see.
 */
#include "tools/sim/SimCommand.h"
#include "tools/sim/SimModule.h"

#include "FrameCutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace sim;

// The parser comes in by reference and keeps its state, so a frame left open by one call would go
// on in the next.
std::vector<Command> FeedAll(CommandParser& parser, const std::string& bytes) {
    std::vector<Command> commands;
    for (const char byte : bytes) {
        if (const auto command = parser.Feed(static_cast<std::uint8_t>(byte))) {
            commands.push_back(*command);
        }
    }
    return commands;
}

std::string Framed(const std::string& text) {
    return "\x02" + text + "\x03";
}

TEST(SimCommand, EachCommandFrameIsRecognised) {
    const std::vector<std::pair<std::string, Command>> table{
        {"2AVG0", Command::Average2},  {"2AVG1", Command::Average4},   {"2AVG2", Command::Average8},
        {"2AVG3", Command::Average16}, {"1MANU", Command::ManualGain}, {"0AUTO", Command::AutoGain},
        {"7CALL", Command::Call},      {"8NEXT", Command::Next},       {"9STOP", Command::Stop},
    };
    // One parser serves all rows, so each frame must also leave it ready for the next.
    CommandParser parser;
    for (const auto& [text, command] : table) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FeedAll(parser, Framed(text)), std::vector<Command>{command});
        EXPECT_EQ(CommandText(command), text);
    }
}

TEST(SimCommand, MalformedBytesAreIgnored) {
    const std::vector<std::pair<const char*, std::string>> table{
        {"too short", Framed("2AVG")},
        {"too long", Framed("2AVG22")},
        {"unknown text", Framed("2AVG4")},
        {"lower case", Framed("0auto")},
        {"no STX", "2AVG2\x03"},
        {"no ETX", "\x02"
                   "2AVG2"},
        {"empty", Framed("")},
    };
    for (const auto& [name, bytes] : table) {
        SCOPED_TRACE(name);
        // A new parser for each row, because the row without ETX leaves a frame open that would
        // spill into the next.
        CommandParser parser;
        EXPECT_TRUE(FeedAll(parser, bytes).empty());
    }
}

TEST(SimCommand, ParserRecoversForTheNextGoodFrame) {
    CommandParser parser;
    // noise, a frame cut by STX, a six-character frame and its stray ETX, then good frames
    const std::string bytes = std::string("\x41\x03\x00", 3) +
                              "\x02"
                              "2A" +
                              Framed("1MANU") + Framed("1MANUX") + "\x03" + Framed("0AUTO");
    // The STX of 1MANU drops the unfinished 2A, so that command is read whole. 1MANUX has one
    // character too many and gives nothing, nor does the ETX after it.
    EXPECT_EQ(FeedAll(parser, bytes),
              (std::vector<Command>{Command::ManualGain, Command::AutoGain}));
}

// What the module reports after each command, read back from the frames it sends.
TEST(SimCommand, CommandsChangeWhatTheModuleReports) {
    SimModule module(ModuleSetup{});
    FrameCutter cutter;
    // Tick appends to the bytes, so they hold the output of all 100 ticks, one second at the
    // default rate. Frames of types 1 and 2 come once a second, and the indexes used on the result
    // rely on one being there.
    auto lastOfType = [&](char type) {
        std::string found;
        std::vector<std::uint8_t> bytes;
        for (int tick = 0; tick < 100; ++tick) {
            module.Tick(bytes);
        }
        for (const std::uint8_t byte : bytes) {
            if (const auto body = cutter.Feed(byte); body && (*body)[0] == type) {
                found = *body;
            }
        }
        return found;
    };
    // Character 11 of a type 2 frame is the averaging code. It starts as 1, the digit that 2AVG1
    // would set.
    EXPECT_EQ(lastOfType('2')[11], '1');
    EXPECT_EQ(lastOfType('1')[17] & option::kManualGain, 0);

    for (const auto& [command, code] :
         {std::pair{Command::Average2, '0'}, {Command::Average16, '3'}, {Command::Average8, '2'}}) {
        module.Apply(command);
        EXPECT_EQ(lastOfType('2')[11], code);
    }
    module.Apply(Command::ManualGain);
    EXPECT_EQ(lastOfType('1')[17] & option::kManualGain, option::kManualGain);
    module.Apply(Command::Stop);
    // Stop must leave the manual gain on; it takes AutoGain to clear it.
    EXPECT_EQ(lastOfType('1')[17] & option::kManualGain, option::kManualGain);
    module.Apply(Command::AutoGain);
    EXPECT_EQ(lastOfType('1')[17] & option::kManualGain, 0);
}
} // namespace
