#pragma once

#include <array>
#include <cstring>
#include <string>

// The text of an errno value, as std::strerror gives it, but safe on any thread: the channel's
// reader and the recording's writer report errors off the event thread.
inline std::string ErrorText(int error) {
    std::array<char, 256> buffer{};
    // The GNU form: returns the text, in the buffer or in a constant of the library.
    return ::strerror_r(error, buffer.data(), buffer.size());
}
