#include "common/uFormEncoding.h"
#include "common/uMainThread.h"
#include "diagnostics/uDebug.h"

#include <TestEnvironment.h>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDebugMode(true);
        SetDebugSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        SetDebugSink(nullptr);
        SetDebugMode(false);
    }
    std::vector<std::string> lines;
};

TEST(DebugSwitchTest, RecognisesTheSwitchInAnyLetterCaseAndPosition) {
    struct Case {
        std::vector<std::string> arguments;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{"quillora", "-debug"}, true},
        {{"quillora", "upload", "-DEBUG"}, true},
        {{"quillora", "-DeBuG", "list"}, true},
        {{"-debug"}, true}, // the program's own path counts too
        {{"quillora", "--debug"}, false},
        {{"quillora", "-debugx"}, false},
        {{"quillora", "debug"}, false},
        {{"quillora", " -debug"}, false},
        {{"quillora"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasDebugSwitch(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
    }
}

TEST_F(DebugLogTest, WritesNothingWhileDebugModeIsOff) {
    SetDebugMode(false);
    DebugLog("THTTPWrapper.Create");
    EXPECT_TRUE(lines.empty());
}

TEST_F(DebugLogTest, LineCarriesTimeStampAndMessage) {
    DebugLog("THTTPWrapper.Get  http://example.test/a%20b");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], MatchesRegex(R"(\[[^]]+\] THTTPWrapper\.Get  http://example\.test/a%20b)"));
}

TEST(LogTimeTest, LeavesTheTimeOutAtExactlyMidnight) {
    std::tm midnight{};
    midnight.tm_year = 2026 - 1900;
    midnight.tm_mon = 11;
    midnight.tm_mday = 13;
    midnight.tm_isdst = -1;
    const auto atMidnight = std::chrono::system_clock::from_time_t(std::mktime(&midnight));

    const test::TScopedEnv locale{"LC_ALL", "C"}; // a 24-hour clock, whatever the user's locale
    const std::string dateOnly = FormatLogTime(atMidnight);
    EXPECT_EQ(dateOnly.find(':'), std::string::npos) << dateOnly;
    const std::string withTime = FormatLogTime(atMidnight + std::chrono::seconds(1));
    EXPECT_EQ(withTime.rfind(dateOnly + " ", 0), 0u) << withTime;
    EXPECT_NE(withTime.find("00:00:01"), std::string::npos) << withTime;
    EXPECT_NE(FormatLogTime(atMidnight + std::chrono::milliseconds(1)), dateOnly);
}

// The user's LC_TIME decides the date and time formats. The locales are built into a folder of the
// test's own, so they exist whatever the machine has installed.
class LogTimeLocaleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Locales = std::make_unique<test::TTempFolder>();
        for (const std::string name : {"de_DE", "en_US"}) {
            const std::string command = "localedef -i " + name + " -f UTF-8 '" +
                                        (Locales->Path() / (name + ".UTF-8")).string() + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    static void TearDownTestSuite() { Locales.reset(); }

    static std::string StampUnder(const std::string& timeLocale, std::chrono::system_clock::time_point when) {
        const test::TScopedEnv path{"LOCPATH", Locales->Path().string()};
        const test::TScopedEnv all{"LC_ALL", ""};
        const test::TScopedEnv time{"LC_TIME", timeLocale};
        return FormatLogTime(when);
    }

    static inline std::unique_ptr<test::TTempFolder> Locales;
};

TEST_F(LogTimeLocaleTest, DateAndTimeFollowTheUsersLocale) {
    std::tm afternoon{};
    afternoon.tm_year = 2026 - 1900;
    afternoon.tm_mon = 11;
    afternoon.tm_mday = 13;
    afternoon.tm_hour = 14;
    afternoon.tm_min = 5;
    afternoon.tm_sec = 9;
    afternoon.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&afternoon));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"de_DE.UTF-8", "13.12.2026 14:05:09"},
        {"en_US.UTF-8", "12/13/2026 02:05:09 PM"},
        {"C", "12/13/26 14:05:09"},
        {"xx_NOWHERE.UTF-8", "12/13/26 14:05:09"}, // not installed: the C locale's formats
    };
    for (const auto& [timeLocale, expected] : cases) {
        EXPECT_EQ(StampUnder(timeLocale, when), expected) << timeLocale;
    }
}

TEST_F(DebugLogTest, MasksEveryFormOfARegisteredSecret) {
    const std::string secret = "p@ss w&rd,1";
    RegisterSecret(secret);
    DebugLog("typed " + secret);
    DebugLog("PostQuery: login=joe&password=" + HTTPEncode(secret));
    DebugLog("sent password=" + EncodeFormValue(HTTPEncode(secret)));
    ForgetSecret(secret);
    DebugLog("after " + secret);

    EXPECT_THAT(lines, ElementsAre(::testing::EndsWith("typed ********"),
                                   ::testing::EndsWith("PostQuery: login=joe&password=********"),
                                   ::testing::EndsWith("sent password=********"),
                                   ::testing::EndsWith("after " + secret)));
}

// Each byte percent-encoded, with lower-case or upper-case digits.
std::string PercentEncoded(const std::string& text, bool lowerCase) {
    std::string out;
    char piece[4];
    for (const unsigned char c : text) {
        std::snprintf(piece, sizeof piece, lowerCase ? "%%%02x" : "%%%02X", c);
        out += piece;
    }
    return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(DebugLogTest, MasksEveryTextThatDecodesToASecret) {
    const std::string secret = "p &s#s%w+rd \xC3\xA9t\xC3\xA9";
    RegisterSecret(secret);
    const std::vector<std::string> forms = {
        secret,
        Replaced(secret, " ", "%20"),                     // a GET address
        Replaced(HTTPEncode(secret), "%C3%A9", "%c3%a9"), // re-encoded in lower case
        PercentEncoded(secret, true),
        PercentEncoded(secret, false),
        Replaced(PercentEncoded(secret, false), "%20", "+"),
        EncodeFormValue(HTTPEncode(secret)),
        Replaced(EncodeFormValue(HTTPEncode(secret)), "%25C3", "%25c3"),
        EncodeFormValue(secret),
    };
    for (const std::string& form : forms) {
        EXPECT_EQ(RedactSecrets("a=" + form + "&b=1"), "a=********&b=1") << form;
    }
    // Text that only resembles it stays.
    EXPECT_EQ(RedactSecrets("p &s#s%w+rd"), "p &s#s%w+rd");
    ForgetSecret(secret);
}

// The forms a website reflects a token or password in: an HTML page, a JSON answer, an Authorization
// header, a hexadecimal dump.
TEST_F(DebugLogTest, MasksASecretThatAWebsiteReflectsInAnotherEncoding) {
    const std::string secret = "s3\"cr<t&\xC3\xA9\xF0\x9F\x98\x80"; // é and an emoji
    RegisterSecret(secret);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"value=\"s3&quot;cr&lt;t&amp;&#233;&#x1F600;\"", "value=\"********\""},
        {"value=\"s3&#34;cr&#60;t&#38;\xC3\xA9&#128512;\"", "value=\"********\""},
        {R"({"token":"s3\"cr\u003ct\u0026\u00e9\ud83d\ude00"})", R"({"token":"********"})"},
        {R"({"token":"s3\"cr<t&\u00E9\uD83D\uDE00"})", R"({"token":"********"})"},
        // base64 of "joe:" + secret, as in a Basic Authorization header
        {"Authorization: Basic am9lOnMzImNyPHQmw6nwn5iA", "Authorization: Basic ********"},
        // base64 (standard and URL alphabets) of the secret alone, padded or not
        {"t=czMiY3I8dCbDqfCfmIA=; x", "t=********; x"},
        {"t=czMiY3I8dCbDqfCfmIA x", "t=******** x"},
        // a JSON document inside base64 (URL alphabet), the secret escaped in it
        {"jwt eyJ0IjogInMzXCJjcjx0JsOp8J-YgCJ9.x", "jwt ********.x"},
        {"jwt eyJ0IjogInMzXCJjcjx0Jlx1MDBlOVx1ZDgzZFx1ZGUwMCJ9.x", "jwt ********.x"},
        {"hex 73332263723c7426c3a9f09f9880 end", "hex ******** end"},
        {"hex 73332263723C7426C3A9F09F9880 end", "hex ******** end"},
        // Look-alikes stay.
        {"Basic am9lOnBhc3N3b3Jk s3&quot;cr", "Basic am9lOnBhc3N3b3Jk s3&quot;cr"},
        {"7333226372 deadbeef", "7333226372 deadbeef"},
    };
    for (const auto& [logged, shown] : cases) {
        EXPECT_EQ(RedactSecrets(logged), shown) << logged;
    }
    ForgetSecret(secret);
}

TEST_F(DebugLogTest, SecretStaysMaskedUntilEveryRegistrationIsForgotten) {
    RegisterSecret("hunter2");
    RegisterSecret("hunter2");
    ForgetSecret("hunter2");
    DebugLog("hunter2");
    ForgetSecret("hunter2");
    DebugLog("hunter2");
    EXPECT_THAT(lines, ElementsAre(::testing::EndsWith("] ********"), ::testing::EndsWith("] hunter2")));
}

TEST_F(DebugLogTest, EmptySecretMasksNothing) {
    RegisterSecret("");
    DebugLog("plain text");
    EXPECT_THAT(lines, ElementsAre(::testing::EndsWith("] plain text")));
    EXPECT_EQ(RedactSecrets("plain text"), "plain text");
}

TEST_F(DebugLogTest, LinesFromWorkerThreadsReachTheMainThreadInOrder) {
    TMainThreadQueue mainThread;
    const auto mainId = std::this_thread::get_id();
    std::vector<std::thread::id> appendedOn;
    SetDebugSink(
        [&](const std::string& line) {
            appendedOn.push_back(std::this_thread::get_id());
            lines.push_back(line);
        },
        &mainThread);

    constexpr int kThreads = 4;
    constexpr int kLinesEach = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i) {
                DebugLog("worker " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(lines.empty()) << "nothing may be appended before the main thread runs its queue";
    mainThread.ProcessPending();

    ASSERT_EQ(lines.size(), std::size_t{kThreads * kLinesEach});
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        const auto at = line.find("worker ");
        ASSERT_NE(at, std::string::npos);
        int thread = 0;
        int index = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "worker %d line %d", &thread, &index), 2);
        EXPECT_EQ(index, next[thread]++) << line;
    }
    for (const auto id : appendedOn) {
        EXPECT_EQ(id, mainId);
    }
}

} // namespace
} // namespace quillora
