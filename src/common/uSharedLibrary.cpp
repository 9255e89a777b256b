/*
 * Loads a library through dlopen, binding all its symbols at once and keeping them out of the
 * global scope, and finds functions through dlsym; each failure keeps the loader's message in
 * FError.
 */
#include "common/uSharedLibrary.h"

#include <dlfcn.h>

namespace quillora {

namespace {

std::string LoaderError() {
    const char* error = ::dlerror();
    // dlerror gives null when no error is pending.
    return error != nullptr ? error : "unknown error";
}

} // namespace

TSharedLibrary::TSharedLibrary(const std::string& name)
    : FHandle(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (FHandle == nullptr) {
        FError = LoaderError();
    }
}

void* TSharedLibrary::Symbol(const char* name) {
    if (FHandle == nullptr) {
        return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(FHandle, name);
    if (symbol == nullptr) {
        FError = LoaderError();
    }
    return symbol;
}

} // namespace quillora
