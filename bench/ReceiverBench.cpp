// Cost of one receive batch at the sizes a serial read delivers: 1 byte (a UART that hands
// bytes over one by one), 20 bytes (one frame) and 1024 bytes (a full read). The window batch
// includes both data exchanges and the trace drawing; the core batch is the same transfer,
// framing and decoding without window or trace.
#include "ByteQueueChannel.h"
#include "monitor/FrameReceiverCore.h"
#include "monitor/MonitorDlg.h"
#include "record/FrameDescription.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
// The line carries at most 192 frames a second.
constexpr double kLineFramesPerSecond = 192;

// One second of the module's stream: frames of types '0' to '3' with a moving wave, one beat.
std::vector<std::uint8_t> OneSecondOfFrames() {
    std::vector<std::uint8_t> stream;
    for (int frame = 0; frame < static_cast<int>(kLineFramesPerSecond); ++frame) {
        const QByteArray body = QByteArray::number(frame % 4) +
                                QByteArray::number(frame * 37 % 1000).rightJustified(4, '0') +
                                "05" + (frame == 0 ? "H" : "@") + "0720980152";
        stream.push_back(FrameReceiver::kStx);
        stream.insert(stream.end(), body.begin(), body.end());
        stream.push_back(FrameReceiver::kEtx);
    }
    return stream;
}

// Hands out the next `size` bytes of the endless stream.
class StreamSource {
public:
    template <class Sink> void Next(std::size_t size, Sink&& sink) {
        for (std::size_t index = 0; index < size; ++index) {
            sink(m_stream[m_position]);
            m_position = (m_position + 1) % m_stream.size();
        }
    }

private:
    std::vector<std::uint8_t> m_stream = OneSecondOfFrames();
    std::size_t m_position = 0;
};

struct CountingOutput final : FrameReceiver::FrameOutput {
    void PlotSample(std::optional<std::uint32_t> sample) override {
        benchmark::DoNotOptimize(sample);
        ++frames;
    }
    void SetBarLevel(std::uint8_t level) override { benchmark::DoNotOptimize(level); }
    std::int64_t frames = 0;
};

void ReportFrames(benchmark::State& state, std::int64_t frames) {
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x_line_rate"] = benchmark::Counter(
        static_cast<double>(frames) / kLineFramesPerSecond, benchmark::Counter::kIsRate);
}

// The window's OnCommReceive: read exchange, drawing objects, framing, decoding with trace
// steps, write exchange. The batch's bytes are placed in the stream ring as its transfer does
// (the channel's ring belongs to the reader), and that placing is timed with the batch.
void MonitorWindowBatch(benchmark::State& state) {
    auto dlg = std::make_unique<CMonitorDlg>(); // no beep player: silent
    dlg->Create();
    dlg->show();
    StreamSource source;
    const auto size = static_cast<std::size_t>(state.range(0));
    std::int64_t frames = 0;
    for (auto _ : state) {
        source.Next(size, [&](std::uint8_t byte) {
            FrameReceiver::StoreStreamByte(*dlg, byte);
            frames += byte == FrameReceiver::kEtx ? 1 : 0;
        });
        dlg->OnCommReceive(1, 0);
    }
    ReportFrames(state, frames);
    dlg->Destroy();
}

// Transfer from the channel, framing and decoding, without the window and without the trace,
// into `output`, which counts the frames.
template <class Output> void RunCoreBatches(benchmark::State& state, Output& output) {
    auto monitor = std::make_unique<MonitorState>();
    ByteQueueChannel channel;
    StreamSource source;
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        source.Next(size, [&](std::uint8_t byte) { channel.bytes.push_back(byte); });
        FrameReceiver::TransferStream(*monitor, channel, static_cast<std::uint32_t>(size));
        benchmark::DoNotOptimize(FrameReceiver::DrainStream(*monitor, output));
    }
    ReportFrames(state, output.frames);
}

void ReceiverCoreBatch(benchmark::State& state) {
    CountingOutput output;
    RunCoreBatches(state, output);
}

// The core batch with what the recording and the trends take of every frame: each describes the
// decoded frame as frames.csv and the trend rows hold it.
void ObservedCoreBatch(benchmark::State& state) {
    struct DescribingOutput final : FrameReceiver::FrameOutput {
        void PlotSample(std::optional<std::uint32_t>) override { ++frames; }
        void SetBarLevel(std::uint8_t) override {}
        void FrameDecoded(const protocol::DecodedFrame& frame) override {
            for (int consumer = 0; consumer < 2; ++consumer) {
                benchmark::DoNotOptimize(DescribeFrame(frame));
            }
        }
        std::int64_t frames = 0;
    };
    DescribingOutput output;
    RunCoreBatches(state, output);
}
} // namespace

BENCHMARK(MonitorWindowBatch)->Arg(1)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceiverCoreBatch)->Arg(1)->Arg(20)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(ObservedCoreBatch)->Arg(1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
