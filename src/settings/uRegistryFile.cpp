/*
 * Reads and writes the text form of a registry export for keys under HKEY_CURRENT_USER.
 * TRegFileParser walks the text one character at a time with a position and a line counter,
 * filling a TRegistryDocument whose keys are looked up by lower-cased path. Format writes the
 * document back in the same syntax: the header, then each key with its values. Key and value names
 * match ignoring ASCII letter case, and the first spelling seen is the one kept and written back.
 */
#include "settings/uRegistryFile.h"

#include "common/uFileUtils.h"

#include <algorithm>
#include <cstdio>

namespace quillora {

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00";
const std::string kRoot = "HKEY_CURRENT_USER";
const std::string kUtf8Bom = "\xEF\xBB\xBF";

// Reads the text form of a registry export, keeping track of the line for error messages. Quoted
// texts may span lines; hex data may go on after a backslash at the end of a line.
class TRegFileParser {
public:
    TRegFileParser(const std::string& text, const std::string& fileName) : FText(text), FFileName(fileName) {}

    void Run(TRegistryDocument& document) {
        // A leading kUtf8Bom is skipped before the header check.
        if (FText.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) {
            FPos = kUtf8Bom.size();
        }
        SkipEmptyLines();
        // A text with nothing but blank lines, or no text at all, is an empty registry.
        if (AtEnd()) {
            return;
        }
        // The line number is captured before RestOfLine moves past the line, so the error names
        // the header's own line.
        if (const int line = FLine; RestOfLine() != kHeader) {
            FailAt(line, "the first line is not \"" + kHeader + "\"");
        }
        TRegFileKey* key = nullptr;
        while (true) {
            SkipEmptyLines();
            if (AtEnd()) {
                return;
            }
            const char first = Peek();
            if (first == ';') {
                // Comment lines are consumed whole and not kept, so Format does not write them
                // back.
                RestOfLine();
            } else if (first == '[') {
                // CreateKey also creates every key above this one, and a repeated key header
                // returns the existing key, so its values merge with the earlier section.
                key = &document.CreateKey(KeyHeader());
            } else if (first == '"' || first == '@') {
                // Fail throws, so the dereference below only runs with a key.
                if (key == nullptr) {
                    Fail("a value before the first key");
                }
                key->SetValue(ValueLine());
            } else {
                Fail("a line that is neither a key, a value nor a comment");
            }
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { FailAt(FLine, what); }

    [[noreturn]] void FailAt(int line, const std::string& what) const {
        throw ERegistryFileDamaged("The settings file \"" + FFileName + "\" is damaged at line " +
                                   std::to_string(line) + ": " + what +
                                   ". The file was left as it is; repair or remove it.");
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    char Peek() const { return FText[FPos]; }

    bool AtLineEnd() const {
        // A lone \r counts as a line end only before \n or at the end of the text; elsewhere it is
        // ordinary content.
        return AtEnd() || Peek() == '\n' ||
               (Peek() == '\r' && (FPos + 1 == FText.size() || FText[FPos + 1] == '\n'));
    }

    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) {
            ++FPos;
        }
    }

    void SkipLineEnd() {
        if (!AtEnd() && Peek() == '\r') {
            ++FPos;
        }
        if (!AtEnd() && Peek() == '\n') {
            ++FPos;
            // Lines are counted only at \n, so a bare \r at the very end does not advance FLine.
            ++FLine;
        }
    }

    void SkipEmptyLines() {
        while (true) {
            SkipBlanks();
            if (AtEnd() || !AtLineEnd()) {
                return;
            }
            SkipLineEnd();
        }
    }

    // The rest of the line without trailing blanks; moves to the next line.
    std::string RestOfLine() {
        const std::size_t start = FPos;
        while (!AtLineEnd()) {
            ++FPos;
        }
        std::string line = FText.substr(start, FPos - start);
        // When the line is all blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and the
        // whole line is erased.
        line.erase(line.find_last_not_of(" \t") + 1);
        SkipLineEnd();
        return line;
    }

    void EndOfValue() {
        SkipBlanks();
        if (!AtLineEnd()) {
            Fail("unexpected text after the value");
        }
        SkipLineEnd();
    }

    std::string KeyHeader() {
        const int line = FLine;
        const std::string text = RestOfLine();
        // RestOfLine has trimmed trailing blanks, so a closing bracket followed by spaces still
        // passes. The line starts with '[', so text is never empty here.
        if (text.back() != ']') {
            FailAt(line, "a key name without its closing bracket");
        }
        // Dropping the brackets turns "[HKEY_CURRENT_USER\Software\X]" into
        // "HKEY_CURRENT_USER\Software\X".
        const std::string name = text.substr(1, text.size() - 2);
        const std::string prefix = kRoot + "\\";
        // A name shorter than the prefix fails too, because its substr is shorter than the prefix.
        if (!SameTextAscii(name.substr(0, prefix.size()), prefix)) {
            FailAt(line, "a key outside " + kRoot);
        }
        const std::string path = name.substr(prefix.size());
        if (!IsValidKeyPath(path)) {
            FailAt(line, "an invalid key name");
        }
        return path;
    }

    TRegFileValue ValueLine() {
        TRegFileValue value;
        // "@" names the key's default value, which is kept with an empty name.
        if (Peek() == '@') {
            ++FPos;
        } else {
            value.Name = QuotedText();
        }
        SkipBlanks();
        if (AtEnd() || Peek() != '=') {
            Fail("a value name without \"=\"");
        }
        ++FPos;
        SkipBlanks();
        if (!AtEnd() && Peek() == '"') {
            value.Type = kRegString;
            value.Data = QuotedText();
            EndOfValue();
        } else if (SkipWord("dword:")) {
            value.Type = kRegDword;
            // At most eight digits are read; a ninth digit is left in the text, and EndOfValue
            // then rejects it.
            value.Data = LittleEndianBytes(HexNumber(8), 4);
            EndOfValue();
        } else if (SkipWord("hex")) {
            value.Type = kRegBinary;
            if (!AtEnd() && Peek() == '(') {
                ++FPos;
                // In hex(N): the number N becomes the value's type, so hex(2): gives type 2, while
                // plain hex: is kRegBinary.
                value.Type = HexNumber(8);
                if (!SkipWord(")")) {
                    Fail("a value type without its closing parenthesis");
                }
            }
            if (!SkipWord(":")) {
                Fail("hex data without \":\"");
            }
            // HexBytes consumes the line end itself, so no EndOfValue follows.
            value.Data = HexBytes();
        } else {
            Fail("a value that is neither a text, a dword nor hex data");
        }
        return value;
    }

    bool SkipWord(const std::string& word) {
        // substr stops at the end of the text, so a word running past the end simply fails to
        // match.
        if (!SameTextAscii(FText.substr(FPos, word.size()), word)) {
            return false;
        }
        FPos += word.size();
        return true;
    }

    std::uint32_t HexNumber(std::size_t maxDigits) {
        std::uint32_t number = 0;
        std::size_t digits = 0;
        // Reading stops at the first non-hex character, after maxDigits or at the end; with at
        // most 8 digits the value fits in 32 bits.
        for (; digits < maxDigits && !AtEnd() && HexDigitValue(Peek()) >= 0; ++digits, ++FPos) {
            number = number * 16 + static_cast<std::uint32_t>(HexDigitValue(Peek()));
        }
        if (digits == 0) {
            Fail("a hexadecimal number is missing");
        }
        return number;
    }

    // "01,02,\" line end "  03": byte pairs separated by commas, continued after a backslash.
    std::string HexBytes() {
        std::string bytes;
        SkipBlanks();
        // A list with nothing after "hex:" gives no bytes.
        if (AtLineEnd()) {
            SkipLineEnd();
            return bytes;
        }
        while (true) {
            const int high = AtEnd() ? -1 : HexDigitValue(Peek());
            // Each byte must be exactly two digits, so "1," is rejected rather than read as 01.
            const int low = FPos + 1 < FText.size() ? HexDigitValue(FText[FPos + 1]) : -1;
            if (high < 0 || low < 0) {
                Fail("hex data that is not pairs of hexadecimal digits");
            }
            bytes += static_cast<char>(high * 16 + low);
            FPos += 2;
            SkipBlanks();
            if (AtEnd() || Peek() != ',') {
                // A missing comma ends the list, and EndOfValue then insists on the line end.
                EndOfValue();
                return bytes;
            }
            ++FPos;
            SkipBlanks();
            // A backslash after a comma continues the list on the next line, and blank indentation
            // there is skipped: "01,02,\" followed by "  03" gives the bytes 01 02 03.
            if (!AtEnd() && Peek() == '\\') {
                ++FPos;
                EndOfValue();
                SkipBlanks();
            }
        }
    }

    // A quoted text with \\ and \" escaped; line ends inside are part of the text.
    std::string QuotedText() {
        const int startLine = FLine;
        std::string text;
        ++FPos;
        while (true) {
            if (AtEnd()) {
                FailAt(startLine, "a text without its closing quote");
            }
            const char c = FText[FPos++];
            if (c == '"') {
                return text;
            }
            if (c == '\\') {
                if (AtEnd() || (Peek() != '\\' && Peek() != '"')) {
                    Fail("a backslash that is not followed by \\ or \"");
                }
                text += FText[FPos++];
                continue;
            }
            // Line ends inside the text are kept and counted, so later errors name the right line.
            if (c == '\n') {
                ++FLine;
            }
            text += c;
        }
    }

    // These are references, not copies, so the parser must not outlive the text and file name it
    // was built with.
    const std::string& FText;
    const std::string& FFileName;
    std::size_t FPos = 0;
    int FLine = 1;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // This mirrors QuotedText: only backslash and quote are escaped, so line ends are written
        // raw inside the quotes.
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string HexList(const std::string& bytes) {
    std::string list;
    char pair[4];
    for (const char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(byte));
        // Bytes become lower-case pairs joined by commas with no line wrapping: the bytes 0x01 and
        // 0xAB give "01,ab".
        list += list.empty() ? "" : ",";
        list += pair;
    }
    return list;
}

std::string FormatData(const TRegFileValue& value) {
    char prefix[32];
    if (value.Type == kRegString) {
        return Quoted(value.Data);
    }
    // A DWORD of the wrong length falls through to the hex(type) form, which keeps its bytes.
    if (value.Type == kRegDword && value.Data.size() == 4) {
        std::snprintf(prefix, sizeof prefix, "dword:%08x",
                      static_cast<unsigned>(LittleEndianValue(value.Data)));
        return prefix;
    }
    if (value.Type == kRegBinary) {
        return "hex:" + HexList(value.Data);
    }
    // Any other type uses the hex(N): form, which the parser reads back to the same type.
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.Type);
    return prefix + HexList(value.Data);
}

} // namespace

const TRegFileValue* TRegFileKey::FindValue(const std::string& name) const {
    const auto found = std::find_if(Values.begin(), Values.end(), [&](const TRegFileValue& value) {
        return SameTextAscii(value.Name, name);
    });
    return found == Values.end() ? nullptr : &*found;
}

void TRegFileKey::SetValue(TRegFileValue value) {
    const auto found = std::find_if(Values.begin(), Values.end(), [&](const TRegFileValue& old) {
        return SameTextAscii(old.Name, value.Name);
    });
    if (found == Values.end()) {
        Values.push_back(std::move(value));
        return;
    }
    // The existing name and position are kept, so a name differing only in letter case does not
    // rename the value.
    found->Type = value.Type;
    found->Data = std::move(value.Data);
}

bool TRegistryDocument::TPathOrder::operator()(const std::string& a, const std::string& b) const {
    // Ranking the backslash below every other character makes each key sort directly before its
    // subkeys: "a\b" comes before "a b" and "a-b".
    const auto rank = [](char c) { return c == '\\' ? -1 : static_cast<int>(static_cast<unsigned char>(c)); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
}

TRegistryDocument TRegistryDocument::Parse(const std::string& text, const std::string& fileName) {
    TRegistryDocument document;
    // The parser fills document directly; any failure throws before it is returned.
    TRegFileParser(text, fileName).Run(document);
    return document;
}

std::string TRegistryDocument::Format() const {
    std::string text = kHeader + "\n";
    // Each key is written with its path in the spelling it was first created with.
    for (const auto& [lowered, key] : FKeys) {
        text += "\n[" + kRoot + "\\" + key.Path + "]\n";
        for (const TRegFileValue& value : key.Values) {
            // Value names and string data are quoted with the same escapes the parser accepts.
            text += (value.Name.empty() ? "@" : Quoted(value.Name)) + "=" + FormatData(value) + "\n";
        }
    }
    return text;
}

const TRegFileKey* TRegistryDocument::FindKey(const std::string& path) const {
    const auto found = FKeys.find(AsciiLower(path));
    return found == FKeys.end() ? nullptr : &found->second;
}

TRegFileKey& TRegistryDocument::CreateKey(const std::string& path) {
    TRegFileKey* key = nullptr;
    std::size_t end = 0;
    do {
        // Each pass takes the next prefix up to a backslash, so "A\B\C" visits "A", "A\B", then
        // "A\B\C". try_emplace leaves keys that already exist untouched.
        end = path.find('\\', end + 1);
        const std::string prefix = path.substr(0, end);
        key = &FKeys.try_emplace(AsciiLower(prefix), TRegFileKey{prefix, {}}).first->second;
    } while (end != std::string::npos);
    return *key;
}

void TRegistryDocument::DeleteKey(const std::string& path) {
    const std::string lowered = AsciiLower(path);
    std::erase_if(FKeys, [&](const auto& entry) {
        // Matching the lowered path plus a backslash removes subkeys but not siblings sharing a
        // prefix: deleting "a\b" keeps "a\bc".
        return entry.first == lowered || entry.first.starts_with(lowered + "\\");
    });
}

std::string LittleEndianBytes(std::uint64_t value, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        // Byte i holds bits 8i to 8i+7, so 0x12345678 with count 4 gives the bytes 78 56 34 12.
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::uint64_t LittleEndianValue(const std::string& bytes) {
    std::uint64_t value = 0;
    // At most eight bytes are used, since a ninth would shift past 64 bits.
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

bool IsValidKeyPath(const std::string& path) {
    const bool hasControlCharacter = std::any_of(
        path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // The doubled-backslash check rejects empty names between backslashes, and the end checks
    // reject a leading or trailing one; an empty path is invalid too.
    return !path.empty() && path.front() != '\\' && path.back() != '\\' &&
           path.find("\\\\") == std::string::npos && !hasControlCharacter;
}

} // namespace quillora
