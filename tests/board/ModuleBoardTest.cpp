// The modules and events the board keeps from what it reads, and the sweeping trace.
#include "board/ModuleBoard.h"

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using board::Presence;

// All times in these tests are offsets from this fixed moment. A message's own time and the time
// it arrives are both passed in, so the results don't depend on the real clock or the speed of the
// run.
const board::WallTime kStart{std::chrono::milliseconds(1'797'000'000'000)};
// Both keys share their first part and differ only in the second, so kA sorts before kB.
const board::ModuleKey kA{"line-1", "COM1"};
const board::ModuleKey kB{"line-1", "COM2"};

// Unless retained is set, the message counts as live rather than as a copy the broker had kept.
board::BoardMessage Status(const board::ModuleKey& key, board::ModuleState state,
                           board::WallTime since, bool retained = false) {
    return {key, board::StatusMessage{state, since, "orteva-dazi-rec", "/dev/x"}, retained};
}

board::BoardMessage Numerics(const board::ModuleKey& key, board::WallTime time, double spo2,
                             bool retained = false) {
    return {key, board::NumericsMessage{time, spo2, 72.0, 1.5, 3, false}, retained};
}

board::BoardMessage Event(const board::ModuleKey& key, board::WallTime time, const char* kind,
                          const char* text = "") {
    return {key, board::EventMessage{time, 1.0, kind, std::nullopt, text}, false};
}

TEST(ModuleBoardTest, ModulesAreOrderedAndGoFromLiveToNoDataToOffline) {
    board::ModuleBoard modules;
    // kB goes in first, so finding kA at the front shows that modules are ordered by key, not by
    // arrival.
    modules.Apply(Status(kB, board::ModuleState::Online, kStart), kStart);
    modules.Apply(Status(kA, board::ModuleState::Online, kStart), kStart);
    ASSERT_EQ(modules.Modules().size(), 2u);
    EXPECT_EQ(modules.Modules().begin()->first, kA);

    // The reference is read again after later Apply calls, so a module's entry must stay in place
    // and be updated there.
    const board::Module& a = modules.Apply(Numerics(kA, kStart + 1s, 97), kStart + 1s);
    EXPECT_EQ(a.numerics->spo2, 97.0);
    // The last numerics are 2.9 s old here and still count as live. At exactly 3 s, one line on,
    // they no longer do, and since gives the time of those numerics, not the moment the silence
    // was noticed.
    EXPECT_EQ(modules.PresenceOf(a, kStart + 3900ms).presence, Presence::Live);
    const auto quiet = modules.PresenceOf(a, kStart + 4s);
    EXPECT_EQ(quiet.presence, Presence::NoData);
    EXPECT_EQ(quiet.since, kStart + 1s);
    // A module that never sent numerics has a moment for its first ones.
    const board::Module& b = *modules.Find(kB);
    // Without numerics the same three seconds run from the Online status at kStart: live at 2 s,
    // no data at 3 s.
    EXPECT_EQ(modules.PresenceOf(b, kStart + 2s).presence, Presence::Live);
    EXPECT_EQ(modules.PresenceOf(b, kStart + 3s).presence, Presence::NoData);

    // By now the numerics are 4 s old, which alone would read as NoData, so the reported state has
    // to take precedence.
    modules.Apply(Status(kA, board::ModuleState::LinkLost, kStart + 5s), kStart + 5s);
    EXPECT_EQ(modules.PresenceOf(a, kStart + 5s).presence, Presence::LinkLost);
    modules.Apply(Status(kA, board::ModuleState::Offline, kStart + 6s), kStart + 6s);
    const auto gone = modules.PresenceOf(a, kStart + 7s);
    EXPECT_EQ(gone.presence, Presence::Offline);
    EXPECT_EQ(gone.since, kStart + 6s);
    EXPECT_EQ(a.numerics->spo2, 97.0); // the last values stay
    // Numerics after it: back, whatever the broker kept.
    modules.Apply(Numerics(kA, kStart + 8s, 96), kStart + 8s);
    // No new Online status came. Numerics from 8 s outweigh the Offline status from 6 s.
    EXPECT_EQ(modules.PresenceOf(a, kStart + 8s).presence, Presence::Live);
}

TEST(ModuleBoardTest, RetainedNumericsShowButAreNotLive) {
    board::ModuleBoard modules;
    const board::WallTime now = kStart + 1h;
    modules.Apply(Status(kA, board::ModuleState::Online, kStart, true), now);
    const board::Module& a = modules.Apply(Numerics(kA, kStart + 10s, 95, true), now);
    EXPECT_EQ(a.numerics->spo2, 95.0);
    // The values are stored, but a retained copy doesn't count as a reception.
    EXPECT_FALSE(a.numericsReceived);
    const auto presence = modules.PresenceOf(a, now + 3s);
    EXPECT_EQ(presence.presence, Presence::NoData);
    // The time shown is when the values were measured, almost an hour earlier, not when the copy
    // arrived.
    EXPECT_EQ(presence.since, kStart + 10s);
    // The broker hands the retained copy again after a reconnection: nothing goes back.
    modules.Apply(Numerics(kA, now, 96), now);
    modules.Apply(Numerics(kA, kStart + 10s, 95, true), now + 1s);
    EXPECT_EQ(a.numerics->spo2, 96.0);
    EXPECT_EQ(a.history.back().time, now);
}

TEST(ModuleBoardTest, AnAlarmStandsUntilItClearsOrTheModuleGoes) {
    board::ModuleBoard modules;
    const board::Module& a = modules.Apply(Status(kA, board::ModuleState::Online, kStart), kStart);
    modules.Apply(Event(kA, kStart + 1s, "raise:spo2-low", "SpO2 low"), kStart + 1s);
    modules.Apply(Event(kA, kStart + 2s, "raise:pulse-high"), kStart + 2s);
    modules.Apply(Event(kA, kStart + 2s, "raise:finger-off"), kStart + 2s); // not a limit
    EXPECT_EQ(a.alarms, (std::set<QString>{"spo2-low", "pulse-high"}));
    modules.Apply(Event(kA, kStart + 3s, "clear:spo2-low"), kStart + 3s);
    EXPECT_EQ(a.alarms, (std::set<QString>{"pulse-high"}));
    modules.Apply(Status(kA, board::ModuleState::Offline, kStart + 4s), kStart + 4s);
    // Going offline drops pulse-high although no clear event for it ever came.
    EXPECT_TRUE(a.alarms.empty());
}

TEST(ModuleBoardTest, EventsAreNewestFirstAndBounded) {
    board::ModuleBoard modules;
    modules.Apply(Status(kA, board::ModuleState::Online, kStart), kStart);
    modules.Apply(Event(kA, kStart + 2s, "link-lost"), kStart + 2s);
    // It happened at 1 s but arrives at 3 s, after the link loss of 2 s. It must be listed by its
    // own time, below that event.
    modules.Apply(Event(kB, kStart + 1s, "desat3", "3% desat"), kStart + 3s); // late
    modules.Apply(Status(kA, board::ModuleState::Offline, kStart + 4s), kStart + 4s);
    // The same status again (a reconnection's retained copy) is no new event.
    modules.Apply(Status(kA, board::ModuleState::Offline, kStart + 4s, true), kStart + 5s);
    std::vector<std::pair<QString, QString>> listed;
    for (const board::BoardEvent& event : modules.Events()) {
        listed.emplace_back(event.module.Name(), event.text);
    }
    // The times run 4 s, 2 s, 1 s, 0 s. Status changes are listed beside events, and an event sent
    // without text gets one from its kind.
    EXPECT_EQ(listed, (std::vector<std::pair<QString, QString>>{{"line-1/COM1", "offline"},
                                                                {"line-1/COM1", "link lost"},
                                                                {"line-1/COM2", "3% desat"},
                                                                {"line-1/COM1", "online"}}));
    // Ten more than the limit, all newer than the four above, so those four and the first ten of
    // these drop out. The last index, kMostEvents + 9, ends up in front.
    for (std::size_t index = 0; index < board::kMostEvents + 10; ++index) {
        modules.Apply(Event(kA, kStart + 10s + std::chrono::milliseconds(index), "finger-off"),
                      kStart + 10s);
    }
    EXPECT_EQ(modules.Events().size(), board::kMostEvents);
    EXPECT_EQ(modules.Events().front().time,
              kStart + 10s + std::chrono::milliseconds(board::kMostEvents + 9));
}

TEST(ModuleBoardTest, TheDetailKeepsTenMinutesOfNumerics) {
    board::ModuleBoard modules;
    const board::Module* a = nullptr;
    // The arrival time stays at kStart throughout, so only the numerics' own times can move the
    // window: 699 s less 600 s leaves 99 s as the oldest entry kept.
    for (int second = 0; second < 700; ++second) {
        a = &modules.Apply(Numerics(kA, kStart + std::chrono::seconds(second), 97), kStart);
    }
    EXPECT_EQ(a->history.front().time, kStart + 99s);
    EXPECT_EQ(a->history.back().time, kStart + 699s);
}

TEST(ModuleBoardTest, ThePlethIsCountedForGapsAndPlayedOutSmoothly) {
    board::ModuleBoard modules;
    const std::vector<int> burst(25, 500);
    // Sequences 3 and 4 are missing, which makes two gaps, counted per lost message and not per
    // jump.
    for (const std::uint64_t sequence : {1u, 2u, 5u}) {
        modules.Apply({kA, board::PlethMessage{kStart, 100.0, sequence, burst}, false}, kStart);
    }
    EXPECT_EQ(modules.Find(kA)->plethGaps, 2u);

    // Bursts of a quarter second at 100 samples a second, played out every 40 ms: the trace
    // moves at every tick once the lead is queued, and never runs ahead of what came.
    board::SweepTrace trace;
    std::vector<int> samples(25);
    int next = 0;
    int ticks = 0;
    int moves = 0;
    for (int millisecond = 0; millisecond < 4000; millisecond += 40) {
        // True once in each quarter second, at the first tick inside it: 0, 280, 520, 760, 1000 ms
        // and so on. That makes 16 bursts, 400 samples, over 100 ticks.
        if (millisecond % 250 < 40) {
            for (int& sample : samples) {
                // Each sample's value is its position in the stream, so a value read from the
                // trace tells how far playback has come.
                sample = next++;
            }
            trace.Feed(samples, 100.0);
        }
        ++ticks;
        moves += trace.Advance(40ms) ? 1 : 0;
    }
    EXPECT_EQ(trace.Slots().size(), 400u);
    // At least 90 of the 100 ticks must move the trace; the rest allow for the start, while the
    // lead is still queueing.
    EXPECT_GE(moves, ticks * 9 / 10);
    // The newest sample sits just behind the cursor. Adding the size before subtracting one keeps
    // the unsigned index from wrapping below zero: a cursor at 0 gives slot 399.
    const int newest = trace.Slots()[(trace.Cursor() + trace.Slots().size() - 1) % 400];
    // next is one past the last sample fed, 400 at the end, so the newest one drawn must lie
    // between 301 and 399.
    EXPECT_LT(newest, next);
    EXPECT_GT(newest, next - 100); // within a second of what arrived
}

} // namespace
