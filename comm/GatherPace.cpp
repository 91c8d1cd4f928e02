#include "comm/GatherPace.h"

#include <algorithm>

std::chrono::microseconds GatherPace::AfterRead(std::uint32_t bytes, Clock::time_point now) {
    m_bytesSincePause += bytes;
    if (bytes >= m_bufferSize) {
        return {}; // more is waiting
    }
    std::chrono::microseconds pause = m_maxPause;
    if (m_pauseStart) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(now - *m_pauseStart);
        // Time to fill the buffer at the rate seen since the last pause began.
        const auto fill = elapsed * static_cast<std::int64_t>(m_bufferSize) /
                          static_cast<std::int64_t>(std::max<std::uint64_t>(m_bytesSincePause, 1));
        pause = std::min(pause, fill);
    }
    m_pauseStart = now;
    m_bytesSincePause = 0;
    return pause;
}
