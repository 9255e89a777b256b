#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora {

// A file or folder that could not be read or written; the message names the path.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file as bytes.
std::string ReadWholeFile(const std::filesystem::path& path);

// The size in bytes of what is at `path` (links followed); none when nothing is there or it is a folder.
// One look at the file.
std::optional<std::uint64_t> SizeOfFileAt(const std::string& path);

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so that a crash or a full disk never leaves a half-written file. `mode` is the new file's mode; a
// file replaced keeps only what both its old mode and `mode` allow (a 0600 file stays 0600).
// The temporary file has no name until it is complete where the file system allows that; temporary
// files that ended processes left beside `path` are removed. When `path` is a symbolic link, the file
// it points to is replaced and the link stays. Errors name `path`.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes, unsigned mode = 0644);

// Names (without folder) of the regular files in `folder`, in the order the file system lists them;
// an empty list when the folder cannot be read.
std::vector<std::string> ListFiles(const std::filesystem::path& folder);

// The name with every occurrence of its extension text removed; letter case matters. The extension is
// the text from the last dot of the file name part: ".xml" of "a.xml", ".mp4" of ".mp4".
std::string FileNameWithoutExt(const std::string& fileName);

// The text without its leading and trailing blanks: characters of codes 0 to 32.
std::string TrimBlank(const std::string& text);
// True when the text holds no character above code 32.
bool IsBlank(const std::string& text);

// Lower-cases ASCII letters only, as every "without regard to letter case" comparison does.
std::string AsciiLower(std::string text);
bool SameTextAscii(const std::string& a, const std::string& b);
// The value of a hexadecimal digit in either letter case; -1 for any other character.
int HexDigitValue(char c);

} // namespace quillora
