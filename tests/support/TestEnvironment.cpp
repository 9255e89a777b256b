/*
 * Test helpers for the file system and the process environment: a temporary folder and an
 * environment variable, each undone by its destructor, and the lookup of test data and source
 * files through two optional environment variables.
 */
#include "TestEnvironment.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillora::test {
namespace fs = std::filesystem;

TTempFolder::TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quillora-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so afterwards pattern holds the created folder's
    // real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    FPath = pattern;
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    // Gives the owner full rights back first, so that remove_all can also delete what a test made
    // read-only; errors are swallowed so the destructor never throws.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FPath, ignored);
}

fs::path TTempFolder::Write(const std::string& relativePath, const std::string& content) const {
    const fs::path path = FPath / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

TScopedEnv::TScopedEnv(std::string name, const std::string& value) : FName(std::move(name)) {
    // The old value is copied at once, since setenv may replace the string getenv pointed to;
    // FHadValue keeps an unset variable apart from an empty one.
    if (const char* old = std::getenv(FName.c_str())) {
        FHadValue = true;
        FOldValue = old;
    }
    ::setenv(FName.c_str(), value.c_str(), 1);
}

TScopedEnv::~TScopedEnv() {
    if (FHadValue) {
        ::setenv(FName.c_str(), FOldValue.c_str(), 1);
    } else {
        ::unsetenv(FName.c_str());
    }
}

fs::path TestDataFolder() {
    const char* folder = std::getenv("QUILLORA_TEST_DATA");
    return folder != nullptr ? fs::path(folder) : fs::path("tests/data");
}

std::string SourceFile(const std::string& relativePath) {
    const char* folder = std::getenv("QUILLORA_SOURCE_DIR");
    std::ifstream in(fs::path(folder != nullptr ? folder : ".") / relativePath, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + relativePath + " of the source tree");
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace quillora::test
