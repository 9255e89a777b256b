/*
 * Tests the XML language table through the LanguageTest fixture. Each test writes files into Lang,
 * loads one by name through the fixture's TXMLLanguage, and checks the free lookups Translate and
 * TranslateOrKey. They cover which elements count as entries and the conversion of texts into the
 * file's declared code page. They also cover how a failed load clears the table, listing
 * languages, choosing the start-up language from the settings, and lookups racing reloads on
 * another thread.
 */
#include "LanguageFixture.h"
#include "common/uFileUtils.h"
#include "common/uXML.h"
#include "localization/uLanguageNames.h"
#include "settings/uSettings.h"

#include <atomic>
#include <gmock/gmock.h>
#include <thread>

namespace quillora::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A UTF-8 file whose root Language element carries the code page; body goes in verbatim, so it
// must close its own elements.
std::string LanguageFile(int codePage, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language CodePage=\"" + std::to_string(codePage) +
           "\">\n" + body + "</Language>\n";
}

TEST_F(LanguageTest, LoadsEntriesAndLooksThemUpByExactKey) {
    WriteLanguageFile("English.xml",
                      LanguageFile(1252, "  <string name=\"cSbtnOK\">OK</string>\n"
                                         "  <!-- a comment is not an entry -->\n"
                                         "  <string name=\"cSbtnOK\">Okay</string>\n"
                                         "  <String name=\"cSCapital\">capital S</String>\n"
                                         "  <STRING name=\"cSUpper\">upper case</STRING>\n"
                                         "  <text name=\"cSOther\">other element</text>\n"
                                         "  <group><string name=\"cSNested\">too deep</string></group>\n"
                                         "  <string name=\"cSEmpty\"/>\n"
                                         "  <string name=\"cSMixed\">a<b>b</b>c</string>\n"));
    // The name is given without ".xml"; the file is looked up in the fixture's Lang folder.
    ASSERT_TRUE(language->LoadLanguage("English"));
    EXPECT_EQ(language->CodePage(), 1252);

    struct Case {
        std::string key;
        std::string translated;
        std::string orKey;
    };
    // Only direct children of the root named "string", in any letter case, are entries. Keys
    // themselves match case-sensitively. An empty element counts as missing, and mixed content
    // joins its text to "abc". A miss gives "" from Translate and the key itself from
    // TranslateOrKey.
    const std::vector<Case> cases = {
        {"cSbtnOK", "OK", "OK"}, // the first of two entries wins
        {"cSBTNOK", "", "cSBTNOK"},
        {"cSCapital", "capital S", "capital S"},
        {"cSUpper", "upper case", "upper case"},
        {"cSOther", "", "cSOther"},
        {"cSNested", "", "cSNested"},
        {"cSEmpty", "", "cSEmpty"},
        {"cSMixed", "abc", "abc"},
        {"Uploading video", "", "Uploading video"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Translate(c.key), c.translated) << c.key;
        EXPECT_EQ(TranslateOrKey(c.key), c.orKey) << c.key;
    }
}

TEST_F(LanguageTest, ConvertsTextsIntoTheCodePageOfTheFile) {
    // Both texts are written as UTF-8, but Translate returns them as bytes of page 1251.
    WriteLanguageFile("Russian.xml", LanguageFile(1251, "<string name=\"cSError\">Ошибка</string>\n"
                                                        "<string name=\"cSMixed\">Grüße €</string>\n"));
    // The same texts, stored in the file as Windows-1251 bytes and declared so.
    WriteLanguageFile("Russian1251.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                         "<Language CodePage=\"1251\"><string name=\"cSError\">"
                                         "\xCE\xF8\xE8\xE1\xEA\xE0</string></Language>");
    WriteLanguageFile("German.xml", LanguageFile(1252, "<string name=\"cSError\">Grüße €</string>\n"));
    WriteLanguageFile("Unknown.xml", LanguageFile(99999, "<string name=\"cSError\">Grüße</string>\n"));

    ASSERT_TRUE(language->LoadLanguage("Russian"));
    EXPECT_EQ(Translate("cSError"), "\xCE\xF8\xE8\xE1\xEA\xE0");
    // "ü" and "ß" are missing from 1251 and become "?", while "€" exists there under another byte
    // than in 1252.
    EXPECT_EQ(Translate("cSMixed"), "Gr??e \x88"); // what Windows-1251 lacks becomes "?"
    ASSERT_TRUE(language->LoadLanguage("Russian1251"));
    EXPECT_EQ(Translate("cSError"), "\xCE\xF8\xE8\xE1\xEA\xE0");
    ASSERT_TRUE(language->LoadLanguage("German"));
    EXPECT_EQ(Translate("cSError"), "Gr\xFC\xDF\x65 \x80");
    ASSERT_TRUE(language->LoadLanguage("Unknown")); // a page the system lacks: Windows-1252
    EXPECT_EQ(Translate("cSError"), "Gr\xFC\xDF\x65");
}

TEST_F(LanguageTest, MissingFileLeavesNoEntries) {
    WriteLanguageFile("English.xml", LanguageFile(1252, "<string name=\"cSbtnOK\">OK</string>\n"));
    ASSERT_TRUE(language->LoadLanguage("English"));
    ASSERT_EQ(Translate("cSbtnOK"), "OK");

    // A failed load does not keep the previous table: entries are gone and CodePage falls back to
    // 0.
    EXPECT_FALSE(language->LoadLanguage("Klingon"));
    EXPECT_EQ(Translate("cSbtnOK"), "");
    EXPECT_EQ(TranslateOrKey("cSbtnOK"), "cSbtnOK");
    EXPECT_EQ(language->CodePage(), 0);
    EXPECT_FALSE(language->LoadLanguage(""));
}

TEST_F(LanguageTest, BadFilesAreErrorsThatNameTheFile) {
    struct Case {
        std::string name;
        std::string content;
        std::string reason;
        std::vector<std::string> keptKeys; // entries read before the failure
    };
    // Each broken file must throw EXMLError whose message holds the file's full path and the
    // reason, e.g. the line of the nameless entry. keptKeys lists the texts, not the keys, that
    // are left over.
    const std::vector<Case> cases = {
        {"Malformed",
         "<Language CodePage=\"1252\">\n<string name=\"a\">A</string>\n<string name=\"b\">B</Language>",
         "line 3",
         {}},
        {"Empty", "", "empty", {}},
        {"NoCodePage", "<Language>\n<string name=\"a\">A</string>\n</Language>", "CodePage", {}},
        {"WordCodePage",
         "<Language CodePage=\"cp1252\"><string name=\"a\">A</string></Language>",
         "CodePage",
         {}},
        {"EmptyCodePage", "<Language CodePage=\"\"><string name=\"a\">A</string></Language>", "CodePage", {}},
        {"NoName",
         "<Language CodePage=\"1252\">\n<string name=\"a\">A</string>\n<string name=\"b\">B</string>\n"
         "<String>nameless</String>\n<string name=\"c\">C</string>\n</Language>",
         "line 4",
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        // A good table is loaded first so each case can show that the failed load also drops
        // "old".
        WriteLanguageFile("Good.xml", LanguageFile(1252, "<string name=\"old\">old</string>\n"));
        ASSERT_TRUE(language->LoadLanguage("Good"));
        WriteLanguageFile(c.name + ".xml", c.content);
        // A return instead of an exception counts as a failure.
        try {
            language->LoadLanguage(c.name);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const EXMLError& error) {
            EXPECT_THAT(error.what(), HasSubstr(LangFolder() + "/" + c.name + ".xml")) << c.name;
            EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.name << ": " << error.what();
        }
        EXPECT_EQ(Translate("old"), "") << c.name;
        std::vector<std::string> kept;
        for (const std::string key : {"a", "b", "c"}) {
            if (!Translate(key).empty()) {
                kept.push_back(Translate(key));
            }
        }
        EXPECT_EQ(kept, c.keptKeys) << c.name;
    }
}

TEST_F(LanguageTest, WithoutAProgramLanguageEveryLookupIsEmpty) {
    // Undoes the fixture's SetUp for this test; TearDown setting nullptr again does no harm.
    SetProgramLanguage(nullptr);
    EXPECT_EQ(Translate("cSbtnOK"), "");
    EXPECT_EQ(TranslateOrKey("cSbtnOK"), "cSbtnOK");
}

TEST_F(LanguageTest, ListsEveryFileOfTheFolderAsALanguage) {
    WriteLanguageFile("Russian.xml", LanguageFile(1251, ""));
    WriteLanguageFile("readme.txt", "not a language");
    WriteLanguageFile("English.xml", LanguageFile(1252, ""));
    WriteLanguageFile("German.xml", LanguageFile(1252, ""));
    WriteLanguageFile("sub/Nested.xml", LanguageFile(1252, ""));
    // Every file directly in Lang is listed without its extension, whatever that is; the subfolder
    // is not searched. "readme" sorts between German and Russian, so the order ignores letter
    // case.
    EXPECT_THAT(ListLanguages(), ElementsAre("English", "German", "readme", "Russian"));
    // "readme" is listed from readme.txt, but loading looks for readme.xml.
    EXPECT_FALSE(language->LoadLanguage("readme")); // no readme.xml
}

TEST_F(LanguageTest, StartUpLanguageComesFromTheSettings) {
    WriteLanguageFile("English.xml", LanguageFile(1252, "<string name=\"cSbtnOK\">OK</string>\n"));
    WriteLanguageFile("German.xml", LanguageFile(1252, "<string name=\"cSbtnOK\">German OK</string>\n"));
    WriteLanguageFile("Russian.xml", LanguageFile(1251, "<string name=\"cSbtnOK\">ОК</string>\n"));
    // With neither setting written the start-up language is English.
    EXPECT_EQ(LanguageNameFromSettings(), "English"); // no settings at all

    struct Case {
        std::string languageSetting;
        std::string languageIdSetting;
        std::string name;
        std::string okText;
    };
    // A non-empty Language setting wins. Otherwise LanguageID is mapped like LanguageNameFromLCID,
    // so a non-number or empty text gives English. An identifier the table lacks gives an empty
    // name that no file matches.
    const std::vector<Case> cases = {
        {"", "1031", "German", "German OK"},
        {"", "3079", "German", "German OK"},
        {"", "1049", "Russian", "\xCE\xCA"},
        {"Russian", "1031", "Russian", "\xCE\xCA"}, // "Language" wins over "LanguageID"
        {"", "German", "English", "OK"},            // not a whole number
        {"", "", "English", "OK"},
        {"", "1120", "", ""}, // not in the table: no file, empty texts
    };
    for (const Case& c : cases) {
        // Both settings are written in every case, so no value carries over from the case before.
        WriteRegString(kSettingsKey, "Language", c.languageSetting);
        WriteRegString(kSettingsKey, "LanguageID", c.languageIdSetting);
        const std::string name = LanguageNameFromSettings();
        EXPECT_EQ(name, c.name);
        // Loading must succeed exactly when a name came back; the empty name fails and leaves
        // every lookup empty.
        EXPECT_EQ(language->LoadLanguage(name), !c.name.empty()) << c.name;
        EXPECT_EQ(Translate("cSbtnOK"), c.okText) << c.name;
    }
}

// One thread switches languages over and over while others look texts up: every lookup finds the
// text of one whole table, never a half-built or empty one.
TEST_F(LanguageTest, LookupsStayConsistentWhileAnotherThreadLoads) {
    std::string first;
    std::string second;
    // Both files hold the same 100 keys with different texts, so any mix-up or empty result is
    // detectable.
    for (int i = 0; i < 100; ++i) {
        const std::string key = "cSKey" + std::to_string(i);
        first += "<string name=\"" + key + "\">first " + key + "</string>\n";
        second += "<string name=\"" + key + "\">second " + key + "</string>\n";
    }
    WriteLanguageFile("First.xml", LanguageFile(1252, first));
    WriteLanguageFile("Second.xml", LanguageFile(1252, second));
    ASSERT_TRUE(language->LoadLanguage("First"));

    std::atomic<bool> loading{true};
    std::atomic<int> inconsistent{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            int round = 0;
            // Readers go on while loading lasts and for at least 100 rounds, so each makes at
            // least 100 lookups even if loading ends first.
            while (loading || round < 100) {
                const std::string key = "cSKey" + std::to_string(round++ % 100);
                const std::string text = Translate(key);
                // An empty text, from a table caught half-built or cleared, counts as inconsistent
                // just like a wrong one.
                if (text != "first " + key && text != "second " + key) {
                    ++inconsistent;
                }
            }
        });
    }
    // 200 loads alternate, starting with Second and ending with First.
    for (int i = 0; i < 200; ++i) {
        language->LoadLanguage(i % 2 == 0 ? "Second" : "First");
    }
    loading = false;
    for (std::thread& reader : readers) {
        reader.join();
    }
    // Every lookup of every reader must have matched one of the two whole tables.
    EXPECT_EQ(inconsistent, 0);
}

} // namespace
} // namespace quillora::test
