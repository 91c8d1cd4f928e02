#pragma once

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>

namespace tools {

// Makes SIGINT, SIGTERM and SIGHUP (the terminal closed) arrive as readable data on the
// returned descriptor (-1 when it cannot) instead of interrupting: blocked in the calling thread
// and every thread it starts later. A write to a peer that has gone fails with EPIPE instead of
// ending the program.
inline int ReadStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

} // namespace tools
