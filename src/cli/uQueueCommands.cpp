/*
 * Implements the queue commands add, list, show, edit, remove, reset, move, clear and report on
 * top of TQueueFile. TQueueFile picks the --batch file or the default queue and locks it when it
 * will be changed. Each command parses its options, calls PrepareProgram(false), opens the queue
 * for reading or changing, acts on it and, for changes, calls Save before printing the outcome.
 * add and edit load website forms from the catalogue so that category, language and custom fields
 * are checked and mapped. Queue questions are answered yes by TAnsweredQuestions, because the
 * command line itself is the confirmation.
 */
#include "application/uDropFiles.h"
#include "application/uItemState.h"
#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uItemOptions.h"
#include "cli/uJson.h"
#include "cli/uQueueFile.h"
#include "cli/uRowText.h"
#include "cli/uStartup.h"
#include "dataentry/uItemCompletion.h"
#include "dataentry/uWebsiteForm.h"
#include "engine/uJsonAnswer.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace quillora::cli {
namespace {

namespace fs = std::filesystem;

// A flag without a value, shared by list, show and report to switch their output to JSON.
const TOptionSpec kJsonOption{"--json", false};

// The questions of the queue's actions, answered before the action: the command line asks nothing
// once its command is given.
class TAnsweredQuestions : public IQueueQuestions {
public:
    // Every question gets yes; clear asks its own confirmation before the queue would ask.
    bool AskYesNo(TQuestionKind, const std::string&) override { return true; }
};

// The catalogue for texts that help reading a row; none when it cannot be read.
std::shared_ptr<TUploadXMLInterface> CatalogueIfAny() {
    // Any exception from loading the catalogue is swallowed, so show can still print what the row
    // stores when the catalogue is missing or unreadable.
    try {
        return LoadCatalogue(std::nullopt);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The row's line; a value its website's form refuses (`reason`) is told on standard error too. True when
// the row is ready.
bool PrintRowResult(const TQueueFile& file, const TQueueRowPtr& row, const std::string& reason) {
    const TUploadItem& item = *row->Item();
    std::cout << "row " << file.NumberOf(row) << ": " << item.Website << ": " << FileNameShown(item.Filename)
              << ": " << StatusText(*row);
    if (!reason.empty()) {
        std::cout << " (" << DisplayText(reason) << ")";
    }
    std::cout << '\n';
    if (!reason.empty()) {
        std::cerr << "quillora-cli: row " << file.NumberOf(row)
                  << " is kept but needs editing: " << DisplayText(reason) << '\n';
    }
    // True only when there is no reason, so callers can fold the result into the exit code.
    return reason.empty();
}

int AddCommand(const TArguments& arguments) {
    std::vector<TOptionSpec> options = ItemOptions();
    options.insert(options.end(), {kBatchOption, {"--website", true}});
    const TParsedArguments parsed(arguments, options);
    // add takes its files as positional arguments, so --file, which ItemOptions would otherwise
    // accept, is refused.
    if (parsed.Has("--file")) {
        throw TUsageError("add takes its files as arguments, not --file");
    }
    const auto& files = parsed.Positionals({"the video FILE"}, SIZE_MAX);
    PrepareProgram(false);
    const auto catalogue = LoadCatalogue(std::nullopt);

    std::vector<std::string> websites = parsed.Values("--website");
    if (websites.empty()) {
        // Without a selection dialog the remembered choice decides, as for a drop with the dialog off.
        websites = ChooseDropWebsites().Websites;
        // Empty names in the remembered choice are dropped, so an empty remembered list ends in
        // the usage error below.
        websites.erase(std::remove(websites.begin(), websites.end(), std::string()), websites.end());
    }
    if (websites.empty()) {
        throw TUsageError("no website is remembered for new files: name one with --website NAME");
    }
    std::vector<std::unique_ptr<TFormBuilder>> forms;
    for (const auto& website : websites) {
        // The forms are kept in the same order as the websites, so forms[websiteIndex] in the
        // callback below belongs to that item's website.
        forms.push_back(LoadWebsiteForm(*catalogue, website));
    }
    std::vector<const TFormBuilder*> formsOfFields;
    for (const auto& form : forms) {
        formsOfFields.push_back(form.get());
    }
    // Field names are checked against all the chosen forms before any file is looked at.
    CheckFieldOptions(parsed, formsOfFields);
    std::vector<std::string> paths;
    for (const auto& file : files) {
        if (!fs::is_regular_file(file)) {
            throw std::runtime_error("\"" + file + "\" is no file");
        }
        // Stored paths are absolute and normalized: from the working directory /v,
        // "./a/../clip.mp4" becomes "/v/clip.mp4".
        paths.push_back(fs::absolute(file).lexically_normal().string());
    }
    // Every item is made before the queue is touched, so that a refused value changes nothing.
    const std::vector<TDroppedItem> items =
        MakeDroppedItems(paths, websites, *catalogue, [&](TUploadItem& item, std::size_t websiteIndex) {
            ApplyItemOptions(parsed, item, forms[websiteIndex].get());
        });

    // The queue is opened for change, and so locked, only after every item has been made.
    TQueueFile file(parsed, TQueueAccess::Change);
    bool allReady = true;
    for (const auto& [item, reason] : items) {
        // allReady sits after the &&, so PrintRowResult still runs for every row once one row is
        // not ready.
        allReady =
            PrintRowResult(file, file.Queue().AppendItem(std::make_shared<TUploadItem>(item)), reason) &&
            allReady;
    }
    // Rows that need editing are kept and saved anyway; the failure exit code only signals that
    // they must be edited.
    file.Save();
    return allReady ? kExitOK : kExitFailure;
}

int ListCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption, kJsonOption});
    parsed.Positionals({}, 0);
    PrepareProgram(false);
    TQueueFile file(parsed, TQueueAccess::Read);
    const auto& rows = file.Queue().Rows();
    if (parsed.Has("--json")) {
        std::vector<std::string> elements;
        for (const auto& row : rows) {
            elements.push_back(RowJson(*row, file.NumberOf(row)));
        }
        std::cout << JsonArray(elements) << '\n';
        return kExitOK;
    }
    // Numbers as wide as the largest, so that a queue of thousands of rows stays in columns.
    const std::size_t numberColumns = std::max<std::size_t>(3, std::to_string(rows.size()).size());
    // On a terminal the file names take the room the line leaves, so that rows stay one line each.
    const std::size_t others = numberColumns + 2 + 16 + 1 + 1 + 9 + 1 + 7 + 2 + 15;
    const std::size_t fileColumns = StdOutIsTerminal() && TerminalWidth() > others + 12
                                        ? std::min<std::size_t>(40, TerminalWidth() - 1 - others)
                                        : 32;
    for (const auto& row : rows) {
        const TQueueCells& cells = row->Cells();
        const std::string duration = RightAligned(DurationText(RowDuration(*row)), 7);
        // The columns are: row number, website (16), file name, size (9), duration (7) and status.
        std::printf("%*zu  %-16s %-*s %9s %s  %s\n", static_cast<int>(numberColumns), file.NumberOf(row),
                    Shortened(cells.Website, 16).c_str(), static_cast<int>(fileColumns),
                    Shortened(FileNameShown(cells.Filename), fileColumns).c_str(), cells.FileSize.c_str(),
                    duration.c_str(), StatusText(*row).c_str());
        if (!cells.VideoURL.empty()) {
            // The address goes on its own line, indented by the width of the number column plus
            // its two spaces.
            std::printf("%*s%s\n", static_cast<int>(numberColumns + 2), "", cells.VideoURL.c_str());
        }
    }
    // The note comes after the loop, which printed nothing for an empty queue.
    if (rows.empty()) {
        Chatter() << "The queue " << file.Path().string() << " is empty." << std::endl;
    }
    return kExitOK;
}

// A drop-down value with the name its website's form shows for it.
std::string ChoiceShown(const TFormBuilder* form, TFormBuilderItemKind kind, const std::string& value) {
    // This is the reverse of the mapping that add and edit apply: a stored value becomes the name
    // the form shows, and without a form or field the value itself is shown.
    const TFormBuilderItem* field = form ? FindField(*form, kind) : nullptr;
    return field ? ChoiceText(*field, value) : value;
}

int ShowCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption, kJsonOption});
    // Exactly one positional argument, the row number, is taken.
    const std::string number = parsed.Positionals({"the row number N"}, 1).front();
    PrepareProgram(false);
    TQueueFile file(parsed, TQueueAccess::Read);
    const TQueueRowPtr row = file.Row(number);
    if (parsed.Has("--json")) {
        std::cout << RowJson(*row, file.NumberOf(row)) << '\n';
        return kExitOK;
    }
    const TUploadItem& item = *row->Item();
    const auto catalogue = CatalogueIfAny();
    std::unique_ptr<TFormBuilder> form;
    try {
        // A row whose website the catalogue lacks leaves form null, so ChoiceShown falls back to
        // the stored values.
        form = catalogue ? LoadWebsiteForm(*catalogue, item.Website) : nullptr;
    } catch (const std::exception&) {
        // A row of a website the catalogue no longer has still shows its stored values.
    }
    const auto line = [](const std::string& name, const std::string& value) {
        // Names are padded so that values start in one column: "Tags" gets 9 spaces, and a name of
        // 13 or more characters gets a single space.
        std::cout << "  " << name << ':' << std::string(name.size() < 13 ? 13 - name.size() : 1, ' ') << value
                  << '\n';
    };
    std::cout << "Row " << file.NumberOf(row) << '\n';
    line("Website", item.Website);
    line("File", WithValidUtf8(item.Filename) + " (" + row->Cells().FileSize + ")");
    line("Duration", DurationText(RowDuration(*row)));
    line("Title", item.Title);
    line("Description", item.Description);
    line("Tags", item.Tags);
    line("Category", ChoiceShown(form.get(), fbkCategory, item.Category));
    line("Language", ChoiceShown(form.get(), fbkLanguage, item.Language));
    for (const auto& field : item.CustomFields) {
        line(field.Name, field.Value);
    }
    line("Status", StatusText(*row));
    const TRowSkip skip = SkipReasonOf(&item);
    // A "To mend" line is shown only for these three skip reasons, and it names the reset command
    // for this row, with --batch added when one was given.
    if (skip == TRowSkip::NeedsEditing || skip == TRowSkip::MissingFile || skip == TRowSkip::Interrupted) {
        line("To mend", SkipText(item, skip, catalogue.get(), file.CommandFor("reset", row)));
    }
    line("Error", DisplayText(item.ErrorText));
    line("Address", item.Results.VideoURL);
    line("Embed code", item.Results.EmbedCode);
    return kExitOK;
}

int EditCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, [] {
        std::vector<TOptionSpec> options = ItemOptions();
        options.insert(options.end(), {kBatchOption, {"--website", true}});
        return options;
    }());
    const std::string number = parsed.Positionals({"the row number N"}, 1).front();
    PrepareProgram(false);
    const auto catalogue = LoadCatalogue(std::nullopt);
    TQueueFile file(parsed, TQueueAccess::Change);
    const TQueueRowPtr row = file.Row(number);
    if (!file.Queue().IsEnabled(qaEdit, TQueueSelection::Of(row))) {
        throw std::runtime_error("row " + number + " was uploaded: reset it first to edit it");
    }
    // A copy is edited and the row's item is replaced only after every option has been applied, so
    // an exception leaves the queue unchanged and unsaved.
    auto item = std::make_shared<TUploadItem>(*row->Item());
    if (const auto website = parsed.Value("--website")) {
        item->Website = *website;
    }
    // When --website is given, the new website's form does the checking.
    const auto form = LoadWebsiteForm(*catalogue, item->Website);
    CheckFieldOptions(parsed, {form.get()});
    ApplyItemOptions(parsed, *item, form.get());
    if (parsed.Has("--file")) {
        // Only a --file given now is made absolute; otherwise the stored file name is left as it
        // is.
        item->Filename = fs::absolute(item->Filename).lexically_normal().string();
    }
    // The edited row starts with no upload results and no error text.
    item->Results = {};
    item->ErrorText.clear();
    std::string reason;
    // CompleteItem reports a refused value through reason; the row is replaced and saved even
    // then, and PrintRowResult reports the refusal with a failure exit code.
    CompleteItem(*item, *catalogue, &reason);
    file.Queue().ReplaceItem(row, item);
    file.Save();
    return PrintRowResult(file, row, reason) ? kExitOK : kExitFailure;
}

int RemoveCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption});
    const auto& numbers = parsed.Positionals({"the row numbers N"}, SIZE_MAX);
    PrepareProgram(false);
    TQueueFile file(parsed, TQueueAccess::Change);
    // Rows removes duplicates, so "2,5 2" removes rows 2 and 5 once each.
    const auto rows = file.Rows(numbers);
    TAnsweredQuestions yes;
    // If Remove refuses, the throw comes before Save, so the file keeps its rows.
    if (!file.Queue().Remove({rows.front(), rows}, yes)) {
        throw std::runtime_error("the rows cannot be removed");
    }
    file.Save();
    Chatter() << rows.size() << (rows.size() == 1 ? " row" : " rows") << " removed; " << file.Queue().Count()
              << " left." << std::endl;
    return kExitOK;
}

int ResetCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption});
    const auto& numbers = parsed.Positionals({"the row numbers N"}, SIZE_MAX);
    PrepareProgram(false);
    TQueueFile file(parsed, TQueueAccess::Change);
    const auto rows = file.Rows(numbers);
    // Every row is checked before any is reset, so a single row that cannot be reset leaves them
    // all unchanged.
    for (const auto& row : rows) {
        if (!file.Queue().IsEnabled(qaReset, TQueueSelection::Of(row))) {
            throw std::runtime_error("row " + std::to_string(file.NumberOf(row)) +
                                     " was not uploaded: only uploaded rows are reset");
        }
    }
    for (const auto& row : rows) {
        file.Queue().Reset(TQueueSelection::Of(row));
        // An empty reason prints the row's line without a message on standard error.
        PrintRowResult(file, row, {});
    }
    file.Save();
    return kExitOK;
}

int MoveCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption});
    const auto& positionals = parsed.Positionals({"the row number N", "the direction up or down"}, 2);
    const std::string& direction = positionals[1];
    // The direction is checked before the queue is opened and locked.
    if (direction != "up" && direction != "down") {
        throw TUsageError("move takes up or down, not \"" + direction + "\"");
    }
    PrepareProgram(false);
    TQueueFile file(parsed, TQueueAccess::Change);
    const TQueueRowPtr row = file.Row(positionals[0]);
    const bool up = direction == "up";
    const TQueueSelection selection = TQueueSelection::Of(row);
    // A disabled move is reported as the row already being first or last.
    if (!file.Queue().IsEnabled(up ? qaMoveUp : qaMoveDown, selection)) {
        throw std::runtime_error("row " + positionals[0] + " is the " + (up ? "first" : "last") +
                                 " row already");
    }
    if (up) {
        file.Queue().MoveUp(selection);
    } else {
        file.Queue().MoveDown(selection);
    }
    file.Save();
    // The number is read again after the move, so moving row 4 up prints "Row 4 is now row 3."
    Chatter() << "Row " << positionals[0] << " is now row " << file.NumberOf(row) << '.' << std::endl;
    return kExitOK;
}

int ClearCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption, {"--yes", false}});
    parsed.Positionals({}, 0);
    PrepareProgram(false);
    TQueueFile file(parsed, TQueueAccess::Change);
    // A disabled clear is reported as an empty queue and returns success without saving.
    if (!file.Queue().IsEnabled(qaClearList)) {
        Chatter() << "The queue " << file.Path().string() << " is empty already." << std::endl;
        return kExitOK;
    }
    // Without --yes, a terminal is asked; input that is not a terminal gets a usage error, so
    // scripts must pass --yes. Declining returns failure.
    if (!parsed.Has("--yes")) {
        if (!StdInIsTerminal()) {
            throw TUsageError("clear removes every row: confirm it with --yes");
        }
        if (!AskYesNoOnTerminal("Remove all " + std::to_string(file.Queue().Count()) + " rows of " +
                                file.Path().string() + "?")) {
            Chatter() << "Nothing was removed." << std::endl;
            return kExitFailure;
        }
    }
    TAnsweredQuestions yes;
    file.Queue().ClearList(yes);
    file.Save();
    Chatter() << "The queue is empty." << std::endl;
    return kExitOK;
}

int ReportCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption, kJsonOption});
    parsed.Positionals({}, 0);
    PrepareProgram(false);
    TQueueFile file(parsed, TQueueAccess::Read);
    if (parsed.Has("--json")) {
        std::vector<std::string> uploaded;
        for (const auto& row : file.Queue().Rows()) {
            // Only Uploaded rows go into the JSON; the text form is whatever GenerateReport
            // returns.
            if (row->Kind() == TRowKind::Uploaded) {
                const TUploadItem& item = *row->Item();
                uploaded.push_back(TJsonObject()
                                       .Add("row", file.NumberOf(row))
                                       .Add("website", item.Website)
                                       .Add("title", item.Title)
                                       .Add("url", item.Results.VideoURL)
                                       .Add("embed", item.Results.EmbedCode)
                                       .Text());
            }
        }
        std::cout << JsonArray(uploaded) << '\n';
        return kExitOK;
    }
    for (const auto& line : file.Queue().GenerateReport()) {
        std::cout << line << '\n';
    }
    return kExitOK;
}

// Help text shared by add and edit, appended after each one's own option line.
const char* const kItemOptionDetails =
    "  --title T, --description D, --tags K   the texts of the video\n"
    "  --category C, --language L             by the name the website shows or by its value\n"
    "  --field NAME=VALUE                     a field of the website's own (see websites show NAME)\n"
    "  --batch FILE                           the queue's batch file instead of the autosave queue\n";

} // namespace

// Each entry gives the command name, its usage, its summary, its handler and, for some, extra help
// text.
std::vector<TCliCommand> QueueCommands() {
    return {
        {"add",
         "FILE... [--website NAME]... [--title T] [--description D] [--tags K] [--category C] [--language L] "
         "[--field NAME=VALUE]... [--batch FILE]",
         "add files to the queue, a row for each file and website", AddCommand,
         std::string("  --website NAME   a website of the catalogue (repeatable; default: the remembered "
                     "choice)\n") +
             kItemOptionDetails},
        {"list", "[--batch FILE] [--json]",
         "show the queue, with row numbers, sizes, durations, statuses and addresses", ListCommand},
        {"show", "N [--batch FILE] [--json]", "every value of row N, its status, error and addresses",
         ShowCommand},
        {"edit",
         "N [--website NAME] [--file PATH] [--title T] [--description D] [--tags K] [--category C] "
         "[--language L] [--field NAME=VALUE]... [--batch FILE]",
         "change row N; its website's form checks the new values", EditCommand,
         std::string("  --website NAME, --file PATH            another website or video file\n") +
             kItemOptionDetails},
        {"remove", "N... [--batch FILE]", "remove rows (numbers apart or joined by commas: 2,5)",
         RemoveCommand},
        {"reset", "N... [--batch FILE]", "make uploaded rows ready to upload again", ResetCommand,
         "A row whose upload was cut off (the program ended during it) may be on the website already;\n"
         "an upload passes over it until it is reset the same way.\n"},
        {"move", "N up|down [--batch FILE]", "move row N one place up or down", MoveCommand},
        {"clear", "[--yes] [--batch FILE]", "remove every row (asks on a terminal; --yes otherwise)",
         ClearCommand},
        {"report", "[--batch FILE] [--json]", "the links of the uploaded videos as HTML lines",
         ReportCommand},
    };
}

} // namespace quillora::cli
