// Loading a large website catalogue (read, decrypt, inflate, parse, list the websites) against
// `xmllint --noout` on the same catalogue as plain XML, in the same run. Prints the times and the ratio.
//
// usage: quillora_catalogue_bench [WEBSITES] [ROUNDS]   (default 2000 websites, 7 rounds)

#include "catalogue/Encryption.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillora;
using TClock = std::chrono::steady_clock;

const char* const kLanguages[] = {"English",   "Deutsch",    "Français", "Español", "Italiano",
                                  "Português", "Nederlands", "Svenska",  "Norsk",   "Dansk",
                                  "Suomi",     "Polski",     "Čeština",  "Русский", "Українська",
                                  "Türkçe",    "Ελληνικά",   "Magyar",   "Română",  "日本語"};

// One website as a catalogue author writes it: a form with value lists and a login-and-upload script.
std::string Website(int index) {
    const std::string name = "Website " + std::to_string(index);
    const std::string host = "https://videos" + std::to_string(index) + ".example.org";
    std::string xml = "  <Service name=\"" + name + "\">\n    <FormBuilder LoginRequired=\"" +
                      (index % 3 == 0 ? "false" : "true") + "\">\n      <dictionaries>\n";
    xml += "        <dictionary Name=\"Categories\">\n";
    for (int i = 0; i < 24; ++i) {
        xml += "          <item Name=\"Category " + std::to_string(i) + " of " + name + "\" Value=\"" +
               std::to_string(index * 100 + i) + "\"/>\n";
    }
    xml += "        </dictionary>\n        <dictionary Name=\"Languages\">\n";
    for (int i = 0; i < 20; ++i) {
        xml += "          <item Name=\"" + std::string(kLanguages[i]) + "\" Value=\"lang-" +
               std::to_string(i) + "\"/>\n";
    }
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

std::string Catalogue(int websites) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Services>\n";
    for (int i = 1; i <= websites; ++i) {
        xml += Website(i);
    }
    return xml + "</Services>\n";
}

double Seconds(const std::function<void()>& work) {
    const auto start = TClock::now();
    work();
    return std::chrono::duration<double>(TClock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int websites = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    if (websites <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [WEBSITES] [ROUNDS]\n", argv[0]);
        return 2;
    }

    std::string pattern = (fs::temp_directory_path() / "quillora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    // The catalogue key comes from the settings; an empty settings folder keeps the user's out.
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

    const std::string xml = Catalogue(websites);
    const fs::path plainFile = folder / "UploadServices.xml";
    const fs::path containerFile = folder / "UploadServices.enc";
    WriteFileAtomically(plainFile, xml);
    WriteContainerFile(containerFile, xml, {});
    std::printf("catalogue: %d websites, %.1f MB of XML, %.1f MB packed (Twofish, zlib)\n", websites,
                static_cast<double>(xml.size()) / 1e6,
                static_cast<double>(fs::file_size(containerFile)) / 1e6);

    const std::string xmllint = "xmllint --noout '" + plainFile.string() + "'";
    std::vector<double> ours;
    std::vector<double> reference;
    std::size_t listed = 0;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(Seconds([&] {
            const TUploadXMLInterface catalogue(containerFile);
            listed = catalogue.GetServiceNames().size();
        }));
        reference.push_back(Seconds([&] {
            if (std::system(xmllint.c_str()) != 0) {
                std::fprintf(stderr, "xmllint failed\n");
                std::exit(1);
            }
        }));
    }

    // Where our time goes, step by step.
    std::vector<std::vector<double>> steps(4);
    for (int round = 0; round < rounds; ++round) {
        std::string bytes;
        std::string plain;
        std::optional<TXMLDocument> document;
        steps[0].push_back(Seconds([&] { bytes = ReadWholeFile(containerFile); }));
        steps[1].push_back(Seconds([&] { plain = DecryptStream(bytes, containerFile.string()); }));
        steps[2].push_back(
            Seconds([&] { document.emplace(TXMLDocument::Parse(plain, containerFile.string())); }));
        steps[3].push_back(Seconds([&] {
            std::vector<std::string> names;
            for (const TXMLNode& service : document->Root().Children()) {
                names.push_back(GetAttributeValue(service, "name", ""));
            }
        }));
    }

    const double oursMedian = Median(ours);
    const double referenceMedian = Median(reference);
    std::printf("listed websites: %zu\n", listed);
    std::printf("steps (medians): read %.1f ms, decrypt+inflate %.1f ms, parse %.1f ms, list %.1f ms\n",
                Median(steps[0]) * 1e3, Median(steps[1]) * 1e3, Median(steps[2]) * 1e3,
                Median(steps[3]) * 1e3);
    std::printf("load and list (median of %d): %.1f ms\n", rounds, oursMedian * 1e3);
    std::printf("xmllint --noout (median of %d): %.1f ms\n", rounds, referenceMedian * 1e3);
    std::printf("ratio: %.2f (goal <= 1.5)\n", oursMedian / referenceMedian);

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
