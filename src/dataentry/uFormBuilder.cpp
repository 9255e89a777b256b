/*
 * Loads a website's form description from XML into TFormBuilder (dictionaries, notes, and fields
 * with their constraints). Build lays the fields out as caption and input rows on a TFormPanel,
 * and the free functions move values between a TUploadItem and the panel's controls. Standard
 * field kinds map to TUploadItem members; custom fields map to name/value pairs. The usual order
 * is LoadFromNode, Build on an empty panel, FillPanelFromItem, then ReadItemFromPanel after
 * editing. Controls hold pointers to fields in Items and drop-downs copy their dictionary's
 * entries, so a panel belongs to the form loaded when it was built. CheckFormBuilderNode runs the
 * same loader only to collect problems.
 */
#include "dataentry/uFormBuilder.h"

#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uFormat.h"
#include "dataentry/uStringUtils.h"
#include "diagnostics/uDebug.h"
#include "localization/uCodePages.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quillora {

namespace {

// The translated text is the pattern, and the arguments fill its placeholders in order.
std::string TranslatedMessage(const std::string& key, const std::vector<std::string>& arguments) {
    return FormatText(TranslateUtf8(key), arguments);
}

// Custom and unknown fields have no standard caption, so their display name must come from the
// description.
const char* CaptionKeyOf(TFormBuilderItemKind kind) {
    switch (kind) {
    case fbkTitle:
        return "cSFormBuilderTitle";
    case fbkDescription:
        return "cSFormBuilderDescription";
    case fbkTags:
        return "cSFormBuilderKeywords";
    case fbkCategory:
        return "cSFormBuilderCategory";
    case fbkLanguage:
        return "cSFormBuilderLanguage";
    case fbkUploadFile:
        return "cSFormBuilderFile";
    case fbkCustomField:
    case fbkUnknown:
        break;
    }
    return nullptr;
}

// The item's own field for a standard kind; none for custom fields.
std::string TUploadItem::*StandardFieldOf(TFormBuilderItemKind kind) {
    switch (kind) {
    case fbkTitle:
        return &TUploadItem::Title;
    case fbkDescription:
        return &TUploadItem::Description;
    case fbkTags:
        return &TUploadItem::Tags;
    case fbkCategory:
        return &TUploadItem::Category;
    case fbkLanguage:
        return &TUploadItem::Language;
    case fbkUploadFile:
        return &TUploadItem::Filename;
    case fbkCustomField:
    case fbkUnknown:
        break;
    }
    return nullptr;
}

// Only controls bound to a field and holding a value; captions, notes and browse buttons are
// skipped.
bool IsValueControl(const TPanelControl& control) {
    return control.Field &&
           (control.Kind == TPanelControlKind::Edit || control.Kind == TPanelControlKind::Memo ||
            control.Kind == TPanelControlKind::DropDown);
}

// A signed number in decimal, or in hexadecimal after "$" or "0x"; none when the text is not one or
// the number does not fit.
template <typename T>
std::optional<T> ParseInteger(std::string_view text) {
    // Examples for int32: "0x1F" gives 31, "$ff" gives 255, "-2147483648" gives the lowest value,
    // "2147483648" gives none, and "-" or "0x" leave an empty text and give none.
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    // Parsed unsigned, so a second sign ("+-5") or a leading blank fails. A magnitude beyond 64
    // bits reports an error and gives none.
    const auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    const auto largest = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (!negative) {
        return magnitude <= largest ? std::optional<T>(static_cast<T>(magnitude)) : std::nullopt;
    }
    // Zero is handled apart so that magnitude - 1 cannot wrap around.
    if (magnitude == 0) {
        return T{0};
    }
    // -(magnitude - 1) - 1 reaches the lowest value without overflow.
    return magnitude - 1 <= largest ? std::optional<T>(static_cast<T>(-static_cast<T>(magnitude - 1) - 1))
                                    : std::nullopt;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Reads a field element's attributes by the rules of the form description; the first value that is
// not what it must be stops the load with an error naming where it stands.
class TFieldAttributes {
public:
    // Keeps references to the node and the website, so an instance must not outlive them;
    // LoadField uses one only locally.
    TFieldAttributes(const TXMLNode& node, const std::string& website)
        : FNode(node), FName(node.Attribute("Name").value_or("")), FWebsite(website) {}

    const std::string& Name() const { return FName; }

    std::string Text(const std::string& attribute, const std::string& fallback = {}) const {
        return GetAttributeValue(FNode, attribute, fallback);
    }

    // The fallback goes through the same parsing as a written value, which is why defaults are
    // passed as text.
    std::int32_t Integer(const std::string& attribute, const std::string& fallback) const {
        const std::string text = Text(attribute, fallback);
        if (const auto number = ParseInteger<std::int32_t>(text)) {
            return *number;
        }
        throw Error(attribute, text, "is not a whole number");
    }

    // "TRUE" and "False" are read in any ASCII case; otherwise a number decides, so "0" and "$0"
    // are false, "2" is true, and "yes" throws.
    bool Boolean(const std::string& attribute, const std::string& fallback) const {
        const std::string text = Text(attribute, fallback);
        if (SameTextAscii(text, "true") || SameTextAscii(text, "false")) {
            return SameTextAscii(text, "true");
        }
        if (const auto number = ParseInteger<std::int32_t>(text)) {
            return *number != 0;
        }
        throw Error(attribute, text, "is neither true, false nor a number");
    }

private:
    // The reason reads like: field "Title": the attribute MaxLength="abc" is not a whole number.
    // The website, element name and line travel in the problem.
    EFormBuilderError Error(const std::string& attribute, const std::string& text,
                            const std::string& what) const {
        const std::string field = FName.empty() ? std::string() : "field " + Quoted(FName) + ": ";
        return EFormBuilderError({FWebsite, FNode.Name(), FNode.Line(),
                                  field + "the attribute " + attribute + "=" + Quoted(text) + " " + what});
    }

    const TXMLNode& FNode;
    std::string FName;
    const std::string& FWebsite;
};

bool HasName(const TXMLNode& node, const char* name) {
    return SameTextAscii(node.Name(), name);
}

} // namespace

// Any kind without a member, unknown included, is looked up by name among the custom fields. The
// search runs from the back, so the last pair stored under that name wins.
std::string ItemValueOf(const TUploadItem& item, const TFormBuilderItem& field) {
    if (const auto member = StandardFieldOf(field.Kind)) {
        return item.*member;
    }
    const auto last = std::find_if(item.CustomFields.rbegin(), item.CustomFields.rend(),
                                   [&](const TStringWithValue& pair) { return pair.Name == field.Name; });
    return last != item.CustomFields.rend() ? last->Value : std::string();
}

// Custom values are appended, never replaced, so storing twice leaves two pairs, and ItemValueOf
// reads the later one. Unknown kinds are not stored.
void StoreItemValue(TUploadItem& item, const TFormBuilderItem& field, const std::string& value) {
    if (const auto member = StandardFieldOf(field.Kind)) {
        item.*member = value;
    } else if (field.Kind == fbkCustomField) {
        item.CustomFields.push_back({field.Name, value});
    }
}

// Whole-number fields use a plain edit box. Hidden and unknown types get no input; Build still
// gives an unknown type its caption.
std::optional<TPanelControlKind> ControlKindOf(const TFormBuilderItem& field) {
    switch (field.DataType) {
    case fbdString:
    case fbdInt:
        return TPanelControlKind::Edit;
    case fbdMemo:
        return TPanelControlKind::Memo;
    case fbdDropdown:
        return TPanelControlKind::DropDown;
    case fbdHidden:
    case fbdUnknown:
        break;
    }
    return std::nullopt;
}

// The message is formatted once from the problem, and the problem is kept for Problem().
EFormBuilderError::EFormBuilderError(TCatalogueProblem problem)
    : std::runtime_error(FormatProblem(problem)), FProblem(std::move(problem)) {}

TStringWithValue& TFormBuilderDictionary::AddEntry(std::string name, std::string value) {
    return FEntries.emplace_back(TStringWithValue{std::move(name), std::move(value)});
}

// Exact, case-sensitive match; with duplicate names the first wins.
const TFormBuilderDictionary* TFormBuilderDictionaryList::FindByName(const std::string& name) const {
    for (std::size_t i = 0; i < Count(); ++i) {
        if (Get(i).Name == name) {
            return &Get(i);
        }
    }
    return nullptr;
}

// A display name that is only blanks counts as none and gives way to the translated standard
// caption; a custom field then gets an empty name.
std::string TFormBuilderItem::GetDisplayName() const {
    const std::string own = TrimBlank(DisplayName);
    if (!own.empty()) {
        return own;
    }
    const char* key = CaptionKeyOf(Kind);
    return key ? TranslateUtf8(key) : std::string();
}

// The rules are tried in a fixed order, and the first that fails sets the message; the caption is
// always the first message argument.
bool TFormBuilderItem::Validate(const std::string& value, std::string& message) const {
    const std::string caption = GetDisplayName();
    DebugLog(FormatText("TFormBuilderItem.Validate [%s] Value = %s", {caption, value}));
    const TFormBuilderItemConstraints& c = Constraints;
    const auto length = static_cast<std::int64_t>(value.size());
    const auto fail = [&](const std::string& key, const std::vector<std::string>& figures) {
        std::vector<std::string> arguments{caption};
        arguments.insert(arguments.end(), figures.begin(), figures.end());
        message = TranslatedMessage(key, arguments);
        return false;
    };
    using std::to_string;

    // Counts bytes of the UTF-8 text, not characters, so "é" has length 2.
    if (length > c.MaxLength) {
        return fail("cSFormBuilderMaxLength", {to_string(c.MaxLength)});
    }
    // MinLength 0 turns the lower limit off; MaxWordsCount 0 does the same for the word maximum
    // below.
    if (c.MinLength != 0 && length < c.MinLength) {
        return fail("cSFormBuilderMinLength", {to_string(c.MinLength)});
    }
    const int words = GetWordCount(value, c.Separator);
    if (words < c.MinWordsCount || (c.MaxWordsCount != 0 && words > c.MaxWordsCount)) {
        // Too few and too many words share one message that gives both limits.
        return fail("cSFormBuilderMaxWordsCount", {to_string(c.MinWordsCount), to_string(c.MaxWordsCount)});
    }
    if (GetMinWordLength(value, c.Separator) < c.MinWordLength) {
        return fail("cSFormBuilderMinWordLength", {to_string(c.MinWordLength)});
    }
    if (GetMaxWordLength(value, c.Separator) > c.MaxWordLength) {
        return fail("cSFormBuilderMaxWordLength", {to_string(c.MaxWordLength)});
    }
    if (!HasNoInvalidChars(value, c.InvalidChars)) {
        return fail("cSFormBuilderInvalidChars", {c.InvalidChars});
    }
    return true;
}

// Element names are matched in any ASCII case; LoadFromNode skips elements that match none.
TFormBuilderItemKind TFormBuilder::KindFromName(const std::string& elementName) const {
    static constexpr std::pair<const char*, TFormBuilderItemKind> kKinds[] = {
        {"title", fbkTitle},
        {"description", fbkDescription},
        {"tags", fbkTags},
        {"category", fbkCategory},
        {"language", fbkLanguage},
        {"uploadfile", fbkUploadFile},
        {"customfield", fbkCustomField}};
    for (const auto& [name, kind] : kKinds) {
        if (SameTextAscii(elementName, name)) {
            return kind;
        }
    }
    return fbkUnknown;
}

// An unrecognised DataType is not an error: the field gets a caption but no input.
TFormBuilderDataType TFormBuilder::DataTypeFromName(const std::string& text) const {
    static constexpr std::pair<const char*, TFormBuilderDataType> kTypes[] = {{"string", fbdString},
                                                                              {"int", fbdInt},
                                                                              {"memo", fbdMemo},
                                                                              {"hidden", fbdHidden},
                                                                              {"dropdown", fbdDropdown}};
    for (const auto& [name, type] : kTypes) {
        if (SameTextAscii(text, name)) {
            return type;
        }
    }
    return fbdUnknown;
}

// The height of a row's input, used to move down to the next row. It is 0 for the starting value
// fbdUnknown, so the first row moves only by 3.
int TFormBuilder::ControlHeight(TFormBuilderDataType dataType) const {
    switch (dataType) {
    case fbdString:
    case fbdInt:
    case fbdDropdown:
        return 25;
    case fbdMemo:
        return 75;
    case fbdHidden:
    case fbdUnknown:
        break;
    }
    return 0;
}

int TFormBuilder::MaxLabelWidth(const TFormPanel& panel) const {
    int widest = 0;
    for (std::size_t i = 0; i < Items.Count(); ++i) {
        const TFormBuilderItem& field = Items.Get(i);
        if (field.DataType != fbdHidden && field.DataType != fbdUnknown) {
            // Captions are measured with the colon Build appends, so every input column starts
            // past the widest caption.
            widest = std::max(widest, panel.Metrics.TextWidth(field.GetDisplayName() + ":"));
        }
    }
    return widest;
}

void TFormBuilder::LoadFromNode(const TXMLNode& node, const std::string& website) {
    // Everything is reset first, so a null node leaves an empty form with MaxFileSize -1.
    Dictionaries.Clear();
    Items.Clear();
    Notes.clear();
    MaxFileSize = -1;
    FUnresolvedDictionaries.clear();
    if (!node) {
        return;
    }
    // Children are handled in document order, so a field finds only dictionaries defined above it.
    // A bad attribute throws and leaves what was loaded up to that point.
    for (const TXMLNode& child : node.ChildElements()) {
        if (HasName(child, "dictionaries")) {
            LoadDictionaries(child);
        } else if (HasName(child, "notes")) {
            // Text joins all descendant text, so markup inside the notes is flattened.
            Notes = child.Text();
        } else if (const TFormBuilderItemKind kind = KindFromName(child.Name()); kind != fbkUnknown) {
            LoadField(child, kind, website);
        }
    }
}

void TFormBuilder::LoadDictionaries(const TXMLNode& node) {
    for (const TXMLNode& list : node.ChildElements()) {
        if (!HasName(list, "dictionary")) {
            continue;
        }
        // A dictionary or entry without a Name gets an empty one. Several <dictionaries> blocks
        // add to the same list.
        auto dictionary = std::make_unique<TFormBuilderDictionary>(list.Attribute("Name").value_or(""));
        for (const TXMLNode& entry : list.ChildElements()) {
            if (HasName(entry, "item")) {
                dictionary->AddEntry(entry.Attribute("Name").value_or(""),
                                     entry.Attribute("Value").value_or(""));
            }
        }
        Dictionaries.Add(std::move(dictionary));
    }
}

void TFormBuilder::LoadField(const TXMLNode& node, TFormBuilderItemKind kind, const std::string& website) {
    const TFieldAttributes attributes(node, website);
    auto field = std::make_unique<TFormBuilderItem>();
    field->Kind = kind;
    field->Name = attributes.Name();
    field->DisplayName = attributes.Text("DisplayName");
    field->DefaultValue = attributes.Text("Default");
    field->DataType = DataTypeFromName(attributes.Text("DataType", "string"));
    TFormBuilderItemConstraints& c = field->Constraints;
    c.MaxLength = attributes.Integer("MaxLength", "2048");
    c.MinLength = attributes.Integer("MinLength", "0");
    c.Separator = attributes.Text("Separator");
    c.InvalidChars = attributes.Text("InvalidChars");
    c.MaxWordsCount = attributes.Integer("MaxWordsCount", "0");
    c.MinWordsCount = attributes.Integer("MinWordsCount", "0");
    c.MaxWordLength = attributes.Integer("MaxWordLength", "2048");
    c.MinWordLength = attributes.Integer("MinWordLength", "0");
    c.RemoveDuplicates = attributes.Boolean("RemoveDuplicates", "false");
    const std::string dictionary = attributes.Text("dictionary");
    if (!IsBlank(dictionary)) {
        field->Dictionary = Dictionaries.FindByName(dictionary);
        // The field keeps a null dictionary, so its drop-down has no entries and no selection. The
        // unresolved use is recorded for CheckFormBuilderNode.
        if (!field->Dictionary) {
            DebugLog("TFormBuilder.LoadFromNode: <" + node.Name() + "> uses the unknown dictionary " +
                     Quoted(dictionary));
            FUnresolvedDictionaries.push_back({node.Name(), node.Line(), field->Name, dictionary});
        }
    }
    if (kind == fbkUploadFile) {
        // An unreadable MaxSize falls back to -1 instead of throwing, and a later upload file
        // field overwrites an earlier one's size.
        MaxFileSize = ParseInteger<std::int64_t>(attributes.Text("MaxSize", "-1")).value_or(-1);
    }
    Items.Add(std::move(field));
}

void TFormBuilder::Build(TFormPanel& panel, bool readOnly, bool keepHeight) const {
    // The row layout and the browse button's TargetEdit index assume a list that starts empty.
    if (!panel.Controls.empty()) {
        throw std::logic_error("TFormBuilder::Build needs a panel without controls");
    }
    const int width = panel.Width;
    const int x = MaxLabelWidth(panel) + 30;
    int y = 15;
    if (!readOnly && !IsBlank(Notes)) {
        // References from emplace_back are used only until the next push, because a later push can
        // reallocate the list.
        TPanelControl& note = panel.Controls.emplace_back();
        note.Kind = TPanelControlKind::Note;
        note.Left = 15;
        note.Top = 18;
        note.Width = width - 60;
        note.Height = 3 * panel.Metrics.LineHeight;
        note.WordWrap = true;
        note.Transparent = true;
        note.Text = Notes;
        // Rows then start below the three-line note instead of at 15.
        y = 71;
    }
    TFormBuilderDataType previous = fbdUnknown;
    for (std::size_t i = 0; i < Items.Count(); ++i) {
        const TFormBuilderItem& field = Items.Get(i);
        if (field.DataType == fbdHidden) {
            continue;
        }
        // Trace without notes: the first row lands at 18, and after a string row the next lands at
        // 18 + 25 + 3 = 46, or 18 + 75 + 3 = 96 after a memo.
        y += ControlHeight(previous) + 3;
        previous = field.DataType;

        TPanelControl& caption = panel.Controls.emplace_back();
        caption.Kind = TPanelControlKind::Caption;
        caption.Text = TranslateOrKeyUtf8(field.GetDisplayName()) + ":";
        caption.Left = 15;
        caption.Top = y;
        caption.Width = panel.Metrics.TextWidth(caption.Text);
        caption.Height = panel.Metrics.LineHeight;
        caption.AutoSize = true;
        caption.Transparent = true;

        const std::optional<TPanelControlKind> kind = ControlKindOf(field);
        if (!kind) {
            continue;
        }
        TPanelControl input;
        input.Kind = *kind;
        input.Field = &field;
        input.Left = x;
        input.Top = y - 3;
        // The input ends 15 pixels from the right edge; x is the widest caption plus 30.
        input.Width = width - x - 15;
        input.Height = 22;
        input.Anchors = akLeft | akTop | akRight;
        switch (*kind) {
        case TPanelControlKind::Memo:
            input.Height = 72;
            input.ReadOnly = readOnly;
            break;
        case TPanelControlKind::DropDown:
            input.Enabled = !readOnly;
            if (field.Dictionary) {
                input.Entries = field.Dictionary->Entries();
            }
            // The first entry is selected by default; a list without entries gets -1.
            input.ItemIndex = input.Entries.empty() ? -1 : 0;
            break;
        default:
            input.ReadOnly = readOnly;
            if (field.Kind == fbkUploadFile) {
                // Makes room for the browse button: the edit ends at width - 43, and the button
                // spans width - 41 to width - 16.
                input.Width -= 28;
            }
            break;
        }
        panel.Controls.push_back(std::move(input));

        // Only an upload file field shown as an edit box gets a button; one shown as a memo or
        // drop-down does not.
        if (field.Kind == fbkUploadFile && panel.Controls.back().Kind == TPanelControlKind::Edit) {
            TPanelControl button;
            button.Kind = TPanelControlKind::BrowseButton;
            // The index of the edit just pushed, which is the last control.
            button.TargetEdit = panel.Controls.size() - 1;
            button.Left = width - 41;
            button.Top = y - 3;
            button.Width = 25;
            button.Height = 21;
            button.Anchors = akTop | akRight;
            button.Enabled = !readOnly;
            button.Text = "...";
            panel.Controls.push_back(std::move(button));
        }
    }
    // Example: one string row and no notes give y = 18, so 18 + 28 - 298 = -252 for a 298-high
    // panel.
    panel.WindowHeightChange = keepHeight ? 0 : y + 28 - panel.Height;
}

void FillPanelFromItem(const TUploadItem* item, TFormPanel& panel) {
    // Without an item every value is empty, so text controls show their defaults.
    const TUploadItem noValues;
    for (TPanelControl& control : panel.Controls) {
        if (!IsValueControl(control)) {
            continue;
        }
        const std::string value = DecodeStoredText(ItemValueOf(item ? *item : noValues, *control.Field));
        if (control.Kind != TPanelControlKind::DropDown) {
            // A blank value shows the field's default; drop-downs never take a default.
            control.Text = ValueOrDefault(*control.Field, value);
            continue;
        }
        // Drop-downs match on the entry's Value. No match keeps the current selection, the first
        // entry after Build.
        const auto match = std::find_if(control.Entries.begin(), control.Entries.end(),
                                        [&](const TStringWithValue& entry) { return entry.Value == value; });
        if (match != control.Entries.end()) {
            control.ItemIndex = static_cast<int>(match - control.Entries.begin());
        }
    }
}

std::string ValueOrDefault(const TFormBuilderItem& field, const std::string& value) {
    return IsBlank(value) ? field.DefaultValue : value;
}

TUploadItem ReadItemFromPanel(const TFormPanel& panel) {
    TUploadItem item;
    for (const TPanelControl& control : panel.Controls) {
        if (!IsValueControl(control)) {
            continue;
        }
        if (control.Kind == TPanelControlKind::DropDown) {
            const TStringWithValue* entry = control.SelectedEntry();
            // Stores the selected entry's Value, or an empty text when nothing is selected.
            StoreItemValue(item, *control.Field, entry ? entry->Value : std::string());
        } else {
            StoreItemValue(item, *control.Field, control.Text);
        }
    }
    return item;
}

std::string CleanUpKeywords(const TFormBuilderItem& field, const std::string& text) {
    const TFormBuilderItemConstraints& c = field.Constraints;
    // Without a set to cut at or a text to join with, normalising would only empty the field.
    if (c.InvalidChars.empty() || c.Separator.empty()) {
        return text;
    }
    return NormalizeWords(text, c.InvalidChars, c.Separator, c.RemoveDuplicates);
}

// A load failure becomes one problem, then each unresolved dictionary recorded before it follows.
std::vector<TCatalogueProblem> CheckFormBuilderNode(const TXMLNode& node, const std::string& website) {
    std::vector<TCatalogueProblem> problems;
    TFormBuilder builder;
    try {
        builder.LoadFromNode(node, website);
    } catch (const EFormBuilderError& error) {
        problems.push_back(error.Problem());
    }
    for (const TUnresolvedDictionary& unresolved : builder.UnresolvedDictionaries()) {
        // Dictionaries now holds every one loaded, so a name found here was defined below the
        // field that used it.
        const bool definedLater = builder.Dictionaries.FindByName(unresolved.Dictionary) != nullptr;
        const std::string field =
            unresolved.FieldName.empty() ? std::string() : "field " + Quoted(unresolved.FieldName) + ": ";
        problems.push_back({website, unresolved.Element, unresolved.Line,
                            field + "the dictionary " + Quoted(unresolved.Dictionary) +
                                (definedLater ? " is used before it is defined" : " is not defined")});
    }
    return problems;
}

} // namespace quillora
