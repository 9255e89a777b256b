#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quillora {
class TUploadXMLInterface;
}

namespace quillora::cli {

// What the program does before its first command: the language the settings ask for and, for a
// command that goes online, the connection settings (with the proxy password from the keyring) and the
// upload speed limit. A
// language file that cannot be read is reported on standard error and the program goes on with
// untranslated texts.
void PrepareProgram(bool goesOnline = true);

// The catalogue from `fileName`, or the program's own catalogue file with the user's own websites; it
// also becomes the program's catalogue. Throws with a message naming the file when it cannot be read;
// own websites left out are reported on standard error, and the installed ones stay.
std::shared_ptr<TUploadXMLInterface> LoadCatalogue(const std::optional<std::string>& fileName);

} // namespace quillora::cli
