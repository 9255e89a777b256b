/*
 * Checks the language layer in two ways. The first test loads each shipped language file through
 * TXMLLanguage from a temporary program folder. It then compares every LanguageText lookup with
 * the file's entries, which FileEntries reads with its own QXmlStreamReader. The other tests scan
 * the GUI sources: Literals splits source text into string literals, each tagged with its
 * statement. IsTextForTheReader drops keys, identifiers, paths, fixed names and texts inside
 * technical calls. TextsForTheReader reports whatever is left as "line: text", and that report
 * must be empty for every source file.
 */
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillora {
namespace {

// Each name is both the file name under data/Lang and the name that LoadLanguage takes.
const char* const kShippedLanguages[] = {"English", "German", "Russian"};

// The entries of a shipped language file as the file writes them, read apart from the program's reader.
std::vector<std::pair<QString, QString>> FileEntries(const std::string& name) {
    QXmlStreamReader reader(QByteArray::fromStdString(test::SourceFile("data/Lang/" + name + ".xml")));
    std::vector<std::pair<QString, QString>> entries;
    while (!reader.atEnd()) {
        // Element names are compared without regard to case, so a String element counts as well.
        // readElementText consumes the element, so its text is not met again as a separate token.
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name().compare(QStringLiteral("string"), Qt::CaseInsensitive) == 0) {
            const QString key = reader.attributes().value("name").toString();
            entries.emplace_back(key, reader.readElementText());
        }
    }
    // A parse error stops the loop at atEnd, so this check reports it instead of quietly returning
    // a short list.
    EXPECT_FALSE(reader.hasError()) << name << ": " << reader.errorString().toStdString();
    return entries;
}

TEST(LanguageTextTest, EveryTextOfTheShippedLanguagesReachesTheWindowsAsTheFileWritesIt) {
    for (const char* name : kShippedLanguages) {
        test::TTempFolder folder;
        folder.Write(std::string("Lang/") + name + ".xml",
                     test::SourceFile(std::string("data/Lang/") + name + ".xml"));
        // The environment variable points the program folder at the temporary copy, so
        // LoadLanguage finds the Lang file just written there.
        const test::TScopedEnv programFolder("QUILLORA_PROGRAM_FOLDER", folder.Path().string());
        const auto language = std::make_shared<TXMLLanguage>();
        ASSERT_TRUE(language->LoadLanguage(name));
        SetProgramLanguage(language);
        std::set<QString> keys;
        for (const auto& [key, text] : FileEntries(name)) {
            // The first entry of a key is the one looked up.
            if (keys.insert(key).second) {
                EXPECT_EQ(LanguageText(key.toStdString().c_str()), text) << name << ": " << key.toStdString();
            }
        }
        // More than 150 distinct keys guards against a file that parses but yields almost nothing,
        // which would let the loop pass without checking much.
        EXPECT_GT(keys.size(), 150U) << name;
        // The program-wide language is cleared before the next file, so no language stays set once
        // the test is over.
        SetProgramLanguage(nullptr);
    }
}

// A string literal of a source file, with the code of the statement it stands in.
struct TLiteral {
    int Line = 0;
    std::string Text;
    std::string Statement;
};

// The string literals of C++ source, escapes read; comments, character literals and preprocessor lines
// are left out.
std::vector<TLiteral> Literals(const std::string& source) {
    std::vector<TLiteral> literals;
    std::size_t statementStart = 0; // the first literal of the statement being read
    std::string statement;
    int line = 1;
    bool lineHasCode = false;
    // endStatement gives the statement text gathered so far to every literal pushed since the last
    // boundary. A statement ends at ;, { or }, so the literals of a call spread over several lines
    // share one statement.
    const auto endStatement = [&] {
        for (std::size_t index = statementStart; index < literals.size(); ++index) {
            literals[index].Statement = statement;
        }
        statementStart = literals.size();
        statement.clear();
    };
    for (std::size_t at = 0; at < source.size(); ++at) {
        const char c = source[at];
        const auto next = [&](std::size_t ahead) {
            return at + ahead < source.size() ? source[at + ahead] : '\0';
        };
        if (c == '\n') {
            ++line;
            lineHasCode = false;
            // Newlines become spaces, so a statement over several lines, such as DebugLog("..." +
            // error), still reads as one text when the technical calls are searched for.
            statement += ' ';
        } else if (c == '/' && next(1) == '/') {
            // The scan jumps to just before the newline, so the newline branch still counts the
            // line. In a last line with no newline, find gives npos; npos - 1 plus the loop's
            // increment then ends the scan.
            at = source.find('\n', at) - 1;
        } else if (c == '/' && next(1) == '*') {
            const std::size_t end = source.find("*/", at + 2);
            // Newlines inside the block comment are counted, so later literals keep their correct
            // line numbers. The scan then stands on the slash that closes the comment.
            line += static_cast<int>(std::count(source.begin() + static_cast<long>(at),
                                                source.begin() + static_cast<long>(end), '\n'));
            at = end + 1;
        } else if (c == '#' && !lineHasCode) {
            at = source.find('\n', at) - 1;
        } else if (c == '\'') {
            // The closing quote is searched for past the first character, or past the escape pair
            // when the literal starts with a backslash. So '\'' ends at its third quote, and '"'
            // does not open a string.
            at = source.find('\'', at + (next(1) == '\\' ? 3 : 2));
            statement += "' '";
        } else if (c == 'R' && next(1) == '"') {
            const std::size_t open = source.find('(', at);
            const std::string close = ")" + source.substr(at + 2, open - at - 2) + "\"";
            const std::size_t end = source.find(close, open);
            literals.push_back({line, source.substr(open + 1, end - open - 1), {}});
            // The lines inside the raw text are counted only after the literal is recorded, so the
            // literal keeps the line it starts on.
            line +=
                static_cast<int>(std::count(literals.back().Text.begin(), literals.back().Text.end(), '\n'));
            at = end + close.size() - 1;
            statement += "\"\"";
        } else if (c == '"') {
            std::string text;
            for (++at; at < source.size() && source[at] != '"'; ++at) {
                if (source[at] == '\\') {
                    ++at;
                    // Only \n and \t are translated. Any other escaped character stands for
                    // itself, which is how Click \"here\" reads as Click "here".
                    text += source[at] == 'n' ? '\n' : source[at] == 't' ? '\t' : source[at];
                } else {
                    text += source[at];
                }
            }
            literals.push_back({line, text, {}});
            // The statement gets an empty pair of quotes instead of the text, so a call name
            // written inside a literal cannot match a technical call.
            statement += "\"\"";
        } else if (c == ';' || c == '{' || c == '}') {
            endStatement();
        } else {
            statement += c;
        }
        // lineHasCode turns true at the first non-blank character that is not #, so only a # that
        // comes first on its line counts as a directive.
        if (c != '\n' && c != ' ' && c != '\t') {
            lineHasCode = lineHasCode || c != '#';
        }
    }
    endStatement();
    return literals;
}

// Calls whose texts are for programs, logs or the terminal, not for the windows' reader.
const char* const kTechnicalCalls[] = {
    "DebugLog(",      "std::cerr",         "std::cout",     "setObjectName(",
    "setStyleSheet(", "createMethodCall(", "createSignal(", "Q_CLASSINFO(",
};

// Texts that no window shows as they are, or that are the same in every language: names, a D-Bus
// signal, the launcher entry's address, a settings value, the markup of a link and the version's "V".
const std::set<std::string> kLanguageFreeTexts = {
    "Quillora",
    "Ostrandel",
    "ActionInvoked",
    "application://%1.desktop",
    "HeaderState",
    "<a href=\"%1\">%2</a>",
    "V ",
    // the libraries of the About box and their licences
    "Qt 6",
    "Nettle",
    "GLib",
    "MIT",
    "LGPL 2.1",
    "LGPL 3.0",
    "LGPL 3.0 / GPL 2.0",
};

// A text written in the code that a window would show as it is, instead of taking it from the language.
bool IsTextForTheReader(const TLiteral& literal) {
    // regex_match must cover the whole text. A literal is rejected if it has no letter at all, is
    // a cS key, or looks like a lower-case identifier or path such as list-add. It is also
    // rejected if it starts with -, /, :, #, . or a backslash and has no space, as :/icons/add.svg
    // and #2f3b52 do, or if it is one of the fixed texts.
    static const std::regex letter("[A-Za-z]");
    static const std::regex key("cS[A-Za-z0-9_]+");
    static const std::regex identifier("[a-z][A-Za-z0-9_.:/-]*");
    static const std::regex pathOrColour("[-/:#.\\\\][^ ]*");
    if (!std::regex_search(literal.Text, letter) || std::regex_match(literal.Text, key) ||
        std::regex_match(literal.Text, identifier) || std::regex_match(literal.Text, pathOrColour) ||
        kLanguageFreeTexts.contains(literal.Text)) {
        return false;
    }
    // A literal is excused when its statement contains a technical call anywhere, so a text joined
    // to other values across lines inside DebugLog is still left out.
    for (const char* call : kTechnicalCalls) {
        if (literal.Statement.find(call) != std::string::npos) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> TextsForTheReader(const std::string& source) {
    std::vector<std::string> texts;
    for (const TLiteral& literal : Literals(source)) {
        if (IsTextForTheReader(literal)) {
            // The line number tells where each reported text sits in its file.
            texts.push_back(std::to_string(literal.Line) + ": " + literal.Text);
        }
    }
    return texts;
}

TEST(LanguageTextTest, TheCheckForWrittenInTextsFindsThemAndOnlyThem) {
    struct TCase {
        const char* Source;
        std::vector<std::string> Found;
    };
    const TCase cases[] = {
        {"label->setText(\"Save\");", {"1: Save"}},
        {"box(this, QString(\"The file %1 is gone.\").arg(name));", {"1: The file %1 is gone."}},
        {"auto* ok = new QPushButton(\"&OK\", this);", {"1: &OK"}},
        {"title(R\"(Two\nlines)\");\nx(\"Next\");", {"1: Two\nlines", "3: Next"}},
        {"const char* kHint = \"Click \\\"here\\\"\";", {"1: Click \"here\""}},
        {"label->setText(LanguageText(\"cSbtnOK\"));", {}},
        {"form->setObjectName(\"AboutForm\");", {}},
        {"DebugLog(\"The form failed: \" +\n    error);", {}},
        {"// label->setText(\"Save\");\n/* \"Old text\" */ x('\"');", {}},
        {"#include \"gui/Some File.h\"\nicon(\"list-add\", \":/icons/add.svg\", \"#2f3b52\");", {}},
        {"app.setApplicationName(\"Quillora\");", {}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TextsForTheReader(c.Source), c.Found) << c.Source;
    }
}

TEST(LanguageTextTest, NoWindowShowsATextWrittenInTheCode) {
    // The sources are reached from the test data folder two levels up, under src/gui, and both
    // .cpp and .h files are scanned.
    const std::filesystem::path folder = test::TestDataFolder().parent_path().parent_path() / "src" / "gui";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream source;
        source << file.rdbuf();
        EXPECT_EQ(TextsForTheReader(source.str()), std::vector<std::string>()) << entry.path().string();
        ++files;
    }
    // More than 40 scanned files guards against a wrong folder that would leave the scan empty and
    // let the test pass.
    EXPECT_GT(files, 40U);
}

} // namespace
} // namespace quillora
