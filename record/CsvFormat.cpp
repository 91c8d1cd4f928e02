/*
 * Builds the header lines and rows of the two CSV files as strings. Each row function turns its
 * values into text with the small converters, in the order of the header's columns, and Line
 * quotes, joins and ends them; an absent optional becomes an empty field.
 */
#include "record/CsvFormat.h"

#include <cstdio>
#include <initializer_list>

namespace csv {

namespace {
std::string Quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // Quotes inside are doubled: a"b becomes "a""b".
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + '"';
}

std::string Line(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += Quoted(field) + ',';
    }
    // Every field added a comma, so the last one turns into the line end; the list must not be
    // empty, or there is no last character to replace.
    line.back() = '\n';
    return line;
}

std::string Number(const std::optional<std::uint32_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

// Tenths as a decimal number: 15 is "1.5".
std::string Tenths(const std::optional<std::uint32_t>& value) {
    // Integer division keeps the leading zero: 7 gives "0.7".
    return value ? std::to_string(*value / 10) + '.' + std::to_string(*value % 10) : std::string();
}

std::string Hex(std::uint8_t value) {
    char text[3] = {};
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Milliseconds as seconds with three decimals.
std::string Seconds(std::chrono::microseconds time) {
    // Cut off, not rounded: 1234567 us is 1234 ms and prints as "1.234"; the padding keeps 5 ms as
    // "0.005".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    char text[32] = {};
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return text;
}

// A byte of the frame as the character it stands for (Latin-1 in UTF-8).
std::string Character(std::uint8_t byte) {
    if (byte == 0) {
        return {};
    }
    if (byte < 0x80) {
        return std::string(1, static_cast<char>(byte));
    }
    // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes 0xC3
    // 0xA9.
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}
} // namespace

std::string FramesHeader() {
    return "frame,time,type,pleth,bar,status,beat,spo2,pulse,pi,wave_gain,averaging,rr,version\n";
}

std::string FramesRow(const FrameRow& row) {
    return Line({std::to_string(row.frame), Seconds(row.time), Character(row.type),
                 Number(row.pleth), Number(row.bar), Hex(row.status), row.beat ? "1" : "0",
                 Number(row.spo2), Number(row.pulse), Tenths(row.pi), Tenths(row.waveGain),
                 Number(row.averaging), Number(row.rr), row.version.value_or(std::string())});
}

std::string TrendHeader() {
    return "time,spo2,pulse,pi,status\n";
}

std::string TrendRow(const TrendSecond& second) {
    return Line({std::to_string(second.second), Number(second.spo2), Number(second.pulse),
                 Tenths(second.pi), second.status ? Hex(*second.status) : std::string()});
}

} // namespace csv
