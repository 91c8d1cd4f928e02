/*
 * Checks which WAVE files are accepted and what sound comes out of them. ParseWave gets files
 * built in memory from a table of well-formed and broken cases, where a refusal is an empty
 * optional. ReadWaveFile gets files written to a temporary directory, to test what it adds to
 * parsing: the size limit and the missing file.
 */
#include "sound/WaveFile.h"
#include "WaveBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {
using namespace wave_bytes;

// The sound a case should give. Samples stay interleaved in file order, not split by channel.
struct Expected {
    unsigned channels;
    unsigned sampleRate;
    std::vector<std::int16_t> samples;
};

struct ParseCase {
    std::string name;
    QByteArray bytes;
    std::optional<Expected> expected; // nothing: the file is refused
};

// GoogleTest uses this to describe the parameter by its name rather than by its bytes.
void PrintTo(const ParseCase& parse, std::ostream* out) {
    *out << parse.name;
}

// The cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
QByteArray Samples(std::initializer_list<std::int16_t> values) {
    QByteArray bytes;
    for (const std::int16_t value : values) {
        bytes += Le16(static_cast<std::uint16_t>(value));
    }
    return bytes;
}

// A data chunk longer than the file is cut to what is there: 100 bytes declared with 6 present
// give three samples. Whole frames alone count, so three stereo samples give two. An unknown chunk
// that overruns the file is refused instead, as no format or data can be found after it. In the
// cases, mid(8) drops a chunk's id and size, leaving the 16-byte format body to be wrapped in
// another header.
std::vector<ParseCase> ParseCases() {
    const QByteArray mono = FormatChunk(1, 44100);
    const QByteArray stereo = FormatChunk(2, 22050);
    const QByteArray fourSamples = Samples({1, -2, 32767, -32768});
    return {
        {"mono", Riff(mono + Chunk("data", fourSamples)),
         Expected{1, 44100, {1, -2, 32767, -32768}}},
        {"stereo", Riff(stereo + Chunk("data", fourSamples)),
         Expected{2, 22050, {1, -2, 32767, -32768}}},
        {"empty data", Riff(mono + Chunk("data", {})), Expected{1, 44100, {}}},
        {"other chunks skipped, odd one padded",
         Riff(Chunk("LIST", "abc") + mono + Chunk("fact", "12345") + Chunk("data", fourSamples)),
         Expected{1, 44100, {1, -2, 32767, -32768}}},
        {"longer format chunk",
         Riff(Chunk("fmt ", mono.mid(8) + Le16(0)) + Chunk("data", fourSamples)),
         Expected{1, 44100, {1, -2, 32767, -32768}}},
        {"data cut short by the file's end", Riff(mono + RawChunk("data", 100, Samples({5, 6, 7}))),
         Expected{1, 44100, {5, 6, 7}}},
        {"odd byte count in data", Riff(mono + RawChunk("data", 5, Samples({5, 6}) + "x")),
         Expected{1, 44100, {5, 6}}},
        {"stereo ends in half a frame", Riff(stereo + Chunk("data", Samples({1, 2, 3}))),
         Expected{2, 22050, {1, 2}}},
        {"more channels than samples", Riff(FormatChunk(65535, 8000) + Chunk("data", fourSamples)),
         Expected{65535, 8000, {}}},
        {"data declared near 4 GiB", Riff(mono + RawChunk("data", 0xFFFFFFFE, Samples({8, 9}))),
         Expected{1, 44100, {8, 9}}},

        {"too short", QByteArray("RIFF\0\0\0\0WAV", 11), std::nullopt},
        {"not RIFF", "RIFX" + Riff(mono + Chunk("data", fourSamples)).mid(4), std::nullopt},
        {"not WAVE", Riff(mono + Chunk("data", fourSamples)).replace("WAVE", "AVI "), std::nullopt},
        {"no format", Riff(Chunk("data", fourSamples)), std::nullopt},
        {"format after data", Riff(Chunk("data", fourSamples) + mono), std::nullopt},
        {"no data", Riff(mono), std::nullopt},
        {"float samples", Riff(FormatChunk(1, 44100, 3, 32) + Chunk("data", fourSamples)),
         std::nullopt},
        {"8-bit samples", Riff(FormatChunk(1, 44100, 1, 8) + Chunk("data", fourSamples)),
         std::nullopt},
        {"extensible format", Riff(FormatChunk(1, 44100, 0xFFFE) + Chunk("data", fourSamples)),
         std::nullopt},
        {"no channels", Riff(FormatChunk(0, 44100) + Chunk("data", fourSamples)), std::nullopt},
        {"no sample rate", Riff(FormatChunk(1, 0) + Chunk("data", fourSamples)), std::nullopt},
        {"format chunk too short",
         Riff(RawChunk("fmt ", 14, mono.mid(8, 14)) + Chunk("data", fourSamples)), std::nullopt},
        {"format chunk past the end", Riff(RawChunk("fmt ", 40, mono.mid(8))), std::nullopt},
        {"unknown chunk declared at 4 GiB",
         Riff(RawChunk("junk", 0xFFFFFFFF, {}) + mono + Chunk("data", fourSamples)), std::nullopt},
        // Read as a signed 32-bit size (-8), this one would keep the parser on itself for ever.
        {"unknown chunk that wraps a 32-bit offset",
         Riff(RawChunk("junk", 0xFFFFFFF8, {}) + mono + Chunk("data", fourSamples)), std::nullopt},
        {"format declared at 4 GiB", Riff(RawChunk("fmt ", 0xFFFFFFF0, mono.mid(8))), std::nullopt},
    };
}

class ParseWaveTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWaveTest, GivesTheSoundOrRefuses) {
    const ParseCase& parse = GetParam();
    const std::optional<WaveSound> sound = ParseWave(parse.bytes);
    // Must stop the test on a mismatch: the checks below dereference the expected sound whenever
    // one was parsed. For a refused file this is the whole check.
    ASSERT_EQ(sound.has_value(), parse.expected.has_value());
    if (sound) {
        EXPECT_EQ(sound->channels, parse.expected->channels);
        EXPECT_EQ(sound->sampleRate, parse.expected->sampleRate);
        EXPECT_EQ(sound->samples, parse.expected->samples);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseWaveTest, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             // GoogleTest takes just letters, digits and underscores here, so
                             // "8-bit samples" becomes "8_bit_samples". Names must still differ
                             // after this replacement.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// A valid sound file of exactly `size` bytes: a mono format chunk and a data chunk filling the
// rest.
QByteArray SoundFileOfSize(qsizetype size) {
    // An empty sound, built to measure the headers: 12 bytes of RIFF, 24 of format chunk and 8 of
    // data header make 44. The size asked for must be at least that, or the unsigned data size
    // would wrap.
    const QByteArray head = Riff(FormatChunk(1, 8000) + RawChunk("data", 0, {}));
    const auto dataSize = static_cast<std::uint32_t>(size - head.size());
    // RawChunk adds no pad byte, so an odd size comes out exact too.
    return Riff(FormatChunk(1, 8000) + RawChunk("data", dataSize, QByteArray(dataSize, '\1')));
}

TEST(ReadWaveFileTest, ReadsUpToTheSizeLimitAndRefusesLargerOrMissingFiles) {
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its bytes are written out before ReadWaveFile
    // opens it. EXPECT is used because ASSERT cannot return from a lambda that gives a value.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QByteArray fits = SoundFileOfSize(kMaxWaveFileSize);
    ASSERT_EQ(fits.size(), kMaxWaveFileSize);
    const QByteArray tooLarge = SoundFileOfSize(kMaxWaveFileSize + 1);
    ASSERT_TRUE(ParseWave(tooLarge)) << "refused for its size only";

    const std::optional<WaveSound> read = ReadWaveFile(write("fits.wav", fits));
    ASSERT_TRUE(read);
    // The 44 bytes of headers are taken off, and a 16-bit sample takes two bytes.
    EXPECT_EQ(read->samples.size(), std::size_t((kMaxWaveFileSize - 44) / 2));
    EXPECT_FALSE(ReadWaveFile(write("large.wav", tooLarge)));
    EXPECT_FALSE(ReadWaveFile(dir.filePath("missing.wav")));
}
} // namespace
