// A language file in the program's Lang folder: any content loads or fails with an error naming the file.
#include "localization/uLanguage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace {

// A program folder of the fuzzer's own, so that the language is read from a file like any other.
std::filesystem::path LanguageFile() {
    static const std::filesystem::path file = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "quillora-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        ::setenv("QUILLORA_PROGRAM_FOLDER", folder.c_str(), 1);
        std::filesystem::create_directory(std::filesystem::path(folder) / "Lang");
        return std::filesystem::path(folder) / "Lang" / "Fuzz.xml";
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(LanguageFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    quillora::TXMLLanguage language;
    try {
        language.LoadLanguage("Fuzz");
    } catch (const std::exception&) {
    }
    language.FindText("cSbtnOK");
    return 0;
}
