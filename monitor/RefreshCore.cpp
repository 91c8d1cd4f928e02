/*
 * Turns the monitor state into the texts on screen, one timer tick at a time. RefreshTick asks the
 * watchdog first: a found loss blanks the texts, and a silent link leaves them alone. Otherwise
 * the blink phase advances before the texts are formatted from it, and dashes replace invalid
 * readings last.
 */
#include "monitor/RefreshCore.h"

#include "protocol/LinkWatchdog.h"
#include "protocol/ModuleStatus.h"

namespace {
QString NoPiText() {
    return QStringLiteral("--.--");
}
QString NoRrIntervalText() {
    return QStringLiteral("----");
}

// Ticks counted in each blink phase before the next tick switches phase.
constexpr std::uint8_t kShownTicks = 6;
constexpr std::uint8_t kBlankTicks = 2;

// Zeroes the status, option and flag bytes as well as the texts, and restarts the blink in its
// shown phase. The average and version texts and the numeric readings are left as they are.
void LatchLinkLost(MonitorState& state, bool connected) {
    state.m_nLinkLost = kMarkerSet;
    state.m_strRxStatus = connected ? QStringLiteral("Err") : QStringLiteral("Close");
    state.m_byStatus = 0;
    state.m_byOption = 0;
    state.m_byFlagOk = 0;
    state.m_nBlinkCount = 0;
    state.m_bBlinkOff = 0;
    for (QString* text :
         {&state.m_strSpo2, &state.m_strPulseRate, &state.m_strWaveGain, &state.m_strStatus,
          &state.m_strPi, &state.m_strFlag, &state.m_strRrInterval}) {
        text->clear();
    }
}

// The tick that switches phase already displays the new one, so a steady cycle is 7 shown ticks
// and 3 blank ones, 10 in all.
void StepBlink(MonitorState& state) {
    const std::uint8_t phaseTicks = state.m_bBlinkOff == 0 ? kShownTicks : kBlankTicks;
    if (state.m_nBlinkCount < phaseTicks) {
        ++state.m_nBlinkCount;
    } else {
        state.m_nBlinkCount = 0;
        state.m_bBlinkOff = state.m_bBlinkOff == 0 ? 1 : 0;
    }
}

// Sets the texts the status byte selects; returns whether the readings are invalid.
bool FormatStatusAndReadings(MonitorState& state) {
    const bool blank = state.m_bBlinkOff != 0;
    const std::uint8_t status = state.m_byStatus;
    // Does not touch the reading texts; the true result makes RefreshTick put the dashes in.
    if (!ReadingsShown(status)) {
        state.m_strStatus = blank ? QString() : StatusText(status);
        return true;
    }
    // While moving or without a pulse, SpO2, pulse rate and status blink together; gain, PI and RR
    // interval stay steady.
    if ((status & (kStatusMoving | kStatusNoPulse)) != 0 && blank) {
        state.m_strSpo2.clear();
        state.m_strPulseRate.clear();
        state.m_strStatus.clear();
    } else {
        state.m_strStatus = StatusText(status);
        state.m_strSpo2 = FormatReading(state.m_nSpo2);
        state.m_strPulseRate = FormatReading(state.m_nPulseRate);
    }
    state.m_strWaveGain = state.m_bNoWaveGain != 0 ? QString() : FormatWaveGain(state.m_byWaveGain);
    state.m_strPi = FormatPi(state.m_nPi);
    state.m_strRrInterval = FormatRrInterval(state.m_nRrInterval);
    return false;
}
} // namespace

QString StatusText(std::uint8_t status) {
    const std::string_view text = protocol::StatusText(protocol::StatusOf(status));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString FormatReading(std::uint32_t value) {
    if (value >= kReadingLimit) {
        return QStringLiteral("---");
    }
    return QString::asprintf("%d", static_cast<int>(value));
}

// The gain is held in tenths: 15 gives "1.5".
QString FormatWaveGain(std::uint8_t gain) {
    return QString::asprintf("%d.%d", gain / 10, gain % 10);
}

// A value under the limit is taken as tenths, with the whole part padded to two places, so 5 would
// give " 0.5".
QString FormatPi(std::uint32_t pi) {
    if (pi >= kReadingLimit) {
        return NoPiText();
    }
    return QString::asprintf("%2d.%1d", static_cast<int>(pi / 10), static_cast<int>(pi % 10));
}

QString FormatRrInterval(std::uint32_t interval) {
    if (interval >= kReadingLimit) {
        return NoRrIntervalText();
    }
    return QString::asprintf("%d", static_cast<int>(interval));
}

bool RefreshTick(MonitorState& state, bool connected) {
    if (protocol::IdleTickFindsLinkLost(state)) {
        LatchLinkLost(state, connected);
        return true;
    }
    // Returning here skips the data exchange, and the blink phase stands still meanwhile.
    if (state.m_nIdleTicks == kIdleTicksSilent) {
        return false;
    }

    StepBlink(state);
    const bool invalid = FormatStatusAndReadings(state);
    state.m_strFlag = state.m_byFlagOk == kMarkerSet ? QStringLiteral("OK") : QString();
    if (invalid) {
        state.m_strSpo2 = QStringLiteral("---");
        state.m_strPulseRate = QStringLiteral("---");
        state.m_strWaveGain.clear();
        state.m_strPi = NoPiText();
        state.m_strRrInterval = NoRrIntervalText();
    }
    return true;
}
