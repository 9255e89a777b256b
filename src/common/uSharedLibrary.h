#pragma once

#include <string>

namespace quillora {

// A system library loaded while the program runs instead of at its start, for libraries that serve one
// feature but would cost every start-up their loading. It stays loaded until the program ends.
class TSharedLibrary {
public:
    // The library as the system's loader finds it by its file name ("libavformat.so.59").
    explicit TSharedLibrary(const std::string& name);
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // Why the library or a function of it could not be loaded.
    const std::string& Error() const { return FError; }

    // The library's function of that name as a pointer of type `Function`; null (and Error() set) when the
    // library has none.
    template <typename Function>
    Function* Find(const char* name) {
        return reinterpret_cast<Function*>(Symbol(name));
    }

private:
    void* Symbol(const char* name);

    void* FHandle;
    std::string FError;
};

} // namespace quillora
