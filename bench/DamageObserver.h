#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Watches a window's pixels change on the X server, on a connection and a thread of its own:
// every rectangle the server reports as drawn, with the time it was seen here.
class DamageObserver {
public:
    using Clock = std::chrono::steady_clock;
    struct Damage {
        Clock::time_point seen;
        int x, y, width, height; // window pixels
    };

    // Starts watching; Watching() is false when the display or the extension is missing.
    explicit DamageObserver(std::uint32_t window);
    ~DamageObserver();
    DamageObserver(const DamageObserver&) = delete;
    DamageObserver& operator=(const DamageObserver&) = delete;

    bool Watching() const { return m_thread.joinable(); }
    // Everything seen so far, in the order seen.
    std::vector<Damage> Seen();

private:
    void Run();

    xcb_connection_t* m_connection = nullptr;
    std::uint8_t m_firstEvent = 0;
    int m_stop = -1;
    std::mutex m_mutex;
    std::vector<Damage> m_seen;
    std::thread m_thread;
};
