#include "application/uBatchFile.h"

#include "application/uItemState.h"
#include "common/uFileUtils.h"
#include "common/uXML.h"
#include "diagnostics/uDebug.h"
#include "localization/uCodePages.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace quillora {

namespace {

const std::string kLineEnd = "\r\n";
// Marks a row whose upload was cut off, whatever the language of its status text: a file written in
// one language and read in another must not send it again. Other programs ignore the attribute.
constexpr std::string_view kInterruptedAttribute = "Interrupted";

// Where an upload in chunks stands, so that the next run sends only the rest. Written only for such a
// row; other programs ignore the attributes.
constexpr std::string_view kResumeProtocolAttribute = "ResumeProtocol";
constexpr std::string_view kResumeSessionAttribute = "ResumeSession";
constexpr std::string_view kResumeOffsetAttribute = "ResumeOffset";
constexpr std::string_view kResumeFileAttribute = "ResumeFile";

// The item fields stored as Row attributes, in the order they are written.
template <typename Item>
auto ItemFields(Item& item) {
    return std::array{
        std::pair{"Website", &item.Website},
        std::pair{"Title", &item.Title},
        std::pair{"Filename", &item.Filename},
        std::pair{"Description", &item.Description},
        std::pair{"Tags", &item.Tags},
        std::pair{"Category", &item.Category},
        std::pair{"Language", &item.Language},
        std::pair{"Status", &item.Results.Status},
        std::pair{"VideoURL", &item.Results.VideoURL},
        std::pair{"EmbedCode", &item.Results.EmbedCode},
        std::pair{"ErrorText", &item.ErrorText},
    };
}

// The escaping of an XML serializer for attribute values. Line breaks and tabs become character
// references because a reader turns them into blanks when they stand in an attribute as they are.
void AppendAttribute(std::string& xml, std::string_view name, std::string_view value) {
    xml += ' ';
    xml += name;
    xml += "=\"";
    for (const char c : value) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        case '\t':
            xml += "&#9;";
            break;
        case '\n':
            xml += "&#10;";
            break;
        case '\r':
            xml += "&#13;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20) {
                xml += c;
            }
        }
    }
    xml += '"';
}

bool DeclaresItsEncoding(std::string_view text) {
    return text.starts_with("<?xml") || text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") ||
           text.starts_with("\xFE\xFF");
}

// A value read from a document parsed as ISO-8859-1 back to the bytes of the file: every character
// below 256 is the byte of that number. Characters above (only a character reference can give one)
// stay UTF-8.
std::string Latin1ToBytes(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            bytes += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
            ++i;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string AttributeValue(const std::vector<TXMLAttribute>& attributes, std::string_view name) {
    for (const TXMLAttribute& attribute : attributes) {
        if (attribute.Name == name) {
            return attribute.Value;
        }
    }
    return {};
}

// A point with a session but no number it can trust starts from what the website says.
TResumePoint ReadResumePoint(const std::vector<TXMLAttribute>& attributes) {
    TResumePoint point;
    point.Session = AttributeValue(attributes, kResumeSessionAttribute);
    if (point.Empty()) {
        return point;
    }
    point.Protocol = AttributeValue(attributes, kResumeProtocolAttribute);
    point.FileStamp = AttributeValue(attributes, kResumeFileAttribute);
    const std::string offset = AttributeValue(attributes, kResumeOffsetAttribute);
    const auto [end, error] = std::from_chars(offset.data(), offset.data() + offset.size(), point.Offset);
    if (error != std::errc() || end != offset.data() + offset.size() || point.Offset < 0) {
        point.Offset = 0;
    }
    return point;
}

void AppendResumePoint(std::string& xml, const TResumePoint& point) {
    if (point.Empty()) {
        return;
    }
    AppendAttribute(xml, kResumeProtocolAttribute, point.Protocol);
    AppendAttribute(xml, kResumeSessionAttribute, point.Session);
    AppendAttribute(xml, kResumeOffsetAttribute, std::to_string(point.Offset));
    AppendAttribute(xml, kResumeFileAttribute, point.FileStamp);
}

class TRowReader {
public:
    explicit TRowReader(bool bytewise) : FBytewise(bytewise) {}

    TUploadItemPtr Read(const TXMLNode& row) const {
        auto item = std::make_shared<TUploadItem>();
        std::vector<TXMLAttribute> attributes = row.Attributes();
        const auto fields = ItemFields(*item);
        for (TXMLAttribute& attribute : attributes) {
            const auto field = std::find_if(fields.begin(), fields.end(),
                                            [&](const auto& named) { return attribute.Name == named.first; });
            if (field != fields.end()) {
                *field->second = Value(std::move(attribute.Value));
            }
        }
        if (AttributeValue(attributes, kInterruptedAttribute) == "true") {
            item = InterruptedUploadItem(*item);
        }
        item->Resume = ReadResumePoint(attributes);
        for (const TXMLNode& child : row.ChildElements()) {
            const std::vector<TXMLAttribute> fieldAttributes = child.Attributes();
            item->CustomFields.push_back({Value(AttributeValue(fieldAttributes, "Name")),
                                          Value(AttributeValue(fieldAttributes, "Value"))});
        }
        return item;
    }

private:
    std::string Value(std::string value) const { return FBytewise ? Latin1ToBytes(value) : value; }

    bool FBytewise;
};

// Line breaks and indentation between elements are layout, not children.
bool IsLayout(const TXMLNode& node) {
    if (node.Type() != TXMLNodeType::Text) {
        return false;
    }
    const std::string text = node.Text();
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool IsRow(const TXMLNode& node) {
    return node.IsElement() && AsciiLower(node.Name()) == "row";
}

} // namespace

EWrongBatch::EWrongBatch(const std::string& text, const std::string& fileName)
    : std::runtime_error(text.empty() ? fileName : text + " (" + fileName + ")"), FText(text),
      FFileName(fileName) {}

std::string UploadItemToXML(const TUploadItem& item) {
    std::string xml = "<Row";
    for (const auto& [name, field] : ItemFields(item)) {
        AppendAttribute(xml, name, *field);
    }
    if (IsUploadInterrupted(&item)) {
        AppendAttribute(xml, kInterruptedAttribute, "true");
    }
    AppendResumePoint(xml, item.Resume);
    if (item.CustomFields.empty()) {
        xml += "/>";
    } else {
        xml += '>';
        for (const TStringWithValue& field : item.CustomFields) {
            xml += "<CustomField";
            AppendAttribute(xml, "Name", field.Name);
            AppendAttribute(xml, "Value", field.Value);
            xml += "/>";
        }
        xml += "</Row>";
    }
    xml += kLineEnd;
    return xml;
}

std::string UploadItemsToXML(const std::vector<TUploadItemPtr>& items) {
    std::string xml = "<Data>" + kLineEnd;
    for (const TUploadItemPtr& item : items) {
        if (item) {
            xml += UploadItemToXML(*item);
            xml += kLineEnd;
        }
    }
    xml += "</Data>" + kLineEnd;
    return xml;
}

std::vector<TUploadItemPtr> XMLToUploadItems(std::string_view text, const std::string& sourceName) {
    // Status texts are in the language's code page, so a file may hold bytes that are no UTF-8.
    // Without a declaration such a file is read byte for byte, each byte one character.
    const bool bytewise = !IsValidUtf8(text) && !DeclaresItsEncoding(text);
    const TXMLDocument document =
        bytewise ? TXMLDocument::Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + std::string(text),
                                       sourceName)
                 : TXMLDocument::Parse(text, sourceName);

    const TRowReader reader(bytewise);
    std::vector<TUploadItemPtr> items;
    bool hasElements = false;
    for (const TXMLNode& child : document.Root().Children()) {
        if (IsLayout(child)) {
            continue;
        }
        hasElements = hasElements || child.IsElement();
        items.push_back(IsRow(child) ? reader.Read(child) : nullptr);
    }
    const bool hasRows =
        std::any_of(items.begin(), items.end(), [](const auto& item) { return item != nullptr; });
    if (hasElements && !hasRows) {
        throw EXMLError(sourceName, 0, "the document holds no Row element");
    }
    return items;
}

void SaveBatchFile(const std::filesystem::path& path, const std::vector<TUploadItemPtr>& items) {
    WriteFileAtomically(path, UploadItemsToXML(items));
}

std::vector<TUploadItemPtr> LoadBatchFile(const std::filesystem::path& path) {
    const std::string text = ReadWholeFile(path);
    std::vector<TUploadItemPtr> slots;
    try {
        slots = XMLToUploadItems(text, path.string());
    } catch (const EXMLError& error) {
        DebugLog(error.what());
        throw EWrongBatch(Translate("cSWrongBatch"), path.string());
    }
    std::erase(slots, nullptr);
    // The file keeps only the status text: its kind is recognised here, once, by the current language.
    const TStatusTexts texts = TStatusTexts::Current();
    for (const TUploadItemPtr& item : slots) {
        item->Results.Kind = StoredStatusKind(item->Results.Status, texts);
    }
    return slots;
}

} // namespace quillora
