#pragma once

#include "trends/AlarmSettings.h"

#include <filesystem>
#include <string>
#include <vector>

// Finishes a recording that a killed program left: the signal file's record count (a last
// record written in part is dropped), and what is missing rebuilt from capture.bin: the signal
// file (a recording killed before its frame rate was settled has none) and summary.json, with
// the trends worked out again under `alarms`. The commands and link losses of the recording
// are not in the capture, so a rebuilt signal file lacks their annotations.
struct RepairResult {
    std::vector<std::string> done;     // one line for each file mended or made
    std::vector<std::string> problems; // one line for each file that could not be
};

RepairResult RepairRecording(const std::filesystem::path& folder, const AlarmSettings& alarms);
