// The faults of writers' threads reach the event thread, whole and in order.
#include "record/FaultHandOver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The faults are reported from a second thread, while the callback must run on the thread that
// owns the event loop. The list told needs no lock because only that callback fills it, during
// processEvents below.
TEST(FaultHandOver, TellsEachFaultOnTheEventThreadWithItsTagInTheOrderTheyCame) {
    const auto eventThread = std::this_thread::get_id();
    std::vector<std::pair<std::uint64_t, std::string>> told;
    FaultHandOver handOver([&](std::uint64_t tag, const RecordFault& fault) {
        EXPECT_EQ(std::this_thread::get_id(), eventThread);
        told.emplace_back(tag, fault.file + ": " + fault.reason);
    });
    const RecordWriter::FaultHandler first = handOver.Reporter(1);
    const RecordWriter::FaultHandler second = handOver.Reporter(2);
    std::thread writer([&] {
        first({"frames.csv", "No space left on device"});
        second({"trend.csv", "Input/output error"});
        first({"signals.edf", "cannot write"});
    });
    writer.join();
    // All three reports have returned by now, so an empty list shows that a handler only queues
    // its fault and does not call the callback itself.
    EXPECT_TRUE(told.empty()) << "told before the event loop ran";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline turns a lost fault into a failed comparison below instead of a test that hangs.
    while (told.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The tags come out as 1, 2, 1: the order holds across both handlers and is not grouped by
    // tag.
    EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, std::string>>{
                        {1, "frames.csv: No space left on device"},
                        {2, "trend.csv: Input/output error"},
                        {1, "signals.edf: cannot write"}}));
}

TEST(FaultHandOver, DropsWhatWasNotToldWhenItEnds) {
    int told = 0;
    {
        FaultHandOver handOver([&](std::uint64_t, const RecordFault&) { ++told; });
        // The fault is still queued when the scope ends, because no events are processed inside
        // it. The counter lives outside the scope, so a late call would be counted.
        handOver.Reporter()({"events.csv", "Input/output error"});
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
}

} // namespace
