#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where one recording goes. Two recordings never share a folder: a new folder is made with one
// mkdir, so of two programs that start in the same second one gets the name and the other the
// next free one; a folder given by name is refused when it holds any part of a recording.

// Makes `parent` if need be, then a new folder in it named `name`, or name_2, name_3, ... when
// that name is taken. Nothing, with the reason, when no folder could be made.
std::optional<std::filesystem::path> MakeRecordingFolder(const std::filesystem::path& parent,
                                                         const std::string& name,
                                                         std::string& error);

// The files of a recording that `folder` holds already; empty when it holds none.
std::vector<std::string> RecordingPartsIn(const std::filesystem::path& folder);
