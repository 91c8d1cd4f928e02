#pragma once

#include "board/BoardMessage.h"
#include "board/SweepTrace.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace board {

// A module whose numerics stop this long shows "no data".
inline constexpr std::chrono::seconds kNoDataAfter{3};
// The numerics a module keeps for its detail view.
inline constexpr std::chrono::minutes kNumericsKept{10};
// The event list keeps the newest ones.
inline constexpr std::size_t kMostEvents = 5000;

// What a tile shows a module as.
enum class Presence { Live, NoData, LinkLost, Offline };

struct Module {
    ModuleKey key;
    bool hasStatus = false; // the board shows a module once it has published a status
    ModuleState state = ModuleState::Online;
    WallTime stateSince;
    QString device;
    WallTime firstSeen; // when the board heard of it
    std::optional<NumericsMessage> numerics;
    // When the last numerics were received live; a retained one, which may be old, leaves it.
    std::optional<WallTime> numericsReceived;
    std::deque<NumericsMessage> history; // the last kNumericsKept, oldest first
    std::set<QString> alarms;            // the limit alarms standing: "spo2-low", ...
    SweepTrace trace;
    std::uint64_t plethGaps = 0; // pleth messages missed, by their sequence
    std::optional<std::uint64_t> lastPlethSequence;
};

struct BoardEvent {
    ModuleKey module;
    WallTime time;
    QString kind;
    QString text;
};

struct PresenceAt {
    Presence presence = Presence::Live;
    WallTime since; // when it went so; for a live module, when its numerics last came
};

// Every module heard on the broker and the events of all of them, from the messages read.
class ModuleBoard {
public:
    // Applies one message received at `now`; the module it concerns.
    const Module& Apply(const BoardMessage& message, WallTime now);
    void CountSkipped() { ++m_skipped; }

    PresenceAt PresenceOf(const Module& module, WallTime now) const;
    // Ordered by station, then module.
    const std::map<ModuleKey, Module>& Modules() const { return m_modules; }
    const Module* Find(const ModuleKey& key) const;
    // Newest first.
    const std::deque<BoardEvent>& Events() const { return m_events; }
    // Every event added so far, the ones the list no longer keeps too.
    std::uint64_t EventsAdded() const { return m_eventsAdded; }
    // Payloads skipped as malformed or oversized.
    std::uint64_t Skipped() const { return m_skipped; }
    // Plays every module's trace on by `elapsed`; the modules whose trace moved.
    std::vector<ModuleKey> AdvanceTraces(std::chrono::microseconds elapsed);

private:
    void ApplyStatus(Module& module, StatusMessage status, bool retained, WallTime now);
    void ApplyNumerics(Module& module, const NumericsMessage& numerics, bool retained,
                       WallTime now);
    void ApplyPleth(Module& module, const PlethMessage& pleth);
    void ApplyEvent(Module& module, const EventMessage& event);
    void AddEvent(BoardEvent event);

    std::map<ModuleKey, Module> m_modules;
    std::deque<BoardEvent> m_events;
    std::uint64_t m_eventsAdded = 0;
    std::uint64_t m_skipped = 0;
};

// An event's text as the list shows it: the publisher's text, or its kind in words.
QString EventText(const QString& kind, const QString& text);

} // namespace board
