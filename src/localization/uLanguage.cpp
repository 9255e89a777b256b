/*
 * Holds the texts of one language file as an immutable table behind a shared pointer. Each load
 * swaps in a whole new table, so readers work on a snapshot without holding the lock. LoadLanguage
 * builds the table through ReadLanguageFile, Publish installs it, and Changed is then emitted. A
 * process-wide language object with its own mutex backs the Translate functions, which decode
 * texts from the file's code page into UTF-8.
 */
#include "localization/uLanguage.h"

#include "common/uFileUtils.h"
#include "common/uXML.h"
#include "localization/uCodePages.h"
#include "localization/uLanguageNames.h"
#include "settings/uPaths.h"

#include <filesystem>

namespace quillora {

namespace {

int ReadCodePage(const TXMLNode& root, const std::string& fileName) {
    const std::optional<int> codePage = ParseWholeNumber(root.Attribute("CodePage").value_or(""));
    if (!codePage) {
        // A missing attribute is parsed as empty text, so a missing and a non-numeric value give
        // the same error, at the document element's line.
        throw EXMLError(fileName, root.Line(),
                        "the document element <" + root.Name() + "> has no numeric \"CodePage\" attribute");
    }
    return *codePage;
}

std::mutex gProgramLanguageLock;
std::shared_ptr<TXMLLanguage> gProgramLanguage;

} // namespace

TXMLLanguage::TXMLLanguage() : FTable(std::make_shared<TTable>()) {}

bool TXMLLanguage::LoadLanguage(const std::string& name) {
    // The new table is built apart and put in place whole, also when reading stops half-way.
    auto table = std::make_shared<TTable>();
    table->Name = name;
    bool found = false;
    try {
        found = ReadLanguageFile(GetLangFolder() + name + ".xml", *table);
    } catch (...) {
        // The partial table is published and Changed emitted before the error is passed on, so the
        // entries read so far stay visible.
        Publish(std::move(table));
        Changed.Emit();
        throw;
    }
    Publish(std::move(table));
    Changed.Emit();
    return found;
}

bool TXMLLanguage::ReadLanguageFile(const std::filesystem::path& path, TTable& table) {
    std::error_code error;
    // An error from the file system query counts as no file, and the published table then holds
    // only the name and code page 0.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const TXMLDocument document = TXMLDocument::ParseFile(path);
    const TXMLNode root = document.Root();
    table.CodePage = ReadCodePage(root, path.string());
    for (const TXMLNode& node : root.Children()) {
        // Other elements are skipped, and the element name is compared without regard to ASCII
        // letter case.
        if (AsciiLower(node.Name()) != "string") {
            continue;
        }
        const std::optional<std::string> key = node.Attribute("name");
        if (!key) {
            throw EXMLError(path.string(), node.Line(),
                            "a <" + node.Name() + "> element has no \"name\" attribute");
        }
        table.Strings.push_back({*key, WideToCodePage(node.Text(), table.CodePage)});
    }
    return true;
}

void TXMLLanguage::Publish(std::shared_ptr<const TTable> table) {
    const std::lock_guard<std::mutex> lock(FLock);
    FTable = std::move(table);
}

// The lock guards only the pointer. A copied pointer keeps its table alive after a later Publish,
// so a lookup under way finishes on the old table.
std::shared_ptr<const TXMLLanguage::TTable> TXMLLanguage::Table() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FTable;
}

std::string TXMLLanguage::FindText(const std::string& key) const {
    const std::shared_ptr<const TTable> table = Table();
    // A linear scan in file order, so with duplicate keys the first one wins.
    for (const TStringWithValue& entry : table->Strings) {
        if (entry.Name == key) {
            return entry.Value;
        }
    }
    return {};
}

int TXMLLanguage::CodePage() const {
    return Table()->CodePage;
}

std::string TXMLLanguage::Name() const {
    return Table()->Name;
}

void SetProgramLanguage(std::shared_ptr<TXMLLanguage> language) {
    const std::lock_guard<std::mutex> lock(gProgramLanguageLock);
    gProgramLanguage = std::move(language);
}

std::shared_ptr<TXMLLanguage> ProgramLanguage() {
    const std::lock_guard<std::mutex> lock(gProgramLanguageLock);
    return gProgramLanguage;
}

std::string Translate(const std::string& key) {
    const std::shared_ptr<TXMLLanguage> language = ProgramLanguage();
    return language ? language->FindText(key) : std::string();
}

std::string TranslateOrKey(const std::string& key) {
    std::string text = Translate(key);
    return text.empty() ? key : text;
}

namespace {

std::string LanguageTextAsUtf8(const std::string& text) {
    const std::shared_ptr<TXMLLanguage> language = ProgramLanguage();
    // With no language object, or none loaded yet (code page 0), the text is read as Windows-1252.
    return CodePageToUtf8(text, language && language->CodePage() != 0 ? language->CodePage() : kAnsiCodePage);
}

} // namespace

std::string TranslateUtf8(const std::string& key) {
    return LanguageTextAsUtf8(Translate(key));
}

std::string TranslateOrKeyUtf8(const std::string& key) {
    const std::string text = Translate(key);
    // The key is returned unconverted because it is taken to be UTF-8 already.
    return text.empty() ? key : LanguageTextAsUtf8(text);
}

std::string DisplayText(const std::string& text) {
    // Plain ASCII passes as valid UTF-8 and is returned unchanged; only other text is decoded from
    // the language's page.
    return IsValidUtf8(text) ? text : LanguageTextAsUtf8(text);
}

} // namespace quillora
