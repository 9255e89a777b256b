#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillora::cli {

// A JSON string: the text between quotes, escaped as JsonEscape does (bytes that are no UTF-8 become
// replacement characters, so that the line stays JSON).
std::string JsonString(const std::string& text);

// One JSON object written member by member, in the order added: {"event":"row-started","row":1}.
class TJsonObject {
public:
    TJsonObject& Add(const std::string& name, const std::string& text);
    TJsonObject& Add(const std::string& name, const char* text) { return Add(name, std::string(text)); }
    TJsonObject& Add(const std::string& name, std::int64_t number);
    TJsonObject& Add(const std::string& name, std::size_t number) {
        return Add(name, static_cast<std::int64_t>(number));
    }
    TJsonObject& Add(const std::string& name, int number) {
        return Add(name, static_cast<std::int64_t>(number));
    }
    TJsonObject& Add(const std::string& name, double number);
    TJsonObject& Add(const std::string& name, bool value);
    // A member whose value is JSON text already (an object or an array).
    TJsonObject& AddJson(const std::string& name, const std::string& json);
    TJsonObject& AddNull(const std::string& name) { return AddJson(name, "null"); }

    std::string Text() const { return "{" + FMembers + "}"; }

private:
    std::string FMembers;
};

// A JSON array of elements that are JSON text already.
std::string JsonArray(const std::vector<std::string>& elements);
// A JSON array of strings.
std::string JsonStrings(const std::vector<std::string>& texts);

} // namespace quillora::cli
