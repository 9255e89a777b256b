/*
 * Implements the websites and websites show commands. Both prepare the program without going
 * online, load the catalogue and print either plain lines or JSON. The list gives each website's
 * name, whether it is one of the user's own and whether it needs an account. Show loads one
 * website's form and describes each field by the option that sets it, its rules in words and its
 * choices; the JSON form gives the raw constraint numbers instead.
 */
#include "application/uUploadRun.h"
#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uJson.h"
#include "cli/uStartup.h"
#include "common/uFormat.h"
#include "dataentry/uWebsiteForm.h"
#include "settings/uSiteAccount.h"

#include <iostream>

namespace quillora::cli {
namespace {

// Shared by both commands; it takes no value.
const TOptionSpec kJsonOption{"--json", false};

// What a person types to give the field on the command line.
std::string OptionOf(const TFormBuilderItem& field) {
    switch (field.Kind) {
    case fbkTitle:
        return "--title";
    case fbkDescription:
        return "--description";
    case fbkTags:
        return "--tags";
    case fbkCategory:
        return "--category";
    case fbkLanguage:
        return "--language";
    case fbkUploadFile:
        // The upload file is given as the positional FILE, not as an option.
        return "FILE";
    case fbkCustomField:
        return "--field " + field.Name + "=...";
    // An unknown field kind gives an empty option text.
    case fbkUnknown:
        break;
    }
    return {};
}

// A least of 0 or below means no lower limit, and most equal to noUpperLimit means no upper one:
// (3, 100) gives "3 to 100 characters", (0, 100) gives "at most 100 characters", and neither limit
// gives an empty text, which FieldRules drops.
std::string Range(std::int32_t least, std::int32_t most, std::int32_t noUpperLimit, const std::string& unit) {
    if (least > 0 && most != noUpperLimit) {
        return std::to_string(least) + " to " + std::to_string(most) + " " + unit;
    }
    if (least > 0) {
        return "at least " + std::to_string(least) + " " + unit;
    }
    return most != noUpperLimit ? "at most " + std::to_string(most) + " " + unit : std::string();
}

// The rules of a field in words: "required; 3 to 100 characters; not: <>".
std::vector<std::string> FieldRules(const TFormBuilderItem& field) {
    const TFormBuilderItemConstraints& c = field.Constraints;
    std::vector<std::string> rules;
    const auto add = [&rules](const std::string& rule) {
        if (!rule.empty()) {
            rules.push_back(rule);
        }
    };
    if (IsRequiredField(field)) {
        add("required");
    }
    // The upload file and dropdowns show only whether they are required; their length and word
    // limits are not listed.
    if (field.Kind == fbkUploadFile || field.DataType == fbdDropdown) {
        return rules;
    }
    // A default-constructed constraints object supplies the maximums that mean no limit for
    // lengths; the word count uses 0 for that.
    const TFormBuilderItemConstraints defaults;
    add(Range(c.MinLength, c.MaxLength, defaults.MaxLength, "characters"));
    add(Range(c.MinWordsCount, c.MaxWordsCount, 0, "words"));
    add(Range(c.MinWordLength, c.MaxWordLength, defaults.MaxWordLength, "characters a word"));
    if (!c.Separator.empty()) {
        add("words separated by \"" + c.Separator + "\"");
    }
    if (!c.InvalidChars.empty()) {
        add("without any of " + c.InvalidChars);
    }
    if (c.RemoveDuplicates) {
        add("repeated words removed");
    }
    return rules;
}

std::vector<std::string> ChoiceTexts(const TFormBuilderItem& field) {
    std::vector<std::string> choices;
    if (field.Dictionary) {
        // A field without a dictionary has no choices; otherwise ChoiceText gives the shown text
        // for each value.
        for (const auto& entry : field.Dictionary->Entries()) {
            choices.push_back(ChoiceText(field, entry.Value));
        }
    }
    return choices;
}

std::string Joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (const auto& text : texts) {
        // The separator goes only between texts: {"a", "b"} with "; " gives "a; b", and an empty
        // list gives an empty string.
        joined += (joined.empty() ? "" : separator) + text;
    }
    return joined;
}

int WebsitesCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kJsonOption});
    parsed.Positionals({}, 0);
    // false, because listing needs neither the connection settings nor the upload limit.
    PrepareProgram(false);
    const auto catalogue = LoadCatalogue(std::nullopt);
    std::vector<std::string> elements;
    // The text form prints one line per website as it goes; the JSON form collects elements for a
    // single array.
    for (const auto& website : catalogue->GetServiceNames()) {
        const bool login = WebsiteRequiresLogin(catalogue.get(), website);
        const bool own = catalogue->IsOwnService(website);
        if (parsed.Has("--json")) {
            elements.push_back(TJsonObject()
                                   .Add("name", website)
                                   .Add("own", own)
                                   .Add("login_required", login)
                                   .Add("username_saved", !SavedUsername(website).empty())
                                   .Text());
        } else {
            std::cout << website << (own ? "  (own)" : "") << (login ? "  (needs an account)" : "") << '\n';
        }
    }
    // JSON output is one array printed after the loop, unlike the upload command's one object per
    // line.
    if (parsed.Has("--json")) {
        std::cout << JsonArray(elements) << '\n';
    }
    return kExitOK;
}

int WebsiteShowCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kJsonOption});
    // Exactly one positional argument, the website name.
    const std::string website = parsed.Positionals({"the website NAME"}, 1).front();
    PrepareProgram(false);
    const auto catalogue = LoadCatalogue(std::nullopt);
    const auto form = LoadWebsiteForm(*catalogue, website);
    const bool login = WebsiteRequiresLogin(catalogue.get(), website);
    const bool own = catalogue->IsOwnService(website);
    if (parsed.Has("--json")) {
        std::vector<std::string> fields;
        for (std::size_t i = 0; i < form->Items.Count(); ++i) {
            const TFormBuilderItem& field = form->Items.Get(i);
            const TFormBuilderItemConstraints& c = field.Constraints;
            std::vector<std::string> choices;
            if (field.Dictionary) {
                for (const auto& entry : field.Dictionary->Entries()) {
                    // JSON choices give both the entry's name and its raw value, where the text
                    // form shows ChoiceText.
                    choices.push_back(TJsonObject().Add("name", entry.Name).Add("value", entry.Value).Text());
                }
            }
            fields.push_back(TJsonObject()
                                 .Add("caption", field.GetDisplayName())
                                 .Add("name", field.Name)
                                 .Add("option", OptionOf(field))
                                 .Add("required", IsRequiredField(field))
                                 .Add("min_length", c.MinLength)
                                 .Add("max_length", c.MaxLength)
                                 .Add("min_words", c.MinWordsCount)
                                 .Add("max_words", c.MaxWordsCount)
                                 .Add("min_word_length", c.MinWordLength)
                                 .Add("max_word_length", c.MaxWordLength)
                                 .Add("separator", c.Separator)
                                 .Add("invalid_chars", c.InvalidChars)
                                 .AddJson("choices", JsonArray(choices))
                                 .Text());
        }
        std::cout << TJsonObject()
                         .Add("name", website)
                         .Add("own", own)
                         .Add("login_required", login)
                         .Add("username_saved", !SavedUsername(website).empty())
                         .AddJson("max_file_size",
                                  form->MaxFileSize >= 0 ? std::to_string(form->MaxFileSize) : "null")
                         .Add("notes", form->Notes)
                         .AddJson("fields", JsonArray(fields))
                         .Text()
                  << '\n';
        return kExitOK;
    }
    std::cout << website << ": " << (login ? "needs an account" : "no account needed");
    if (login) {
        const std::string username = SavedUsername(website);
        std::cout << " ("
                  << (username.empty() ? "none saved: quillora-cli account set " + ShellWord(website)
                                       : "user name " + username + " saved")
                  << ")";
    }
    std::cout << '\n';
    if (own) {
        std::cout << "One of your own websites, from " << catalogue->OwnFileName().string() << '\n';
    }
    if (!form->Notes.empty()) {
        std::cout << form->Notes << '\n';
    }
    // A negative MaxFileSize is treated as no known limit: no line here, and null in the JSON
    // form.
    if (form->MaxFileSize >= 0) {
        std::cout << "Files up to " << ByteCountText(form->MaxFileSize) << '\n';
    }
    std::cout << "Fields:\n";
    for (std::size_t i = 0; i < form->Items.Count(); ++i) {
        const TFormBuilderItem& field = form->Items.Get(i);
        std::string caption = field.GetDisplayName();
        // A field with no display name falls back to its internal name; the JSON form leaves the
        // caption as it is.
        if (caption.empty()) {
            caption = field.Name;
        }
        std::cout << "  " << caption << " (" << OptionOf(field) << ")";
        const auto rules = FieldRules(field);
        if (!rules.empty()) {
            std::cout << ": " << Joined(rules, "; ");
        }
        std::cout << '\n';
        const auto choices = ChoiceTexts(field);
        if (!choices.empty()) {
            std::cout << "      one of: " << Joined(choices, ", ") << '\n';
        }
    }
    return kExitOK;
}

} // namespace

// Both entries are registered with their usage and summary; neither has extra option help.
std::vector<TCliCommand> WebsiteCommands() {
    return {
        {"websites", "[--json]",
         "the websites of the catalogue, and which need an account and which are your own", WebsitesCommand},
        {"websites show", "NAME [--json]",
         "a website's form: its fields with what each requires, and whether it needs an account",
         WebsiteShowCommand},
    };
}

} // namespace quillora::cli
