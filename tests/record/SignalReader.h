#pragma once

// Reads a signal file with MNE through read_signals.py, an EDF+ reader that is not the one
// that wrote it.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

inline QJsonObject ReadWithMne(const std::filesystem::path& file) {
    const std::string command =
        std::string(ORTEVA_PYTHON) + " " + ORTEVA_READ_SIGNALS + " '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string output;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    ::pclose(pipe);
    return QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
}

// The annotations (onset in seconds, text), in order of onset.
inline std::vector<std::pair<double, std::string>>
ReadSignalAnnotations(const std::filesystem::path& file) {
    std::vector<std::pair<double, std::string>> annotations;
    for (const QJsonValue& annotation : ReadWithMne(file)["annotations"].toArray()) {
        annotations.emplace_back(annotation[0].toDouble(), annotation[1].toString().toStdString());
    }
    std::stable_sort(annotations.begin(), annotations.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return annotations;
}
