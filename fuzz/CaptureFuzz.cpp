// Feeds arbitrary files to the capture reader, which takes captures from other people. It must
// never crash, and what it returns must be exactly what the file says: the reads it accepts,
// written again, give back the file up to where reading stopped.
#include "record/CaptureFormat.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "capture reader invariant broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::istringstream in(file);
    capture::Reader reader(in);
    std::string error;
    if (!reader.ReadHeader(error)) {
        Check(!error.empty(), "a refused header without a reason");
        return 0;
    }
    std::vector<std::uint8_t> again = capture::Header();
    capture::Read read;
    std::chrono::microseconds last{};
    capture::Reader::Result result;
    while ((result = reader.Next(read, error)) == capture::Reader::Result::Read) {
        Check(!read.bytes.empty() && read.bytes.size() <= capture::kMaxReadBytes, "read size");
        Check(read.time >= last, "time went backwards");
        last = read.time;
        capture::AppendRead(again, read.time, read.bytes);
    }
    Check(again.size() <= size && std::equal(again.begin(), again.end(), data),
          "the reads written again differ from the file");
    Check(result != capture::Reader::Result::End || again.size() == size,
          "the end of the capture left bytes unread");
    Check(result != capture::Reader::Result::Malformed || !error.empty(),
          "a malformed read without a reason");
    return 0;
}
