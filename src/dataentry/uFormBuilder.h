#pragma once

#include "common/uXML.h"
#include "dataentry/uFormPanel.h"
#include "engine/uCatalogueCheck.h"
#include "engine/uTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora {

// The field model of one website's form, as the catalogue's FormBuilder element describes it, and the
// data-entry panel built from it. Field values are UTF-8; lengths count bytes. Captions and messages
// are UTF-8 too: language texts are converted from their file's code page.

enum TFormBuilderItemKind : std::uint8_t {
    fbkTitle,
    fbkDescription,
    fbkTags,
    fbkCategory,
    fbkLanguage,
    fbkUploadFile,
    fbkCustomField,
    fbkUnknown
};

enum TFormBuilderDataType : std::uint8_t { fbdString, fbdInt, fbdMemo, fbdHidden, fbdDropdown, fbdUnknown };

// The defaults are those of a field element without the attributes.
struct TFormBuilderItemConstraints {
    std::int32_t MaxLength = 2048;
    std::int32_t MinLength = 0; // 0: no lower limit
    // Word separators for the word rules (empty: DefaultWordSeparators); the keyword join text.
    std::string Separator;
    // Characters that must not occur (empty: no test); where keywords are cut.
    std::string InvalidChars;
    std::int32_t MaxWordsCount = 0; // 0: no upper limit
    std::int32_t MinWordsCount = 0;
    std::int32_t MaxWordLength = 2048;
    std::int32_t MinWordLength = 0;
    bool RemoveDuplicates = false;
};

// A named value list for drop-down fields: Name is shown, Value stored in the item and sent.
class TFormBuilderDictionary {
public:
    explicit TFormBuilderDictionary(std::string name) : Name(std::move(name)) {}

    // The new entry; the reference lasts until the next AddEntry.
    TStringWithValue& AddEntry(std::string name, std::string value);
    const TStringWithValueList& Entries() const { return FEntries; }

    std::string Name;

private:
    TStringWithValueList FEntries;
};

// One field of a website's form.
class TFormBuilderItem {
public:
    virtual ~TFormBuilderItem() = default;

    // The caption: the catalogue's DisplayName without surrounding blanks when it has one, otherwise
    // the translated caption of the kind (empty for custom fields).
    virtual std::string GetDisplayName() const;

    // True when the value keeps every constraint; otherwise false with `message` holding the
    // translated text of the first broken rule.
    bool Validate(const std::string& value, std::string& message) const;

    std::string DisplayName;
    std::string Name;         // a custom field's name in the item and the upload script
    std::string DefaultValue; // what a blank value of a text field becomes
    TFormBuilderItemKind Kind = fbkUnknown;
    TFormBuilderDataType DataType = fbdUnknown;
    const TFormBuilderDictionary* Dictionary = nullptr; // held by the builder's dictionary list
    TFormBuilderItemConstraints Constraints;
};

// A list that owns its elements, in order.
template <typename T>
class TOwningList {
public:
    T* Add(std::unique_ptr<T> element) {
        FElements.push_back(std::move(element));
        return FElements.back().get();
    }
    T& Get(std::size_t index) const { return *FElements.at(index); }
    std::size_t Count() const { return FElements.size(); }
    void Clear() { FElements.clear(); }

private:
    std::vector<std::unique_ptr<T>> FElements;
};

class TFormBuilderDictionaryList : public TOwningList<TFormBuilderDictionary> {
public:
    // The first dictionary of exactly that name, or none.
    const TFormBuilderDictionary* FindByName(const std::string& name) const;
};

using TFormBuilderItemList = TOwningList<TFormBuilderItem>;

// A FormBuilder element whose attribute is not the integer or boolean it must be. The message names
// the website, the field element with its line and Name, the attribute and its text.
class EFormBuilderError : public std::runtime_error {
public:
    explicit EFormBuilderError(TCatalogueProblem problem);
    const TCatalogueProblem& Problem() const { return FProblem; }

private:
    TCatalogueProblem FProblem;
};

// A field whose "dictionary" attribute names no value list defined before it in the element.
struct TUnresolvedDictionary {
    std::string Element; // the field element's name
    long Line = 0;
    std::string FieldName;
    std::string Dictionary;
};

class TFormBuilder {
public:
    TFormBuilder() = default;
    virtual ~TFormBuilder() = default;
    TFormBuilder(const TFormBuilder&) = delete;
    TFormBuilder& operator=(const TFormBuilder&) = delete;

    virtual TFormBuilderItemKind KindFromName(const std::string& elementName) const;
    virtual TFormBuilderDataType DataTypeFromName(const std::string& text) const;
    // The height of a row's control, by which the next row steps down.
    virtual int ControlHeight(TFormBuilderDataType dataType) const;
    // The width of the widest caption (display name and ":") of the fields that make a control, in the
    // panel's font; 0 when there is none.
    virtual int MaxLabelWidth(const TFormPanel& panel) const;

    // Reads a FormBuilder element, replacing what the builder held; a null node gives an empty form.
    // `website` only names the form in errors. Throws EFormBuilderError at the first attribute that is
    // not a valid integer or boolean; the fields read before it stay.
    void LoadFromNode(const TXMLNode& node, const std::string& website = {});

    // Fills an empty panel with the controls of the fields. Unless `keepHeight`, sets the panel's
    // WindowHeightChange so that the holding window fits the rows. Controls refer to this builder's
    // fields: the panel must not outlive the builder or its next load.
    void Build(TFormPanel& panel, bool readOnly, bool keepHeight) const;

    // Fields of the last load whose value list was not found.
    const std::vector<TUnresolvedDictionary>& UnresolvedDictionaries() const {
        return FUnresolvedDictionaries;
    }

    // Declared in this order: the fields are destroyed before the value lists they point to.
    TFormBuilderDictionaryList Dictionaries;
    TFormBuilderItemList Items;
    std::int64_t MaxFileSize = -1; // of the upload-file field, in bytes; negative: no limit
    std::string Notes;

private:
    void LoadDictionaries(const TXMLNode& node);
    void LoadField(const TXMLNode& node, TFormBuilderItemKind kind, const std::string& website);

    std::vector<TUnresolvedDictionary> FUnresolvedDictionaries;
};

// The control a field shows as: an edit for string and int fields, a memo, a drop-down list; none for
// hidden fields and for fields of an unknown data type, which show their caption only.
std::optional<TPanelControlKind> ControlKindOf(const TFormBuilderItem& field);

// The item's value of a field: its own member, or for a custom field the value of the last pair of the
// field's name (empty without one).
std::string ItemValueOf(const TUploadItem& item, const TFormBuilderItem& field);
// Stores a field's value in the item: in its own member, or for a custom field as a new pair at the end.
void StoreItemValue(TUploadItem& item, const TFormBuilderItem& field, const std::string& value);

// Shows the item's values in a built panel (without an item: a new row's); a blank text shows the
// field's default. A drop-down list selects its first entry whose value equals the item's, and keeps
// its selection when none does.
void FillPanelFromItem(const TUploadItem* item, TFormPanel& panel);

// The value, or the field's default when the value is blank.
std::string ValueOrDefault(const TFormBuilderItem& field, const std::string& value);

// A new item with the values of the panel's edits, memos and drop-down lists; Website is left empty.
TUploadItem ReadItemFromPanel(const TFormPanel& panel);

// A keyword field's text cut at its InvalidChars, joined with its Separator and freed of repeated words
// when it says so. Without InvalidChars or Separator the text stays as typed.
std::string CleanUpKeywords(const TFormBuilderItem& field, const std::string& text);

// The problems of a website's FormBuilder element, for checking a catalogue: the conversion error that
// stops its load, and every field whose value list is not defined before it. Empty when all is well.
std::vector<TCatalogueProblem> CheckFormBuilderNode(const TXMLNode& node, const std::string& website);

} // namespace quillora
