/*
 * Maps language names to the language files and to Windows locale identifiers. ListLanguages
 * derives the names from the file names in the language folder. LanguageNameFromLCID looks a
 * number up in a fixed table of names and their identifiers. LanguageNameFromSettings prefers the
 * stored name and falls back to the stored identifier.
 */
#include "localization/uLanguageNames.h"

#include "common/uFileUtils.h"
#include "settings/uPaths.h"
#include "settings/uSettings.h"

#include <algorithm>
#include <string_view>

namespace quillora {

namespace {

// Name views a string literal, so it stays valid for the life of the program; one name may own
// several identifiers.
struct TLanguageIdentifiers {
    std::string_view Name;
    std::vector<int> Identifiers;
};

// Windows locale identifiers by language name.
const std::vector<TLanguageIdentifiers>& LanguageTable() {
    // Built once, on the first call. It is searched front to back, so an identifier listed under
    // two names would give the earlier one.
    static const std::vector<TLanguageIdentifiers> table = {
        // clang-format off
        {"Mongolian(Mongolian)", {128}},
        {"Arabic", {1024, 1025, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 11265, 12289, 13313, 14337, 15361, 16385}},
        {"Bulgarian", {1026}},
        {"Catalan", {1027}},
        {"Chinese(Traditional)", {1028, 3076}},
        {"Czech", {1029}},
        {"Danish", {1030}},
        {"German", {1031, 2055, 3079, 4103, 5127}},
        {"Greek", {1032, 8200}},
        {"English", {1033, 2057, 3081, 4105, 5129, 6153, 7177, 8201, 9225, 10249, 11273, 12297, 13321, 14345, 15369, 16393, 17417, 18441}},
        {"Spanish", {1034, 2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490, 21514, 58378}},
        {"Finnish", {1035}},
        {"French", {1036, 2060, 3084, 4108, 5132, 6156, 7180, 8204, 9228, 10252, 11276, 12300, 13324, 14348, 15372, 58380}},
        {"Hebrew", {1037}},
        {"Hungarian", {1038}},
        {"Icelandic", {1039}},
        {"Italian", {1040, 2064}},
        {"Japanese", {1041}},
        {"Korean", {1042}},
        {"Dutch", {1043, 2067}},
        {"Norwegian", {1044, 2068}},
        {"Polish", {1045}},
        {"Portuguese", {1046, 2070}},
        {"Rhaeto", {1047}},
        {"Romanian", {1048, 2072}},
        {"Russian", {1049, 2073}},
        {"Croatian", {1050, 4122}},
        {"Slovak", {1051}},
        {"Albanian", {1052}},
        {"Swedish", {1053, 2077}},
        {"Thai", {1054}},
        {"Turkish", {1055}},
        {"Urdu", {1056, 2080}},
        {"Indonesian", {1057}},
        {"Ukrainian", {1058}},
        {"Belarusian", {1059}},
        {"Slovenian", {1060}},
        {"Estonian", {1061}},
        {"Latvian", {1062}},
        {"Lithuanian", {1063}},
        {"Tajik", {1064}},
        {"Farsi", {1065}},
        {"Vietnamese", {1066}},
        {"Armenian", {1067}},
        {"Azeri(Latin)", {1068}},
        {"Basque", {1069}},
        {"Sorbian", {1070}},
        {"Macedonian", {1071}},
        {"Sutu", {1072}},
        {"Tsonga", {1073}},
        {"Tswana", {1074}},
        {"Venda", {1075}},
        {"Xhosa", {1076}},
        {"Zulu", {1077}},
        {"Afrikaans", {1078}},
        {"Georgian", {1079}},
        {"Faeroese", {1080}},
        {"Hindi", {1081}},
        {"Maltese", {1082}},
        {"Sami", {1083}},
        {"Gaelic", {1084, 2108}},
        {"Yiddish", {1085}},
        {"Malay", {1086, 2110}},
        {"Kazakh", {1087}},
        {"Kyrgyz(Cyrillic)", {1088}},
        {"Swahili", {1089}},
        {"Turkmen", {1090}},
        {"Uzbek(Latin)", {1091}},
        {"Tatar", {1092}},
        {"Bengali", {1093, 2117}},
        {"Punjabi(Gurmukhi)", {1094}},
        {"Gujarati", {1095}},
        {"Oriya", {1096}},
        {"Tamil", {1097}},
        {"Telugu", {1098}},
        {"Kannada", {1099}},
        {"Malayalam", {1100}},
        {"Assamese", {1101}},
        {"Marathi", {1102}},
        {"Sanskrit", {1103}},
        {"Mongolian(Cyrillic)", {1104}},
        {"Tibetan", {1105}},
        {"Welsh", {1106}},
        {"Khmer", {1107}},
        {"Lao", {1108}},
        {"Burmese", {1109}},
        {"Galician", {1110}},
        {"Konkani", {1111}},
        {"Manipuri", {1112}},
        {"Sindhi", {1113, 2137}},
        {"Syriac", {1114}},
        {"Sinhalese", {1115}},
        {"Cherokee", {1116}},
        {"Inuktitut", {1117}},
        {"Amharic(Ethiopic)", {1118}},
        {"Tamazight(Berber / Arabic)", {1119}},
        {"Nepali", {1121, 2145}},
        {"Frisian", {1122}},
        {"Pashto", {1123}},
        {"Filipino", {1124}},
        {"Divehi", {1125}},
        {"Edo", {1126}},
        {"Fulfulde", {1127}},
        {"Hausa", {1128}},
        {"Ibibio", {1129}},
        {"Yoruba", {1130}},
        {"Igbo", {1136}},
        {"Kanuri", {1137}},
        {"Oromo", {1138}},
        {"Tigrigna", {1139, 2163}},
        {"Guarani", {1140}},
        {"Hawaiian", {1141}},
        {"Latin", {1142}},
        {"Somali", {1143}},
        {"Yi", {1144}},
        {"Papiamentu", {1145}},
        {"Chinese(Simplified)", {2052, 4100, 5124}},
        {"Korean(Johab)", {2066}},
        {"Serbian(Latin)", {2074}},
        {"Classic Lithuanian", {2087}},
        {"Azeri(Cyrillic)", {2092}},
        {"Uzbek(Cyrillic)", {2115}},
        {"Punjabi(Arabic)", {2118}},
        {"Dzongkha", {2129}},
        {"Tamazight(Latin)", {2143}},
        {"Serbian(Cyrillic)", {3098}},
        // clang-format on
    };
    return table;
}

} // namespace

std::vector<std::string> ListLanguages() {
    std::vector<std::string> names;
    // Every file gives a name, whatever its extension, so two files that differ only in extension
    // give the same name twice.
    for (const std::string& fileName : ListFiles(GetLangFolder())) {
        names.push_back(FileNameWithoutExt(fileName));
    }
    // The file system lists in no particular order; people look for a language alphabetically.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return AsciiLower(a) < AsciiLower(b);
    });
    return names;
}

std::string LanguageNameFromLCID(const std::string& text) {
    // Text that is not a whole number gives English. A number found in an entry gives that entry's
    // name: "2055" gives German. A number in no entry, such as "99999", gives an empty name rather
    // than English.
    const std::optional<int> identifier = ParseWholeNumber(text);
    if (!identifier) {
        return "English";
    }
    // Each entry's identifiers are searched in turn with std::find until one matches.
    for (const TLanguageIdentifiers& language : LanguageTable()) {
        if (std::find(language.Identifiers.begin(), language.Identifiers.end(), *identifier) !=
            language.Identifiers.end()) {
            return std::string(language.Name);
        }
    }
    return {};
}

std::string LanguageNameFromSettings() {
    // A non-empty "Language" is returned as stored, without checking it against the language
    // files. Only when it is empty is "LanguageID" turned into a name, which can then be "English"
    // or empty as above.
    const std::string language = ReadRegString(kSettingsKey, "Language");
    return language.empty() ? LanguageNameFromLCID(ReadRegString(kSettingsKey, "LanguageID")) : language;
}

} // namespace quillora
