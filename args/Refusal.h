#pragma once

#include <string_view>

namespace args {

// The exit status of every program whose command line is refused.
inline constexpr int kRefusedStatus = 2;

// Tells why a command line is refused, the same way in every program: "PROGRAM: REASON" and the
// usage line on stderr. Returns kRefusedStatus for the program to end with.
int Refuse(std::string_view program, std::string_view reason, std::string_view usageLine);

} // namespace args
