#include "cli/uItemOptions.h"

namespace quillora::cli {

const std::vector<TOptionSpec>& ItemOptions() {
    static const std::vector<TOptionSpec> options = {
        {"--file", true},     {"--title", true},    {"--description", true}, {"--tags", true},
        {"--category", true}, {"--language", true}, {"--field", true},
    };
    return options;
}

void ApplyItemOptions(const TParsedArguments& arguments, TUploadItem& item) {
    const std::pair<const char*, std::string TUploadItem::*> texts[] = {
        {"--file", &TUploadItem::Filename},           {"--title", &TUploadItem::Title},
        {"--description", &TUploadItem::Description}, {"--tags", &TUploadItem::Tags},
        {"--category", &TUploadItem::Category},       {"--language", &TUploadItem::Language},
    };
    for (const auto& [option, field] : texts) {
        if (const auto value = arguments.Value(option)) {
            item.*field = *value;
        }
    }
    for (const auto& field : arguments.Values("--field")) {
        const auto equals = field.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw TUsageError("--field takes NAME=VALUE, not \"" + field + "\"");
        }
        item.CustomFields.push_back({field.substr(0, equals), field.substr(equals + 1)});
    }
}

} // namespace quillora::cli
