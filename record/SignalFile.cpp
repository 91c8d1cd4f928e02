/*
 * Queues wave samples, readings and events, writes them as one-second EDF+ records, and can repair
 * a file left unfinished. The Add methods only queue; WriteComplete and Finish drain the queues
 * through WriteRecord, which opens the file on first use. No record is written before Settle fixes
 * the frame rate, since the rate sets the header, the record size and where frames fall. m_records
 * is at once the second the next record covers, the base index of m_seconds and the length Fail
 * cuts the file to.
 */
#include "record/SignalFile.h"

#include "base/ErrorText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace edf {

namespace {
using std::chrono::microseconds;

// EDF+ annotation times are written in units of 100 microseconds.
constexpr std::int64_t kOnsetUnitsPerSecond = 10000;
constexpr std::int64_t kMicrosecondsPerOnsetUnit = 100;
constexpr std::size_t kFixedHeaderSize = 256;
constexpr std::size_t kSignalHeaderSize = 256;
// The offsets follow from the field widths Open writes: 8 + 80 + 80 + 8 + 8 = 184, then 8 + 44
// more = 236, then 8 + 8 more = 252. Changing a width there moves them.
constexpr std::size_t kRecordCountOffset = 236;
constexpr std::size_t kRecordCountWidth = 8;
constexpr std::size_t kHeaderBytesOffset = 184;
constexpr std::size_t kSignalCountOffset = 252;
// Per signal, the fields before its samples-per-record field: label, transducer, dimension,
// physical and digital limits, prefilter.
constexpr std::size_t kFieldsBeforeSamples = 16 + 80 + 8 + 8 + 8 + 8 + 8 + 80;
constexpr std::size_t kSamplesFieldWidth = 8;
constexpr char kAnnotationLabel[] = "EDF Annotations";
constexpr std::size_t kEdfSignals = kSignals.size() + 1; // with the annotation signal

// A missing reading becomes the digital minimum (-1, or -10 for PI). Comparing unsigned before the
// cast holds a huge value at the maximum instead of letting it turn negative.
int Reading(const std::optional<std::uint32_t>& value, const SignalDefinition& definition) {
    if (!value) {
        return definition.digitalMinimum;
    }
    return static_cast<int>(
        std::min<std::uint32_t>(*value, static_cast<std::uint32_t>(definition.digitalMaximum)));
}

// `text` left-aligned in a field of `width` characters, cut to fit.
void Field(std::string& out, const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    out += field;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "+12.0345": an onset in seconds, as EDF+ writes it.
std::string Onset(std::int64_t units) {
    std::string text = "+" + std::to_string(units / kOnsetUnitsPerSecond);
    // Padding to four digits comes before the trailing zeros go: 120500 units leave 500, then
    // "0500", then "05", so "+12.05". Unpadded it would read "+12.5".
    if (const std::int64_t fraction = units % kOnsetUnitsPerSecond; fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(fraction));
        std::string decimals = digits;
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text;
}

// An annotation's text may hold no byte that ends or separates annotations.
std::string AnnotationText(const std::string& text) {
    std::string clean = text;
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == '\0' || c == '\x14' || c == '\x15'; },
        ' ');
    return clean;
}

// EDF samples are 16-bit two's complement, low byte first on any machine: 9999 (0x270F) goes out
// as 0F 27, -1 as FF FF.
void AppendSample(std::string& out, int value) {
    const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out += static_cast<char>(sample & 0xFF);
    out += static_cast<char>(sample >> 8);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// pwrite leaves the file position alone, and the padding to full width leaves no digit of an older
// count behind.
bool WriteRecordCount(int fd, std::uint64_t records) {
    std::string field;
    Field(field, std::to_string(records), kRecordCountWidth);
    return ::pwrite(fd, field.data(), field.size(), kRecordCountOffset) ==
           static_cast<ssize_t>(field.size());
}

std::size_t HeaderSize() {
    return kFixedHeaderSize + kEdfSignals * kSignalHeaderSize;
}
} // namespace

SignalRecording::SignalRecording(std::filesystem::path path,
                                 std::chrono::system_clock::time_point start)
    : m_path(std::move(path)), m_start(start) {
    const auto whole =
        std::chrono::system_clock::from_time_t(std::chrono::system_clock::to_time_t(m_start));
    // The header holds the start in whole seconds, so the rest is added to the onsets instead: a
    // start 250 ms past the second gives 2500.
    m_subsecond = std::chrono::duration_cast<microseconds>(m_start - whole).count() /
                  kMicrosecondsPerOnsetUnit;
}

SignalRecording::~SignalRecording() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void SignalRecording::AddFrame(const FrameRow& row) {
    m_estimate.Add(row.time);
    // A frame without a wave sample leaves the wave at its previous height.
    if (row.pleth) {
        m_lastPleth = static_cast<std::int16_t>(std::min<std::uint32_t>(
            *row.pleth, static_cast<std::uint32_t>(kSignals[kPleth].digitalMaximum)));
    }
    // Each frame adds exactly one sample, even without a wave value, because a sample's position
    // is its time: skipping one would shift all that follow.
    m_pleth.push_back(m_lastPleth);
    if (row.beat) {
        AddEvent(RecordEvent{row.time, kBeatText, row.frame});
    }
}

void SignalRecording::AddSecond(const TrendSecond& second) {
    if (second.second < m_records) {
        return; // its record is written already
    }
    // The front of m_seconds belongs to the next record. With 3 records written, second 5 goes to
    // index 2, and the resize fills the gap with seconds that have no readings. A second given
    // twice replaces the earlier one.
    const std::uint64_t index = second.second - m_records;
    if (index >= m_seconds.size()) {
        m_seconds.resize(index + 1);
    }
    m_seconds[index] = second;
}

void SignalRecording::AddEvent(const RecordEvent& event) {
    // A frame's onset needs the rate and m_lead, both unknown until Settle; an event with only a
    // time can be placed at once.
    if (event.frame && !m_rate) {
        m_unplaced.push_back(event);
    } else {
        Place(event);
    }
}

void SignalRecording::Place(const RecordEvent& event) {
    // With a lead of 28 and 60 frames a second, frame 32 is sample 60 and gets 60 * 10000 / 60 =
    // 10000, one second in. Multiplying first keeps the part below a second.
    const std::int64_t onset = event.frame ? (m_lead + static_cast<std::int64_t>(*event.frame)) *
                                                 kOnsetUnitsPerSecond / *m_rate
                                           : event.time.count() / kMicrosecondsPerOnsetUnit;
    m_annotations.push_back({m_subsecond + onset, AnnotationText(event.text)});
}

void SignalRecording::Settle(int rate) {
    m_rate = rate;
    // Frame 0 came some frames before the first read that held it; the wave starts at its time.
    const auto firstArrival = static_cast<double>(m_estimate.FirstArrival().count()) / 1e6;
    // Takes the arrival as the time of the read's last frame and counts back. At 60 frames a
    // second, a first read of 3 frames at 0.5 s gives 30 - 3 + 1 = 28, so frame 2 lands on sample
    // 30. More frames than the elapsed time explains give 0.
    m_lead =
        std::max<std::int64_t>(0, std::llround(firstArrival * rate) -
                                      static_cast<std::int64_t>(m_estimate.FirstReadFrames()) + 1);
    // Goes in front of the queued samples, which is right only while no record has taken any; the
    // waiting events are placed after it because Place uses m_lead.
    m_pleth.insert(m_pleth.begin(), static_cast<std::size_t>(m_lead),
                   kSignals[kPleth].digitalMinimum);
    for (const RecordEvent& event : m_unplaced) {
        Place(event);
    }
    m_unplaced.clear();
}

// At 60 frames a second: (60 + 3) * 2 + 512 = 638 bytes. Needs m_rate, which is set before the
// file is opened.
std::size_t SignalRecording::RecordSize() const {
    return (static_cast<std::size_t>(*m_rate) + kSignals.size() - 1) * 2 + kAnnotationBytes;
}

bool SignalRecording::Fail(const std::string& reason) {
    // Later failures do not hide the first reason.
    if (m_error.empty()) {
        m_error = reason;
    }
    if (m_fd >= 0) {
        // Whatever part of a record went out is dropped: the file ends with whole records.
        if (::ftruncate(m_fd, static_cast<off_t>(HeaderSize() + m_records * RecordSize())) == 0) {
            WriteRecordCount(m_fd, m_records);
        }
    }
    return false;
}

bool SignalRecording::Open() {
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return Fail(ErrorText(errno));
    }
    const std::time_t startSeconds = std::chrono::system_clock::to_time_t(m_start);
    std::tm local{};
    localtime_r(&startSeconds, &local);
    char date[16];
    char time[16];
    char startdate[32];
    std::strftime(date, sizeof date, "%d.%m.%y", &local);
    std::strftime(time, sizeof time, "%H.%M.%S", &local);
    // EDF+ wants English month names in capitals, while strftime's %b would follow the locale.
    static constexpr std::array<const char*, 12> kMonths{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::snprintf(startdate, sizeof startdate, "%02d-%s-%04d", local.tm_mday,
                  kMonths[static_cast<std::size_t>(local.tm_mon)], local.tm_year + 1900);

    std::string header;
    Field(header, "0", 8);
    Field(header, "X X X X", 80);
    Field(header, std::string("Startdate ") + startdate + " X X orteva-dazi", 80);
    Field(header, date, 8);
    Field(header, time, 8);
    Field(header, std::to_string(HeaderSize()), 8);
    Field(header, "EDF+C", 44);
    Field(header, "-1", kRecordCountWidth); // not known while recording
    Field(header, "1", 8);
    Field(header, std::to_string(kEdfSignals), 4);
    // EDF groups the signal headers by field: all labels, then all transducers, and so on. The
    // annotation signal comes last in each group, as it does in each record.
    const auto each = [&](auto&& field, std::size_t width, const std::string& annotation) {
        for (const SignalDefinition& definition : kSignals) {
            Field(header, field(definition), width);
        }
        Field(header, annotation, width);
    };
    each([](const SignalDefinition& d) { return std::string(d.label); }, 16, kAnnotationLabel);
    each([](const SignalDefinition&) { return std::string(); }, 80, "");
    each([](const SignalDefinition& d) { return std::string(d.dimension); }, 8, "");
    each([](const SignalDefinition& d) { return Number(d.physicalMinimum); }, 8, "-1");
    each([](const SignalDefinition& d) { return Number(d.physicalMaximum); }, 8, "1");
    each([](const SignalDefinition& d) { return std::to_string(d.digitalMinimum); }, 8, "-32768");
    each([](const SignalDefinition& d) { return std::to_string(d.digitalMaximum); }, 8, "32767");
    each([](const SignalDefinition&) { return std::string(); }, 80, "");
    // Pleth is told apart by address, so d has to be the element of kSignals itself, not a copy.
    // The 512 annotation bytes count as 256 two-byte samples.
    each(
        [this](const SignalDefinition& d) {
            return std::to_string(&d == &kSignals[kPleth] ? *m_rate : 1);
        },
        kSamplesFieldWidth, std::to_string(kAnnotationBytes / 2));
    each([](const SignalDefinition&) { return std::string(); }, 32, "");
    if (!WriteAll(m_fd, header.data(), header.size())) {
        // A file without its whole header is no signal file: it goes (it was made here).
        const int error = errno;
        ::close(m_fd);
        // Cleared before Fail, which would otherwise truncate through a closed descriptor.
        m_fd = -1;
        ::unlink(m_path.c_str());
        return Fail(ErrorText(error));
    }
    return true;
}

bool SignalRecording::WriteRecord() {
    if (m_fd < 0 && !Open()) {
        return false;
    }
    const auto rate = static_cast<std::size_t>(*m_rate);
    std::string record;
    record.reserve(RecordSize());
    for (std::size_t sample = 0; sample < rate; ++sample) {
        // Samples can run short only when called from Finish, as WriteComplete waits for a full
        // second of them.
        int value = kSignals[kPleth].digitalMinimum;
        if (!m_pleth.empty()) {
            value = m_pleth.front();
            m_pleth.pop_front();
        }
        AppendSample(record, value);
    }
    TrendSecond second;
    if (!m_seconds.empty()) {
        second = m_seconds.front();
        m_seconds.pop_front();
    }
    AppendSample(record, Reading(second.spo2, kSignals[kSpo2]));
    AppendSample(record, Reading(second.pulse, kSignals[kPulse]));
    AppendSample(record, Reading(second.pi, kSignals[kPi]));

    // With m_subsecond at 2500, record 3 begins at 32500 and its time-keeping entry reads "+3.25".
    const std::int64_t begin =
        m_subsecond + static_cast<std::int64_t>(m_records) * kOnsetUnitsPerSecond;
    std::string annotations = Onset(begin) + "\x14\x14";
    annotations += '\0';
    // The scan below stops at the first annotation not yet due, so they must be in time order; the
    // stable sort keeps equal onsets in the order they came.
    std::stable_sort(m_annotations.begin(), m_annotations.end(),
                     [](const Annotation& a, const Annotation& b) { return a.onset < b.onset; });
    std::size_t taken = 0;
    for (; taken < m_annotations.size(); ++taken) {
        const Annotation& annotation = m_annotations[taken];
        if (annotation.onset >= begin + kOnsetUnitsPerSecond) {
            break; // due in a later record
        }
        std::string entry =
            Onset(std::max<std::int64_t>(annotation.onset, 0)) + "\x14" + annotation.text + "\x14";
        entry += '\0';
        // Stopping here, rather than trying shorter entries further on, keeps annotations in time
        // order across records.
        if (annotations.size() + entry.size() > kAnnotationBytes) {
            break; // the next record takes it
        }
        annotations += entry;
    }
    m_annotations.erase(m_annotations.begin(), m_annotations.begin() + static_cast<long>(taken));
    // Zero bytes fill the unused room, giving all records the one size that Fail and
    // RepairSignalFile count with.
    annotations.resize(kAnnotationBytes, '\0');
    record += annotations;
    if (!WriteAll(m_fd, record.data(), record.size())) {
        return Fail(ErrorText(errno));
    }
    // Counted only when fully written, so Fail cuts off a partial record.
    ++m_records;
    return true;
}

bool SignalRecording::WriteComplete() {
    if (!m_error.empty() || m_finished) {
        return m_error.empty();
    }
    if (!m_rate) {
        if (!m_estimate.Settled()) {
            return true;
        }
        Settle(*m_estimate.Settled());
    }
    // A record needs both its samples and its readings. At 60 frames a second, 130 samples and two
    // seconds give two records and leave 10 samples; with one second queued, only one is written.
    while (m_pleth.size() >= static_cast<std::size_t>(*m_rate) && !m_seconds.empty()) {
        if (!WriteRecord()) {
            return false;
        }
    }
    return true;
}

bool SignalRecording::Finish() {
    if (m_finished) {
        return m_error.empty();
    }
    m_finished = true;
    if (!m_error.empty()) {
        return false;
    }
    if (!m_rate) {
        Settle(m_estimate.Best());
    }
    // Even an empty recording gets one record, which also ensures the file is open for the count
    // below. Annotations left over call for further records, padded with no reading.
    while (m_records == 0 || !m_pleth.empty() || !m_seconds.empty() || !m_annotations.empty()) {
        if (!WriteRecord()) {
            return false;
        }
    }
    if (!WriteRecordCount(m_fd, m_records)) {
        return Fail(ErrorText(errno));
    }
    // Given up before the close, so the destructor does not close it again even when close reports
    // an error.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        m_error = ErrorText(errno);
        return false;
    }
    return true;
}

std::optional<std::uint64_t> RepairSignalFile(const std::filesystem::path& path,
                                              std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorText(errno);
        return std::nullopt;
    }
    // The reason is built before the call, so errno is read before close can change it.
    const auto fail = [&](std::string reason) -> std::optional<std::uint64_t> {
        error = std::move(reason);
        ::close(fd);
        return std::nullopt;
    };
    std::string fixed(kFixedHeaderSize, '\0');
    struct stat status {};
    if (::pread(fd, fixed.data(), fixed.size(), 0) != static_cast<ssize_t>(fixed.size()) ||
        ::fstat(fd, &status) != 0 || fixed.compare(0, 8, "0       ") != 0) {
        return fail("not an EDF file");
    }
    const std::size_t signals =
        std::strtoul(fixed.substr(kSignalCountOffset, 4).c_str(), nullptr, 10);
    const std::size_t headerSize =
        std::strtoul(fixed.substr(kHeaderBytesOffset, 8).c_str(), nullptr, 10);
    // The header size must agree with the signal count (1536 bytes for 5 signals) before both are
    // used to locate fields and records.
    if (signals == 0 || headerSize != kFixedHeaderSize + signals * kSignalHeaderSize ||
        static_cast<std::size_t>(status.st_size) < headerSize) {
        return fail("not an EDF file");
    }
    std::string samplesFields(signals * kSamplesFieldWidth, '\0');
    const auto samplesOffset =
        static_cast<off_t>(kFixedHeaderSize + signals * kFieldsBeforeSamples);
    if (::pread(fd, samplesFields.data(), samplesFields.size(), samplesOffset) !=
        static_cast<ssize_t>(samplesFields.size())) {
        return fail("not an EDF file");
    }
    std::size_t recordSize = 0;
    for (std::size_t signal = 0; signal < signals; ++signal) {
        recordSize +=
            2 * std::strtoul(
                    samplesFields.substr(signal * kSamplesFieldWidth, kSamplesFieldWidth).c_str(),
                    nullptr, 10);
    }
    // The division below needs a size above zero.
    if (recordSize == 0) {
        return fail("not an EDF file");
    }
    // The division drops a partial record: 3550 bytes with a 1536-byte header and 638-byte records
    // leave 2014, so 3 records, and the file is cut to 3450.
    const std::uint64_t records =
        (static_cast<std::size_t>(status.st_size) - headerSize) / recordSize;
    if (::ftruncate(fd, static_cast<off_t>(headerSize + records * recordSize)) != 0 ||
        !WriteRecordCount(fd, records)) {
        return fail(ErrorText(errno));
    }
    if (::close(fd) != 0) {
        error = ErrorText(errno);
        return std::nullopt;
    }
    return records;
}

} // namespace edf
