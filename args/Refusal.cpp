/*
 * Prints a refusal on stderr, giving each view's length to printf because a view need not end in a
 * zero.
 */
#include "args/Refusal.h"

#include <cstdio>

namespace args {

int Refuse(std::string_view program, std::string_view reason, std::string_view usageLine) {
    std::fprintf(stderr, "%.*s: %.*s\n%.*s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(reason.size()), reason.data(), static_cast<int>(usageLine.size()),
                 usageLine.data());
    return kRefusedStatus;
}

} // namespace args
