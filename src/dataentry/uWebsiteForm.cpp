/*
 * Resolves names a person types against the catalogue and a website's forms, throwing EUnknownName
 * with a message from UnknownNameMessage that lists the valid names. LoadWebsiteForm checks the
 * name before building a form; ChoiceValue and ChoiceText map between a drop-down's entry names
 * and stored values in both directions.
 */
#include "dataentry/uWebsiteForm.h"

#include "common/uFileUtils.h"
#include "common/uNearestNames.h"
#include "dataentry/uStringUtils.h"

#include <algorithm>

namespace quillora {

namespace {

bool SameLetters(const std::string& a, const std::string& b) {
    // A zero EditDistance counts only when the byte lengths agree as well.
    return EditDistance(a, b) == 0 && a.size() == b.size();
}

std::string EntryText(const TStringWithValue& entry) {
    // Name "Rock" and value "7" give "Rock (7)".
    return entry.Name + " (" + entry.Value + ")";
}

// What a message calls the field: its name, or its kind when it has none.
std::string FieldWord(const TFormBuilderItem& field) {
    if (!field.Name.empty()) {
        return field.Name;
    }
    return field.Kind == fbkCategory ? "category" : field.Kind == fbkLanguage ? "language" : "value";
}

} // namespace

void CheckWebsiteName(const TUploadXMLInterface& catalogue, const std::string& website) {
    const std::vector<std::string> names = catalogue.GetServiceNames();
    // Exact, case-sensitive comparison with the catalogue's service names.
    if (std::find(names.begin(), names.end(), website) == names.end()) {
        throw EUnknownName(UnknownNameMessage("website", website, names));
    }
}

std::unique_ptr<TFormBuilder> LoadWebsiteForm(const TUploadXMLInterface& catalogue,
                                              const std::string& website) {
    CheckWebsiteName(catalogue, website);
    auto form = std::make_unique<TFormBuilder>();
    form->LoadFromNode(catalogue.GetFormBuilderNode(website).Node, website);
    return form;
}

const TFormBuilderItem* FindField(const TFormBuilder& form, TFormBuilderItemKind kind) {
    for (std::size_t i = 0; i < form.Items.Count(); ++i) {
        if (form.Items.Get(i).Kind == kind) {
            return &form.Items.Get(i);
        }
    }
    return nullptr;
}

bool IsRequiredField(const TFormBuilderItem& field) {
    // Only these three data types; every other type is not required.
    return field.DataType == fbdString || field.DataType == fbdInt || field.DataType == fbdMemo;
}

std::vector<std::string> CustomFieldNames(const TFormBuilder& form) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < form.Items.Count(); ++i) {
        if (form.Items.Get(i).Kind == fbkCustomField) {
            names.push_back(form.Items.Get(i).Name);
        }
    }
    return names;
}

// Returns at the first form that has the name; otherwise every custom field name of all forms is
// gathered once, in first-seen order, for the message. No forms at all always throws.
void CheckCustomFieldName(const std::vector<const TFormBuilder*>& forms, const std::string& name) {
    std::vector<std::string> known;
    for (const TFormBuilder* form : forms) {
        for (const auto& field : CustomFieldNames(*form)) {
            if (field == name) {
                return;
            }
            if (std::find(known.begin(), known.end(), field) == known.end()) {
                known.push_back(field);
            }
        }
    }
    throw EUnknownName(UnknownNameMessage("field", name, known));
}

std::string ChoiceValue(const TFormBuilderItem& field, const std::string& given) {
    if (!field.Dictionary) {
        return given;
    }
    const TStringWithValueList& entries = field.Dictionary->Entries();
    // Values are tried before names, so entries (Rock, 7) and (7, 9) with given "7" give 7, not 9.
    for (const auto& entry : entries) {
        if (entry.Value == given) {
            return entry.Value;
        }
    }
    for (const auto& entry : entries) {
        // Names and given text are trimmed before comparing; the value itself is compared
        // untrimmed above.
        if (SameLetters(TrimBlank(entry.Name), TrimBlank(given))) {
            return entry.Value;
        }
    }
    std::vector<std::string> names;
    std::vector<std::string> shown;
    for (const auto& entry : entries) {
        names.push_back(entry.Name);
        shown.push_back(EntryText(entry));
    }
    // The message lists entry names, with "Name (Value)" as the shown text.
    throw EUnknownName(UnknownNameMessage(AsciiLower(FieldWord(field)), given, names, shown));
}

std::string ChoiceText(const TFormBuilderItem& field, const std::string& value) {
    if (field.Dictionary) {
        // The first entry holding the value wins.
        for (const auto& entry : field.Dictionary->Entries()) {
            if (entry.Value == value) {
                return EntryText(entry);
            }
        }
    }
    return value;
}

} // namespace quillora
