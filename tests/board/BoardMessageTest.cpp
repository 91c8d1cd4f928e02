// The payloads as the board reads them: what the publisher sends, and what it must skip.
#include "board/BoardMessage.h"
#include "publish/Payloads.h"

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using board::Parsed;

// The time ends in 123 ms, so the equality checks below pass only if the payload's time text keeps
// the milliseconds in both directions.
const board::WallTime kTime{std::chrono::milliseconds(1'797'000'000'123)};

// Turns the publisher's QByteArray into the std::string handed to the parser, byte for byte.
std::string Text(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Each payload is built by the publisher's own function and read back by the board's parser, so a
// change of format on one side alone fails here. The outcome is asserted before message is
// dereferenced, because message holds a value only for Parsed::Message.
TEST(BoardMessageTest, ReadsWhatThePublisherSends) {
    // The prefix has a slash of its own, so the topic must be split after the whole prefix:
    // "plant/a" is taken off, and line-3/COM1/status gives the key {line-3, COM1}.
    const auto status =
        board::ParseMessage("plant/a", "plant/a/line-3/COM1/status",
                            Text(publish::StatusPayload(
                                "link-lost", {"orteva-dazi-rec", "1.0", "/dev/ttyUSB0"}, kTime)),
                            true);
    ASSERT_EQ(status.outcome, Parsed::Message);
    EXPECT_EQ(status.message->module, (board::ModuleKey{"line-3", "COM1"}));
    EXPECT_TRUE(status.message->retained);
    // std::get throws when the body holds another type, so this line also checks that the topic's
    // last level chose the right kind of message.
    const auto& state = std::get<board::StatusMessage>(status.message->body);
    EXPECT_EQ(state.state, board::ModuleState::LinkLost);
    EXPECT_EQ(state.since, kTime);
    EXPECT_EQ(state.device, "/dev/ttyUSB0");

    TrendSecond second;
    second.spo2 = 97;
    // The publisher takes this value in tenths: 15 here is read back as 1.5. The pulse is left
    // unset so that it goes out as null.
    second.pi = 15;
    second.status = 0x4B;
    const auto numerics = board::ParseMessage("orteva-dazi", "orteva-dazi/s/m/numerics",
                                              Text(publish::NumericsPayload(second, 830, kTime)));
    ASSERT_EQ(numerics.outcome, Parsed::Message);
    const auto& readings = std::get<board::NumericsMessage>(numerics.message->body);
    EXPECT_EQ(readings.time, kTime);
    EXPECT_EQ(readings.spo2, 97.0);
    EXPECT_EQ(readings.pulse, std::nullopt); // null, not 0
    EXPECT_EQ(readings.pi, 1.5);
    EXPECT_EQ(readings.status, 0x4B);
    EXPECT_FALSE(readings.linkLost);

    // 0 and 65535 are the ends of the 16-bit range. Both must come back unchanged, so a zero is
    // kept as a sample.
    const std::uint32_t samples[] = {512, 530, 0, 65535};
    const auto pleth = board::ParseMessage("orteva-dazi", "orteva-dazi/s/m/pleth",
                                           Text(publish::PlethPayload(kTime, 100.0, 41, samples)));
    ASSERT_EQ(pleth.outcome, Parsed::Message);
    const auto& wave = std::get<board::PlethMessage>(pleth.message->body);
    EXPECT_EQ(wave.sequence, 41u);
    EXPECT_EQ(wave.rate, 100.0);
    EXPECT_EQ(wave.samples, (std::vector<int>{512, 530, 0, 65535}));

    const auto event = board::ParseMessage(
        "orteva-dazi", "orteva-dazi/s/m/events",
        Text(publish::EventPayload(kTime, 95.5, "raise:spo2-low", 88.0, "SpO2 88% below 90%")));
    ASSERT_EQ(event.outcome, Parsed::Message);
    const auto& happened = std::get<board::EventMessage>(event.message->body);
    EXPECT_EQ(happened.kind, "raise:spo2-low");
    EXPECT_EQ(happened.value, 88.0);
    EXPECT_EQ(happened.seconds, 95.5);
    EXPECT_EQ(happened.text, "SpO2 88% below 90%");
}

// NotOurs is decided by the topic and Malformed by the payload. The NotOurs rows all carry the
// valid status, so their topic alone can be the cause.
TEST(BoardMessageTest, TopicsOutsideTheBoardsAreNotItsAndBadPayloadsOnItsAreSkipped) {
    const std::string status = R"({"state":"online","since":"2026-12-16T07:13:02.120Z"})";
    struct Case {
        const char* topic;
        std::string payload;
        Parsed outcome;
    };
    // A topic needs the exact prefix and then three levels, none of them empty; "orteva-dazix"
    // shows that matching the first letters is not enough. Among the bad payloads, a time without
    // its Z, a number sent as text, a status of 1000, a negative sample or rate and an empty kind
    // each spoil the whole message. The last row is a valid status followed by spaces, which JSON
    // allows, so only its size can get it refused.
    const Case cases[] = {
        {"orteva-dazi/s/m/status", status, Parsed::Message},
        {"orteva-dazi/s/m/other", status, Parsed::NotOurs},
        {"orteva-dazi/s/m/status/more", status, Parsed::NotOurs},
        {"orteva-dazi/s/status", status, Parsed::NotOurs},
        {"orteva-dazi//m/status", status, Parsed::NotOurs},
        {"orteva-dazix/s/m/status", status, Parsed::NotOurs},
        {"other/s/m/status", status, Parsed::NotOurs},
        {"orteva-dazi/s/m/status", "", Parsed::Malformed},
        {"orteva-dazi/s/m/status", "not json", Parsed::Malformed},
        {"orteva-dazi/s/m/status", "[1,2]", Parsed::Malformed},
        {"orteva-dazi/s/m/status", R"({"state":"asleep","since":"2026-12-16T07:13:02.120Z"})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/status", R"({"state":"online","since":"yesterday"})", Parsed::Malformed},
        {"orteva-dazi/s/m/status", R"({"state":"online","since":"2026-12-16T07:13:02.120"})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/status", R"({"state":"online","since":"5166-12-16T07:13:02.120Z"})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/numerics", R"({"time":"2026-12-16T07:13:02.120Z"})", Parsed::Malformed},
        {"orteva-dazi/s/m/numerics",
         R"({"time":"2026-12-16T07:13:02.120Z","spo2":{"value":"97"},"pulse":{"value":null},)"
         R"("pi":{"value":null},"status":null,"linkLost":false})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/numerics",
         R"({"time":"2026-12-16T07:13:02.120Z","spo2":{"value":97},"pulse":{"value":null},)"
         R"("pi":{"value":null},"status":1000,"linkLost":false})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/pleth",
         R"({"time":"2026-12-16T07:13:02.120Z","rate":100,"sequence":1,"samples":[1,-2]})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/pleth",
         R"({"time":"2026-12-16T07:13:02.120Z","rate":-1,"sequence":1,"samples":[]})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/events",
         R"({"time":"2026-12-16T07:13:02.120Z","seconds":1,"kind":"","value":null,"text":""})",
         Parsed::Malformed},
        {"orteva-dazi/s/m/status", status + std::string(board::kLargestPayload, ' '),
         Parsed::Malformed},
    };
    for (const Case& c : cases) {
        const auto parsed = board::ParseMessage("orteva-dazi", c.topic, c.payload);
        // The payload is cut to 120 characters because the last row is longer than
        // kLargestPayload.
        EXPECT_EQ(parsed.outcome, c.outcome) << c.topic << " " << c.payload.substr(0, 120);
        // A message must be present exactly when the outcome is Message, so a half-read one is not
        // handed out.
        EXPECT_EQ(parsed.message.has_value(), c.outcome == Parsed::Message) << c.topic;
    }
}

} // namespace
