// Reads arbitrary bytes as a payload on one of the board's topics, the first byte choosing which,
// and applies what is read to the board's modules. Besides the sanitizers' checks: a payload is
// either read or counted as skipped, an oversized one never read, and a module's trace stays
// within what it was fed.
#include "board/BoardMessage.h"
#include "board/ModuleBoard.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "board payload invariant broken: %s\n", what);
        std::abort();
    }
}

constexpr std::array<std::string_view, 5> kTopics{
    "orteva-dazi/s/m/status", "orteva-dazi/s/m/numerics", "orteva-dazi/s/m/pleth",
    "orteva-dazi/s/m/events", "orteva-dazi/s/m/other"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view topic = kTopics[data[0] % kTopics.size()];
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const board::ParseResult parsed =
        board::ParseMessage("orteva-dazi", topic, payload, (data[0] & 0x80) != 0);
    Check(parsed.message.has_value() == (parsed.outcome == board::Parsed::Message),
          "a message without its outcome");
    Check(!parsed.message || payload.size() <= board::kLargestPayload, "an oversized payload read");
    Check(topic.ends_with("other") == (parsed.outcome == board::Parsed::NotOurs),
          "a known topic taken as not the board's");
    if (parsed.message) {
        board::ModuleBoard modules;
        const board::WallTime now = std::chrono::system_clock::now();
        const board::Module& module = modules.Apply(*parsed.message, now);
        modules.Apply(*parsed.message, now); // a retained copy again
        modules.AdvanceTraces(std::chrono::seconds(1));
        modules.PresenceOf(module, now);
        Check(module.trace.Cursor() <= module.trace.Slots().size(), "a trace cursor out of range");
        Check(modules.Events().size() <= 3, "events out of nothing");
    }
    return 0;
}
