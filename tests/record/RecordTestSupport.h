/*
 * Turns frame bodies into decoded frames, gives a test a folder that is deleted with it, reads
 * recorded files back as text and lines, and collects faults reported by writers. A test typically
 * records into a TempFolder, lets the recorder finish, and then compares the Lines of ReadText.
 * Faults may come from another thread, so FaultCatcher guards its list with a mutex and lets the
 * test wait.
 */
#pragma once

#include "record/RecordWriter.h"

#include "protocol/DecodedFrame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The frame an 18-byte body (between STX and ETX) carries.
inline protocol::DecodedFrame Decoded(std::string_view body) {
    std::array<std::uint8_t, protocol::kFrameDataLength> bytes{};
    // Copies exactly kFrameDataLength characters whatever the length of the body, so the body must
    // hold at least that many.
    std::copy_n(body.begin(), bytes.size(), bytes.begin());
    return protocol::DecodeFrameBody(bytes);
}

// A fresh folder under the test's temporary directory, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orteva-record-XXXXXX").string();
        // mkdtemp replaces the six X in place and creates the folder, which is why the pattern is
        // a writable string.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // A folder that lost its write permission could not be emptied, so the owner's rights are
        // restored first. Errors go into a code because a destructor must not throw.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the same folder a second time, perhaps while the other is still in use.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A file that cannot be opened gives an empty string, so a missing file shows up as a wrong line
// count.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end adds no empty line: a header and four rows give five lines.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Collects the fault a writer reports, from whichever thread reports it.
class FaultCatcher {
public:
    RecordWriter::FaultHandler Handler() {
        // The handler holds a pointer to this catcher, so the catcher must outlive every writer
        // that was given it.
        return [this](const RecordFault& fault) {
            std::lock_guard lock(m_mutex);
            m_faults.push_back(fault);
            m_changed.notify_all();
        };
    }
    // The first fault, waiting for it a while; nothing when none came.
    std::optional<RecordFault> First(std::chrono::seconds patience = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        // Waiting releases the mutex, so a handler can add its fault meanwhile. The condition also
        // covers a fault that came before the wait and wake-ups without one.
        m_changed.wait_for(lock, patience, [this] { return !m_faults.empty(); });
        return m_faults.empty() ? std::nullopt : std::optional<RecordFault>(m_faults.front());
    }
    // The number so far, without waiting; faults reported later are not included.
    std::size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_faults.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordFault> m_faults;
};
