#include "RefreshCore.h"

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

void LatchLinkLost(MonitorState& state, bool connected) {
    state.m_nLinkLost = kMarkerSet;
    state.m_strRxStatus = connected ? QStringLiteral("Err") : QStringLiteral("Close");
    state.m_byStatus = 0;
    state.m_byOption = 0;
    state.m_byFlagOk = 0;
    g_nBlinkCount = 0;
    g_bBlinkOff = 0;
    for (QString* text :
         {&state.m_strSpo2, &state.m_strPulseRate, &state.m_strWaveGain, &state.m_strStatus,
          &state.m_strPi, &state.m_strFlag, &state.m_strRrInterval}) {
        text->clear();
    }
}

void StepBlink() {
    const std::uint8_t phaseTicks = g_bBlinkOff == 0 ? kShownTicks : kBlankTicks;
    if (g_nBlinkCount < phaseTicks) {
        ++g_nBlinkCount;
    } else {
        g_nBlinkCount = 0;
        g_bBlinkOff = g_bBlinkOff == 0 ? 1 : 0;
    }
}

// Sets the texts the status byte selects; returns whether the readings are invalid.
bool FormatStatusAndReadings(MonitorState& state) {
    const bool blank = g_bBlinkOff != 0;
    const std::uint8_t status = state.m_byStatus;
    if ((status & kStatusSensorOk) == 0) {
        state.m_strStatus = blank ? QString() : QStringLiteral("Sensor open");
        return true;
    }
    if ((status & kStatusFingerOk) == 0) {
        state.m_strStatus = blank ? QString() : QStringLiteral("Finger open");
        return true;
    }
    if ((status & (kStatusMoving | kStatusNoPulse)) != 0 && blank) {
        state.m_strSpo2.clear();
        state.m_strPulseRate.clear();
        state.m_strStatus.clear();
    } else {
        if (status & kStatusMoving) {
            state.m_strStatus = QStringLiteral("Moving err");
        } else if (status & kStatusNoPulse) {
            state.m_strStatus = QStringLiteral("Not Pulse");
        } else if (status & kStatusSearching) {
            state.m_strStatus = QStringLiteral("Searching..");
        } else {
            state.m_strStatus = QStringLiteral("Normal");
        }
        state.m_strSpo2 = FormatReading(state.m_nSpo2);
        state.m_strPulseRate = FormatReading(state.m_nPulseRate);
    }
    state.m_strWaveGain = state.m_bNoWaveGain != 0 ? QString() : FormatWaveGain(state.m_byWaveGain);
    state.m_strPi = FormatPi(state.m_nPi);
    state.m_strRrInterval = FormatRrInterval(state.m_nRrInterval);
    return false;
}
} // namespace

QString FormatReading(std::uint32_t value) {
    if (value >= kReadingLimit) {
        return QStringLiteral("---");
    }
    return QString::asprintf("%d", static_cast<int>(value));
}

QString FormatWaveGain(std::uint8_t gain) {
    return QString::asprintf("%d.%d", gain / 10, gain % 10);
}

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
    if (state.m_nLinkLost == 0) {
        if (state.m_nIdleTicks < kIdleTicksSilent) {
            ++state.m_nIdleTicks;
        } else {
            LatchLinkLost(state, connected);
            return true;
        }
    }
    if (state.m_nIdleTicks == kIdleTicksSilent) {
        return false;
    }

    StepBlink();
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
