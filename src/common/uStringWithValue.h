#pragma once

#include <string>
#include <vector>

namespace quillora {

// A name with its value: a website-specific field of an item (the field's name as the website's form
// names it, and its UTF-8 value), a drop-down entry (shown name, stored value), a language's text.
struct TStringWithValue {
    std::string Name;
    std::string Value;
};

// In order; several pairs may share a name.
using TStringWithValueList = std::vector<TStringWithValue>;

} // namespace quillora
