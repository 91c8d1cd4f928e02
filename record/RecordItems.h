#pragma once

#include "record/FrameRow.h"
#include "trends/TrendSecond.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One read from the port, as the capture keeps it.
struct CaptureRead {
    std::chrono::microseconds time{}; // arrival since the connection opened
    std::vector<std::uint8_t> bytes;
};

// An annotation of the signal file: a status change, link lost or restored, a command sent.
// An event of a frame carries the frame's index and is placed with the wave.
struct RecordEvent {
    std::chrono::microseconds time{};
    std::string text;
    std::optional<std::uint64_t> frame;
};

// One row of events.csv, with its line end.
struct EventsRow {
    std::string line;
};

// The text of summary.json; the last one handed over is written when the recording ends.
struct SummaryText {
    std::string json;
};

// What the event thread hands to the writer thread.
using RecordItem =
    std::variant<CaptureRead, FrameRow, TrendSecond, RecordEvent, EventsRow, SummaryText>;
