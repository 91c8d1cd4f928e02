/*
 * Claims a fresh folder for a recording and tells which recording files a folder already holds.
 * Making the folder is itself the test for a free name, so nothing can take the name between a
 * check and the making.
 */
#include "record/RecordFolder.h"

#include "base/ErrorText.h"
#include "record/RecordFiles.h"

#include <sys/stat.h>

#include <cerrno>

namespace {
// Past this many recordings of one second, something else is wrong.
constexpr int kMostNamesTried = 1000;
} // namespace

std::optional<std::filesystem::path> MakeRecordingFolder(const std::filesystem::path& parent,
                                                         const std::string& name,
                                                         std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(parent, made);
    if (made) {
        error = parent.string() + ": " + ErrorText(made.value());
        return std::nullopt;
    }
    for (int number = 1; number <= kMostNamesTried; ++number) {
        const std::filesystem::path folder =
            parent / (number == 1 ? name : name + "_" + std::to_string(number));
        // EEXIST moves on to the next number: with name and name_2 taken, the third pass makes
        // name_3. An error of another kind ends the search at once.
        if (::mkdir(folder.c_str(), 0777) == 0) {
            return folder;
        }
        if (errno != EEXIST) {
            error = folder.string() + ": " + ErrorText(errno);
            return std::nullopt;
        }
    }
    error = (parent / name).string() + ": every name up to _" + std::to_string(kMostNamesTried) +
            " is taken";
    return std::nullopt;
}

std::vector<std::string> RecordingPartsIn(const std::filesystem::path& folder) {
    std::vector<std::string> parts;
    for (const char* file :
         {kFramesFile, kTrendFile, kSignalsFile, kCaptureFile, kEventsFile, kSummaryFile}) {
        // A file whose check fails counts as absent, as exists then returns false.
        std::error_code ignored;
        if (std::filesystem::exists(folder / file, ignored)) {
            parts.emplace_back(file);
        }
    }
    return parts;
}
