#pragma once

#include <cstdint>
#include <deque>

// Stands in for the serial channel's ring when the receiver is fed plain bytes.
struct ByteQueueChannel {
    bool HasData() const { return !bytes.empty(); }
    std::uint8_t GetByte() {
        const std::uint8_t byte = bytes.front();
        bytes.pop_front();
        return byte;
    }
    std::deque<std::uint8_t> bytes;
};
