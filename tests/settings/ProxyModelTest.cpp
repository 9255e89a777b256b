/*
 * Checks how the stored connection settings and the fields of the proxy dialog turn into each
 * other. ProxyFieldsFromSettings fills the fields, and ApplyProxyFields writes them back into the
 * global connection settings and reports whether it took the port text. Each fixture instance
 * resets those settings when it is destroyed, so no case leaks into the next test.
 */
#include "SettingsFixture.h"
#include "settings/uProxyModel.h"

#include <gmock/gmock.h>

namespace quillora {

// Defined in the settings' own namespace, so that EXPECT_EQ finds it, and PrintTo, by
// argument-dependent lookup when it compares and reports TConnectionSettings.
bool operator==(const TConnectionSettings& a, const TConnectionSettings& b) {
    return a.Mode == b.Mode && a.ProxyHost == b.ProxyHost && a.ProxyPort == b.ProxyPort &&
           a.ProxyUsername == b.ProxyUsername && a.ProxyPassword == b.ProxyPassword;
}

void PrintTo(const TConnectionSettings& s, std::ostream* out) {
    *out << "{" << (s.Mode == cmProxy ? "proxy" : "direct") << ", " << s.ProxyHost << ":" << s.ProxyPort
         << ", " << s.ProxyUsername << "/" << s.ProxyPassword << "}";
}

namespace {

using test::SettingsFixture;

class ProxyModelTest : public SettingsFixture {
protected:
    ~ProxyModelTest() override { SetConnectionSettings({}); }
};

TEST_F(ProxyModelTest, AuthenticationIsShownForAUserNameThatIsMoreThanBlanks) {
    const std::pair<std::string, bool> cases[] = {
        {"me", true}, {" me ", true}, {"", false}, {"   ", false}, {"\t\r\n ", false}};
    // Authentication follows whether the user name holds anything but blanks, while the name
    // itself comes through unchanged, blanks included.
    for (const auto& [username, shown] : cases) {
        const TProxyFields fields = ProxyFieldsFromSettings({cmProxy, "proxy", 3128, username, "pw"});
        EXPECT_EQ(fields.Authentication, shown) << '"' << username << '"';
        EXPECT_EQ(fields.Username, username);
    }
}

TEST_F(ProxyModelTest, TheSettingsShowAsFields) {
    const TProxyFields fields = ProxyFieldsFromSettings({cmProxy, "proxy.example", 8080, "me", "pw"});
    EXPECT_TRUE(fields.UseProxy);
    EXPECT_EQ(fields.Host, "proxy.example");
    EXPECT_EQ(fields.Port, "8080");
    EXPECT_EQ(fields.Password, "pw");
    EXPECT_FALSE(ProxyFieldsFromSettings({}).UseProxy);
}

TEST_F(ProxyModelTest, ApplyingPutsTheFieldsIntoTheConnectionSettings) {
    struct TCase {
        const char* Name;
        TProxyFields Fields;
        bool PortAccepted;
        TConnectionSettings Expected;
    };
    // A port with blanks around it is not trimmed; it is refused like any other text that is no
    // number.
    const std::vector<TCase> cases = {
        {"proxy with login",
         {true, "proxy", "3128", true, "me", "pw"},
         true,
         {cmProxy, "proxy", 3128, "me", "pw"}},
        {"direct keeps host and port",
         {false, "proxy", "3128", true, "me", "pw"},
         true,
         {cmDirect, "proxy", 3128, "me", "pw"}},
        {"empty port is 0", {true, "proxy", "", false, "", ""}, true, {cmProxy, "proxy", 0, "", ""}},
        {"no authentication empties the login",
         {true, "proxy", "3128", false, "me", "pw"},
         true,
         {cmProxy, "proxy", 3128, "", ""}},
        {"a port that is no number keeps the old one",
         {true, "proxy", "31x", false, "", ""},
         false,
         {cmProxy, "proxy", 9999, "", ""}},
        {"blanks around the port",
         {true, "proxy", " 80", false, "", ""},
         false,
         {cmProxy, "proxy", 9999, "", ""}},
    };
    // Each case starts from direct settings filled with "old" and port 9999. A refused port
    // therefore shows as 9999 while the other fields are still applied, and a cleared login shows
    // as empty rather than "old".
    for (const TCase& c : cases) {
        SetConnectionSettings({cmDirect, "old", 9999, "old", "old"});
        EXPECT_EQ(ApplyProxyFields(c.Fields), c.PortAccepted) << c.Name;
        EXPECT_EQ(GetConnectionSettings(), c.Expected) << c.Name;
    }
}

} // namespace
} // namespace quillora
