/*
 * Builds JSON text by string concatenation. Strings are quoted around JsonEscape's output,
 * TJsonObject appends "name":value members to FMembers, and JsonArray joins elements that are
 * already JSON.
 */
#include "cli/uJson.h"

#include "engine/uJsonAnswer.h"

#include <cmath>
#include <cstdio>

namespace quillora::cli {

std::string JsonString(const std::string& text) {
    return "\"" + JsonEscape(text) + "\"";
}

TJsonObject& TJsonObject::Add(const std::string& name, const std::string& text) {
    return AddJson(name, JsonString(text));
}

TJsonObject& TJsonObject::Add(const std::string& name, std::int64_t number) {
    return AddJson(name, std::to_string(number));
}

TJsonObject& TJsonObject::Add(const std::string& name, double number) {
    // NaN and the infinities have no JSON form, so they become null. Finite numbers keep one
    // decimal, so 3.14159 is written as 3.1.
    if (!std::isfinite(number)) {
        return AddNull(name);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", number);
    return AddJson(name, text);
}

TJsonObject& TJsonObject::Add(const std::string& name, bool value) {
    return AddJson(name, value ? "true" : "false");
}

TJsonObject& TJsonObject::AddJson(const std::string& name, const std::string& json) {
    // A comma goes in front of the second and every later member only.
    FMembers += (FMembers.empty() ? "" : ",") + JsonString(name) + ":" + json;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& elements) {
    std::string out = "[";
    for (const auto& element : elements) {
        // A size above 1 means something follows the "[", so the first element gets no comma in
        // front of it.
        out += (out.size() > 1 ? "," : "") + element;
    }
    return out + "]";
}

std::string JsonStrings(const std::vector<std::string>& texts) {
    std::vector<std::string> elements;
    for (const auto& text : texts) {
        elements.push_back(JsonString(text));
    }
    return JsonArray(elements);
}

} // namespace quillora::cli
