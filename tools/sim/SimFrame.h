#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Device frames as the module sends them: STX, 18 bytes, ETX.
namespace sim {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::size_t kFrameBodySize = 18;
inline constexpr std::size_t kFrameSize = kFrameBodySize + 2;
using Frame = std::array<std::uint8_t, kFrameSize>;

// Status byte. Bit 2 is reserved and ignored by the monitor; the module always sets it so the
// byte can never read as STX or ETX (a bare 0x02 or 0x03 would restart or end the frame).
namespace status {
inline constexpr std::uint8_t kSensorPresent = 0x01;
inline constexpr std::uint8_t kFingerPresent = 0x02;
inline constexpr std::uint8_t kReserved = 0x04;
inline constexpr std::uint8_t kBeat = 0x08;
inline constexpr std::uint8_t kMotion = 0x10;
inline constexpr std::uint8_t kNoPulse = 0x20;
inline constexpr std::uint8_t kSearching = 0x40;
} // namespace status

// Option byte of a readings frame; bit 6 is always set for the same reason as above.
namespace option {
inline constexpr std::uint8_t kManualGain = 0x02;
inline constexpr std::uint8_t kFlagOk = 0x20;
inline constexpr std::uint8_t kReserved = 0x40;
} // namespace option

enum class FrameType : std::uint8_t {
    Wave = '0',
    Readings = '1',
    Settings = '2',
    Extra3 = '3',
    Extra4 = '4',
    Extra5 = '5',
};

// Fields every frame carries. Numbers larger than their field are clamped to its largest value.
struct CommonFields {
    unsigned wave = 0; // 4 digits
    unsigned bar = 0;  // 2 digits
    std::uint8_t status = 0;
};

struct Readings {
    unsigned pulseRate = 0; // 3 digits
    unsigned spo2 = 0;      // 3 digits
    unsigned piTenths = 0;  // 3 digits
    std::uint8_t option = 0;
};

struct Settings {
    unsigned waveGainTenths = 0; // 3 digits
    unsigned averageCode = 0;    // 1 digit, 0..3 for 2, 4, 8, 16 samples
    unsigned rrInterval = 0;     // 4 digits, milliseconds
    char versionMajor = '0';
    char versionMinor = '0';
};

// Types without fields of their own ('0', '3', '4', '5') fill positions 8..17 with '0'.
Frame BuildPlainFrame(FrameType type, const CommonFields& common);
Frame BuildReadingsFrame(const CommonFields& common, const Readings& readings);
Frame BuildSettingsFrame(const CommonFields& common, const Settings& settings);

} // namespace sim
