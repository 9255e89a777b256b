#pragma once

#include "common/uXML.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillora {

inline constexpr std::string_view kOwnCatalogueFileName = "OwnWebsites.xml";

// The user's own catalogue: websites of the user's own, written as a plain catalogue document (neither
// packed nor signed), kept in the writable folder beside the queue's Save folder.
std::filesystem::path OwnCatalogueFileName();

// The user's own catalogue, parsed; none when there is no such file. Its scripts run with the user's
// accounts, so, as ssh treats its config, it is read only when nobody else can have written it: a
// regular file (not a symbolic link) owned by the user running the program (or root), which neither it
// nor its folder lets anyone else change, and at most kMaxCatalogueSize bytes. Throws ECatalogueError
// saying why it is not used and what to do.
std::optional<TXMLDocument> ReadOwnCatalogue(const std::filesystem::path& fileName);

} // namespace quillora
