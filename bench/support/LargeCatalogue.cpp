/*
 * Builds a benchmark catalogue as one XML string. LargeCatalogue opens a Services element, appends
 * one Service block per website numbered 1 through `websites`, and closes the element. Website
 * builds each block and names it with LargeCatalogueWebsiteName, so callers can look a website up
 * by that same name. Each block holds a form with two value lists and field rules, plus a
 * login-then-upload script aimed at a host derived from the index. No randomness is used, so the
 * same count always yields the same text.
 */
#include "LargeCatalogue.h"

namespace quillora::bench {

namespace {

// The twenty language names for each website's Languages list, read by index 0 to 19 in Website.
// Several are non-ASCII, so the catalogue carries UTF-8 text, which matches the encoding the XML
// header declares.
const char* const kLanguages[] = {"English",   "Deutsch",    "Français", "Español", "Italiano",
                                  "Português", "Nederlands", "Svenska",  "Norsk",   "Dansk",
                                  "Suomi",     "Polski",     "Čeština",  "Русский", "Українська",
                                  "Türkçe",    "Ελληνικά",   "Magyar",   "Română",  "日本語"};

// One website as a catalogue author writes it: a form with value lists and a login-and-upload script.
std::string Website(int index) {
    const std::string name = LargeCatalogueWebsiteName(index);
    const std::string host = "https://videos" + std::to_string(index) + ".example.org";
    // Every third website (index 3, 6, 9, ...) gets LoginRequired false and the others true, so
    // one catalogue mixes both kinds.
    std::string xml = "  <Service name=\"" + name + "\">\n    <FormBuilder LoginRequired=\"" +
                      (index % 3 == 0 ? "false" : "true") + "\">\n      <dictionaries>\n";
    xml += "        <dictionary Name=\"Categories\">\n";
    // 24 categories per website, valued index*100+i; website 7 gets values 700 to 723, distinct
    // from every other website's.
    for (int i = 0; i < 24; ++i) {
        xml += "          <item Name=\"Category " + std::to_string(i) + " of " + name + "\" Value=\"" +
               std::to_string(index * 100 + i) + "\"/>\n";
    }
    xml += "        </dictionary>\n        <dictionary Name=\"Languages\">\n";
    // The bound of 20 equals the length of kLanguages; a larger bound would read past the array.
    for (int i = 0; i < 20; ++i) {
        xml += "          <item Name=\"" + std::string(kLanguages[i]) + "\" Value=\"lang-" +
               std::to_string(i) + "\"/>\n";
    }
    // Markup inside attribute values and element text is already escaped (&lt;, &gt;, and &#10;
    // for the line breaks in PostQuery), so the result stays well-formed XML. Names and hosts are
    // built only from digits and fixed words, so they need no escaping.
    xml +=
        "        </dictionary>\n      </dictionaries>\n"
        "      <notes>" +
        name +
        " accepts videos of up to 2 GB. Titles and descriptions appear on the video's page.</notes>\n"
        "      <uploadfile Name=\"File\" DataType=\"string\" MaxSize=\"2147483648\"/>\n"
        "      <title Name=\"Title\" DataType=\"string\" MinLength=\"3\" MaxLength=\"100\" "
        "InvalidChars=\"&lt;&gt;\"/>\n"
        "      <description Name=\"Description\" DataType=\"memo\" MaxLength=\"5000\"/>\n"
        "      <tags Name=\"Tags\" DataType=\"string\" Separator=\",\" MaxWordsCount=\"15\" "
        "MaxWordLength=\"30\"/>\n"
        "      <category Name=\"Category\" DataType=\"dropdown\" dictionary=\"Categories\"/>\n"
        "      <language Name=\"Language\" DataType=\"dropdown\" dictionary=\"Languages\"/>\n"
        "      <customfield Name=\"CHANNEL\" DisplayName=\"Channel\" DataType=\"string\" MaxLength=\"60\"/>\n"
        "    </FormBuilder>\n    <Uploader>\n"
        "      <verifyloginstart/>\n"
        "      <setkeyword param=\"SITE\">" +
        host +
        "</setkeyword>\n"
        "      <setstatus Status=\"cSTryingToLogin\"/>\n"
        "      <get>%SITE%/account/login</get>\n"
        "      <parsekeyword param=\"LOGIN_TOKEN\">name=\"csrf\" value=\"%PARAM%\"</parsekeyword>\n"
        "      <post type=\"urlencoded\" httpencode=\"false\" "
        "PostQuery=\"csrf=%LOGIN_TOKEN%&#10;user=%USERNAME%&#10;pass=%PASSWORD%\">%SITE%/account/login</"
        "post>\n"
        "      <parsekeyword param=\"LOGIN_INCORRECT\">&lt;div "
        "class=\"login-error\"&gt;%PARAM%&lt;/div&gt;</parsekeyword>\n"
        "      <verifyloginend/>\n"
        "      <get>%SITE%/upload?channel=%CHANNEL%</get>\n"
        "      <parsekeyword param=\"UPLOAD_TOKEN\">name=\"upload_token\" value=\"%PARAM%\"</parsekeyword>\n"
        "      <post type=\"multiform\" URL=\"%SITE%/upload/send\" ProgressInit=\"true\">\n"
        "        <prop name=\"upload_token\">%UPLOAD_TOKEN%</prop>\n"
        "        <prop name=\"title\">%TITLE%</prop>\n"
        "        <prop name=\"description\">%DESCRIPTION%</prop>\n"
        "        <prop name=\"tags\">%KEYWORDS%</prop>\n"
        "        <prop name=\"category\">%CATEGORIES%</prop>\n"
        "        <prop name=\"language\">%LANGUAGE%</prop>\n"
        "        <propfile name=\"file\">%_FILE_%</propfile>\n"
        "      </post>\n"
        "      <parsekeyword param=\"VIDEO_URL\">id=\"share-link\" value=\"%PARAM%\"</parsekeyword>\n"
        "      <parsekeyword "
        "param=\"EMBED_URL\">id=\"embed-code\"&gt;%PARAM%&lt;/textarea&gt;</parsekeyword>\n"
        "    </Uploader>\n  </Service>\n";
    return xml;
}

} // namespace

std::string LargeCatalogueWebsiteName(int index) {
    return "Website " + std::to_string(index);
}

std::string LargeCatalogue(int websites) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Services>\n";
    // Counts from 1 to match LargeCatalogueWebsiteName; a count of zero or less gives an empty
    // Services element.
    for (int i = 1; i <= websites; ++i) {
        xml += Website(i);
    }
    return xml + "</Services>\n";
}

} // namespace quillora::bench
