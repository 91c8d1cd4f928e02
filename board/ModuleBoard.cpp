#include "board/ModuleBoard.h"

#include "trends/Alarm.h"

#include <algorithm>

namespace board {

namespace {
const QString kRaised = QStringLiteral("raise:");
const QString kCleared = QStringLiteral("clear:");

// The reading limits colour a tile; the technical alerts (finger off...) show in its status.
bool IsLimitAlarm(const QString& name) {
    return name == AlarmName(Alarm::Spo2Low) || name == AlarmName(Alarm::PulseLow) ||
           name == AlarmName(Alarm::PulseHigh);
}
} // namespace

QString EventText(const QString& kind, const QString& text) {
    if (!text.isEmpty()) {
        return text;
    }
    QString words = kind;
    return words.replace(u'-', u' ').replace(u':', u' ');
}

const Module& ModuleBoard::Apply(const BoardMessage& message, WallTime now) {
    auto [found, added] = m_modules.try_emplace(message.module);
    Module& module = found->second;
    if (added) {
        module.key = message.module;
        module.firstSeen = now;
        module.stateSince = now;
    }
    std::visit(
        [&](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, StatusMessage>) {
                ApplyStatus(module, body, message.retained, now);
            } else if constexpr (std::is_same_v<Body, NumericsMessage>) {
                ApplyNumerics(module, body, message.retained, now);
            } else if constexpr (std::is_same_v<Body, PlethMessage>) {
                ApplyPleth(module, body);
            } else {
                ApplyEvent(module, body);
            }
        },
        message.body);
    return module;
}

void ModuleBoard::ApplyStatus(Module& module, StatusMessage status, bool retained, WallTime now) {
    // The broker's last will was written when the recorder connected: an offline heard live
    // went offline now.
    if (status.state == ModuleState::Offline && !retained) {
        status.since = now;
    }
    if (module.hasStatus && module.state == status.state &&
        (retained || module.stateSince == status.since)) {
        return; // a copy of what is known, as a reconnection brings it again
    }
    // The events topic tells a lost link and its return; coming and going the board tells.
    const bool cameOrWent =
        status.state == ModuleState::Offline || !module.hasStatus ||
        (status.state == ModuleState::Online && module.state == ModuleState::Offline);
    // A module that comes back is a new connection: its trends and alarms start over.
    if (cameOrWent) {
        module.alarms.clear();
        module.trace.Clear();
    }
    module.hasStatus = true;
    module.state = status.state;
    module.stateSince = status.since;
    module.device = status.device;
    if (cameOrWent) {
        const QString word = status.state == ModuleState::Online    ? QStringLiteral("online")
                             : status.state == ModuleState::Offline ? QStringLiteral("offline")
                                                                    : QStringLiteral("link lost");
        AddEvent({module.key, status.since, word, word});
    }
}

void ModuleBoard::ApplyNumerics(Module& module, const NumericsMessage& numerics, bool retained,
                                WallTime now) {
    if (module.numerics && numerics.time < module.numerics->time) {
        return; // a retained copy of what came already
    }
    module.numerics = numerics;
    if (!retained) {
        module.numericsReceived = now;
    }
    module.history.push_back(numerics);
    while (module.history.front().time < numerics.time - kNumericsKept) {
        module.history.pop_front();
    }
}

void ModuleBoard::ApplyPleth(Module& module, const PlethMessage& pleth) {
    if (module.lastPlethSequence && pleth.sequence > *module.lastPlethSequence + 1) {
        module.plethGaps += pleth.sequence - *module.lastPlethSequence - 1;
    }
    module.lastPlethSequence = pleth.sequence;
    module.trace.Feed(pleth.samples, pleth.rate);
}

void ModuleBoard::ApplyEvent(Module& module, const EventMessage& event) {
    if (event.kind.startsWith(kRaised) && IsLimitAlarm(event.kind.mid(kRaised.size()))) {
        module.alarms.insert(event.kind.mid(kRaised.size()));
    } else if (event.kind.startsWith(kCleared)) {
        module.alarms.erase(event.kind.mid(kCleared.size()));
    }
    AddEvent({module.key, event.time, event.kind, EventText(event.kind, event.text)});
}

void ModuleBoard::AddEvent(BoardEvent event) {
    // Nearly always the newest; one that comes late goes in at its time.
    const auto at = std::find_if(m_events.begin(), m_events.end(), [&](const BoardEvent& listed) {
        return listed.time <= event.time;
    });
    m_events.insert(at, std::move(event));
    ++m_eventsAdded;
    if (m_events.size() > kMostEvents) {
        m_events.pop_back();
    }
}

PresenceAt ModuleBoard::PresenceOf(const Module& module, WallTime now) const {
    // Numerics after an offline say the module is back, whatever the broker kept: a broker that
    // restarts may hold a last will over a publisher that reconnected.
    const bool sentSince = module.numericsReceived && *module.numericsReceived > module.stateSince;
    if (module.state == ModuleState::Offline && !sentSince) {
        return {Presence::Offline, module.stateSince};
    }
    if (module.state == ModuleState::LinkLost) {
        return {Presence::LinkLost, module.stateSince};
    }
    if (module.numericsReceived) {
        const Presence presence =
            now - *module.numericsReceived >= kNoDataAfter ? Presence::NoData : Presence::Live;
        return {presence, *module.numericsReceived};
    }
    // Nothing live yet: a module just heard of has a moment for its first numerics.
    const WallTime since = module.numerics ? module.numerics->time : module.firstSeen;
    return {now - module.firstSeen >= kNoDataAfter ? Presence::NoData : Presence::Live, since};
}

const Module* ModuleBoard::Find(const ModuleKey& key) const {
    const auto found = m_modules.find(key);
    return found == m_modules.end() ? nullptr : &found->second;
}

std::vector<ModuleKey> ModuleBoard::AdvanceTraces(std::chrono::microseconds elapsed) {
    std::vector<ModuleKey> moved;
    for (auto& [key, module] : m_modules) {
        if (module.trace.Advance(elapsed)) {
            moved.push_back(key);
        }
    }
    return moved;
}

} // namespace board
