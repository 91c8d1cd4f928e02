#pragma once

#include "protocol/FrameLayout.h"

#include <QString>

#include <array>
#include <cstdint>

// Marker value for the link-lost latch and the FLAG bit.
inline constexpr std::uint8_t kMarkerSet = 0xAA;
// SpO2 and pulse rate before the first readings frame, and any reading whose field held no
// number.
using protocol::kNoReading;

inline constexpr std::size_t kStreamRingSize = 40000;
inline constexpr std::size_t kFrameBufferSize = 40000;
inline constexpr std::size_t kCommandBufferSize = 20;

// Where the trace cursor starts: the trace's left edge, and its height before the first sample.
inline constexpr std::uint32_t kTraceLeft = 20;
inline constexpr std::int32_t kTraceStartY = 183;

// The data the monitor window's concerns share. Widgets, fonts and the serial channel stay
// with the window; everything here is plain data so the logic on it can run without a window.
// Values are those of a freshly constructed window; OnInitDialog sets the start values.
struct MonitorState {
    std::uint32_t m_nRrInterval = 0;
    std::uint8_t m_byFlagOk = 0;
    std::uint32_t m_nPi = 0;
    std::uint8_t m_byWaveGain = 0;
    std::uint8_t m_bNoWaveGain = 0; // 1: the last settings frame's gain field held no number
    std::uint8_t m_byOption = 0;
    std::uint8_t m_byStatus = 0;
    std::uint32_t m_nPulseRate = kNoReading;
    std::uint32_t m_nSpo2 = kNoReading;
    std::int32_t m_nTraceY = kTraceStartY;
    std::uint8_t m_bInFrame = 0;
    std::uint32_t m_nFrameLen = 0;
    std::uint32_t m_nLinkLost = 0;
    std::uint32_t m_nIdleTicks = 0;
    std::uint32_t m_nTraceX = kTraceLeft;
    std::uint8_t m_byPort = 1;
    std::uint32_t m_nStreamCount = 0;
    // Write and read index of the stream ring; kept next to the ring they index.
    std::uint32_t m_nStreamIn = 0;
    std::uint32_t m_nStreamOut = 0;
    std::array<std::uint8_t, kStreamRingSize> m_abStream{};
    std::array<std::uint8_t, kFrameBufferSize> m_abFrame{};
    std::array<std::uint8_t, kCommandBufferSize> m_abCmd{};

    // Texts and check states bound to the controls.
    QString m_strSpo2;
    QString m_strPulseRate;
    QString m_strWaveGain;
    QString m_strPort;
    QString m_strBeep;
    QString m_strRxStatus;
    int m_bSoundOff = 0;
    QString m_strStatus;
    QString m_strPi;
    QString m_strVersion;
    QString m_strFlag;
    int m_bAutoGainOff = 0;
    int m_bAutoGainOn = 0;
    QString m_strAverage;
    QString m_strRrInterval;

    // Once statics of the window's source, zero at the start; they belong to the connection, so
    // two windows in one process never share a counter.
    std::int32_t m_nScaledWave = 0; // last scaled wave value, 0..330
    std::uint8_t m_nSpinState = 0;  // RX STATUS spinner state, 0..3
    std::uint8_t m_nSpinCount = 0;  // frames since the last spinner step
    std::uint8_t m_bAltColor = 0;   // trace colour toggle
    std::uint8_t m_bBlinkOff = 0;   // blink phase; 1 is the blank phase
    std::uint8_t m_nBlinkCount = 0; // ticks in the current blink phase
};
