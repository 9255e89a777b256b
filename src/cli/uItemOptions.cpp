/*
 * Turns the shared item options into values of a TUploadItem. ItemOptions lists the options that
 * item-taking commands accept, CheckFieldOptions checks --field names against the given forms, and
 * ApplyItemOptions writes only the options that were given into the item. Both the check and the
 * apply step split --field with FieldOption, so a malformed field is refused by whichever of them
 * runs first.
 */
#include "cli/uItemOptions.h"

#include "dataentry/uWebsiteForm.h"

#include <algorithm>

namespace quillora::cli {

namespace {

// The text is split at the first '=', so "A=b=c" gives the name "A" and the value "b=c". A text
// with no '=', or with nothing before it, is a usage error; "A=" is accepted with an empty value.
std::pair<std::string, std::string> FieldOption(const std::string& option) {
    const auto equals = option.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw TUsageError("--field takes NAME=VALUE, not \"" + option + "\"");
    }
    return {option.substr(0, equals), option.substr(equals + 1)};
}

// The value to store for a drop-down field of the form, when the form has that field.
std::string Choice(const TFormBuilder* form, TFormBuilderItemKind kind, const std::string& given) {
    // Without a form, or when the form has no field of this kind, the given text is stored
    // unchanged.
    const TFormBuilderItem* field = form ? FindField(*form, kind) : nullptr;
    return field ? ChoiceValue(*field, given) : given;
}

} // namespace

const std::vector<TOptionSpec>& ItemOptions() {
    // A function-local static, built on the first call; callers copy it before appending their own
    // options.
    static const std::vector<TOptionSpec> options = {
        {"--file", true},     {"--title", true},    {"--description", true}, {"--tags", true},
        {"--category", true}, {"--language", true}, {"--field", true},
    };
    return options;
}

void CheckFieldOptions(const TParsedArguments& arguments, const std::vector<const TFormBuilder*>& forms) {
    // Only the names are checked here; the values are taken as they are by ApplyItemOptions.
    for (const auto& option : arguments.Values("--field")) {
        CheckCustomFieldName(forms, FieldOption(option).first);
    }
}

void ApplyItemOptions(const TParsedArguments& arguments, TUploadItem& item, const TFormBuilder* form) {
    // Each option name is paired with a member pointer, so that every plain text option is copied
    // by the same loop.
    const std::pair<const char*, std::string TUploadItem::*> texts[] = {
        {"--file", &TUploadItem::Filename},
        {"--title", &TUploadItem::Title},
        {"--description", &TUploadItem::Description},
        {"--tags", &TUploadItem::Tags},
    };
    for (const auto& [option, field] : texts) {
        if (const auto value = arguments.Value(option)) {
            item.*field = *value;
        }
    }
    if (const auto category = arguments.Value("--category")) {
        item.Category = Choice(form, fbkCategory, *category);
    }
    if (const auto language = arguments.Value("--language")) {
        item.Language = Choice(form, fbkLanguage, *language);
    }
    // Fields are applied in the order given: a name given twice ends with its last value, because
    // the second replaces the field the first one set or added.
    for (const auto& option : arguments.Values("--field")) {
        auto [name, value] = FieldOption(option);
        const auto own = std::find_if(item.CustomFields.begin(), item.CustomFields.end(),
                                      [&name](const TStringWithValue& field) { return field.Name == name; });
        if (own != item.CustomFields.end()) {
            own->Value = value;
        } else {
            item.CustomFields.push_back({name, value});
        }
    }
}

} // namespace quillora::cli
