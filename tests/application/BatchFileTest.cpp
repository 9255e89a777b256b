/*
 * Tests the batch file, the XML form of the upload queue. The writer must reproduce a hand-written
 * file byte for byte and match the XML serializer row by row. Every field must come back through
 * UploadItemsToXML and XMLToUploadItems, in UTF-8, in other byte encodings and with awkward
 * whitespace, and the reader's rules for roots, rows, custom fields and non-row children are
 * checked case by case. LoadBatchFile is tested on malformed and unreadable files, queues past the
 * parser's default size limit, interrupted rows and resumable uploads, and a failed SaveBatchFile
 * must leave the old file and its folder untouched.
 */
#include "QueueFixture.h"
#include "application/uBatchFile.h"
#include "application/uItemState.h"
#include "common/uFileUtils.h"
#include "common/uXML.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every stored field of an item, in file order, custom pairs last as "name=value".
std::vector<std::string> Fields(const TUploadItem& item) {
    // Collected into one vector so that a failed comparison shows which field differs. Row below
    // builds its vectors in the same order.
    std::vector<std::string> fields{item.Website,           item.Title,          item.Filename,
                                    item.Description,       item.Tags,           item.Category,
                                    item.Language,          item.Results.Status, item.Results.VideoURL,
                                    item.Results.EmbedCode, item.ErrorText};
    // Custom pairs keep their order and their duplicates, so a pair that is reordered or merged
    // fails the comparison.
    for (const TStringWithValue& field : item.CustomFields) {
        fields.push_back(field.Name + "=" + field.Value);
    }
    return fields;
}

// The items written by hand into tests/data/batch/TwoRows.xml.
std::vector<TUploadItemPtr> TwoRowItems() {
    // Must stay equal to the file's content: a change here without the same change there fails the
    // byte comparisons.
    auto first = std::make_shared<TUploadItem>();
    first->Website = "DemoTube";
    first->Title = "Über den Wolken – облака";
    first->Filename = "/home/anna/Videos/Wolken 2024.mp4";
    // CR LF, a lone LF, a tab, quotes, & and < in one value cover every escape the writer needs in
    // an attribute.
    first->Description = "First line\r\nSecond line\n\tindented \"quoted\" & <b>bold</b> it's";
    first->Tags = "clouds, sky, Wolken";
    first->Category = "22";
    first->Language = "de";
    first->Results.Status = "Ready to upload";
    // Privacy appears twice, the second time empty, so duplicates and empty values must survive in
    // order.
    first->CustomFields = {{"Privacy", "public"}, {"Notes", "a > b"}, {"Privacy", ""}};

    auto second = std::make_shared<TUploadItem>();
    second->Website = "ClipShare";
    second->Filename = "/tmp/b.avi";
    second->Results.Status = "Uploaded";
    second->Results.VideoURL = "http://127.0.0.1:8080/watch?v=42&list=7";
    second->Results.EmbedCode = "<iframe src=\"http://127.0.0.1:8080/embed/42\"></iframe>";
    // Most fields of this row are empty, so the file also shows how empty attributes are written.
    second->ErrorText = "Login failed earlier";
    return {first, second};
}

fs::path TwoRowsFile() {
    return test::TestDataFolder() / "batch" / "TwoRows.xml";
}

// One item holding `value` in every field and in a custom pair's name and value.
TUploadItemPtr ItemFilledWith(const std::string& value) {
    auto item = std::make_shared<TUploadItem>();
    // Filled through pointers to the same string fields that Fields lists, so that none is left
    // out.
    for (std::string* field : {&item->Website, &item->Title, &item->Filename, &item->Description, &item->Tags,
                               &item->Category, &item->Language, &item->Results.Status,
                               &item->Results.VideoURL, &item->Results.EmbedCode, &item->ErrorText}) {
        *field = value;
    }
    item->CustomFields = {{value, value}};
    return item;
}

std::vector<std::vector<std::string>> FieldsOfSlots(const std::vector<TUploadItemPtr>& slots) {
    std::vector<std::vector<std::string>> fields;
    for (const TUploadItemPtr& slot : slots) {
        // A null slot stands in as a one-string row, so that vectors holding nulls can be compared
        // and printed.
        fields.push_back(slot ? Fields(*slot) : std::vector<std::string>{"(empty slot)"});
    }
    return fields;
}

TEST(BatchFileWriterTest, ReproducesTheHandWrittenFileByteForByte) {
    // ReadWholeFile gives the stored bytes, so line ends and escapes must match exactly.
    EXPECT_EQ(UploadItemsToXML(TwoRowItems()), ReadWholeFile(TwoRowsFile()));
}

TEST(BatchFileWriterTest, AnEmptyQueueIsTheRootElementAlone) {
    EXPECT_EQ(UploadItemsToXML({}), "<Data>\r\n</Data>\r\n");
    // A null item writes nothing, so the output is the same as for an empty queue.
    EXPECT_EQ(UploadItemsToXML({nullptr}), "<Data>\r\n</Data>\r\n");
}

TEST(BatchFileWriterTest, ARowIsWhatTheXMLSerializerWritesForTheSameElement) {
    const TUploadItemPtr item = TwoRowItems().front();
    TXMLDocument document = TXMLDocument::Create("Row");
    TXMLNode row = document.Root();
    // The attributes are set in the order of Fields, which is the order UploadItemToXML must write
    // them in.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"Website", item->Website},
                                                          {"Title", item->Title},
                                                          {"Filename", item->Filename},
                                                          {"Description", item->Description},
                                                          {"Tags", item->Tags},
                                                          {"Category", item->Category},
                                                          {"Language", item->Language},
                                                          {"Status", item->Results.Status},
                                                          {"VideoURL", item->Results.VideoURL},
                                                          {"EmbedCode", item->Results.EmbedCode},
                                                          {"ErrorText", item->ErrorText}}) {
        row.SetAttribute(name, value);
    }
    for (const TStringWithValue& field : item->CustomFields) {
        TXMLNode child = row.AppendElement("CustomField");
        child.SetAttribute("Name", field.Name);
        child.SetAttribute("Value", field.Value);
    }
    // Without a declaration or indentation, the serializer gives the bare element followed by one
    // LF.
    std::string serialized = document.Serialize({.Declaration = false, .Indent = false});
    ASSERT_EQ(serialized.back(), '\n');
    // The batch writer ends every row with CR LF, so a CR goes before the final LF.
    serialized.insert(serialized.size() - 1, "\r");

    EXPECT_EQ(UploadItemToXML(*item), serialized);
}

TEST(BatchFileReaderTest, ReadsTheHandWrittenFileAndWritesItBackUnchanged) {
    const std::vector<TUploadItemPtr> items = LoadBatchFile(TwoRowsFile());

    ASSERT_EQ(items.size(), 2u);
    const std::vector<TUploadItemPtr> expected = TwoRowItems();
    EXPECT_EQ(Fields(*items[0]), Fields(*expected[0]));
    EXPECT_EQ(Fields(*items[1]), Fields(*expected[1]));
    // Reading and writing back must reproduce the file, so reading must keep every byte that a
    // write needs.
    EXPECT_EQ(UploadItemsToXML(items), ReadWholeFile(TwoRowsFile()));
}

// The first member of the pair names the instance; the second is the value put into every field.
class BatchRoundTripTest : public ::testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(BatchRoundTripTest, EveryFieldComesBackWithTheSameBytes) {
    const TUploadItemPtr item = ItemFilledWith(GetParam().second);

    const std::vector<TUploadItemPtr> read = XMLToUploadItems(UploadItemsToXML({item}), "round trip");

    ASSERT_EQ(read.size(), 1u);
    ASSERT_NE(read[0], nullptr);
    // Equal field vectors mean every byte came back, including line breaks that the reader would
    // otherwise turn into blanks (see ReadingRules).
    EXPECT_EQ(Fields(*read[0]), Fields(*item));
}

// Line breaks, leading and trailing blanks, XML markup and bytes that are not valid UTF-8 must all
// come back unchanged. The lambda turns each pair's first member into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Values, BatchRoundTripTest,
    ::testing::Values(std::pair{"Plain", std::string("plain")}, std::pair{"Empty", std::string()},
                      std::pair{"CRLF", std::string("line one\r\nline two\r\n")},
                      std::pair{"LF", std::string("line one\nline two\n\nafter an empty line")},
                      std::pair{"LoneCR", std::string("cr\ronly")},
                      std::pair{"TabsAndBlanks", std::string("\ttab and  two blanks \t ")},
                      std::pair{"OnlyBlanks", std::string("   ")},
                      std::pair{"XMLSpecials",
                                std::string("&amp; is no entity, <tag a=\"1\"> 'single' ]]> &#10;")},
                      std::pair{"UTF8", std::string("Ünïcødé – Видео 日本語 🎬")},
                      std::pair{"CodePage1251", std::string("\xC7\xE0\xE3\xF0\xF3\xE6\xE5\xED\xEE")},
                      std::pair{"HighBytes", std::string("\x80\x81\x9F\xA0\xC2\xC3\xFF")},
                      std::pair{"UTF8AndALoneByte", std::string("Видео caf\xE9")}),
    [](const auto& testInfo) { return std::string(testInfo.param.first); });

TEST(BatchRoundTripTest, RowsInDifferentEncodingsShareOneFile) {
    // A status in the language's code page beside titles in UTF-8, as a run in Russian leaves them.
    const std::vector<TUploadItemPtr> items = {ItemFilledWith("Über – облака"),
                                               ItemFilledWith("\xC7\xE0\xE3\xF0\xF3\xE6\xE5\xED\xEE"),
                                               ItemFilledWith("plain")};

    // FieldsOfSlots compares the rows in order, so each row must come back with its own bytes,
    // whatever the encoding of its neighbours.
    const std::vector<TUploadItemPtr> read = XMLToUploadItems(UploadItemsToXML(items), "mixed");

    EXPECT_EQ(FieldsOfSlots(read), FieldsOfSlots(items));
}

// 0x01 and 0x1F are not allowed in XML 1.0 and are dropped; 0x7F is allowed and stays.
TEST(BatchRoundTripTest, ControlCharactersThatXMLCannotHoldAreLeftOut) {
    // The literal is split so that each hex escape ends before the next letter: "\x01b" would be
    // read as one escape.
    const std::string text = UploadItemsToXML({ItemFilledWith("a\x01"
                                                              "b\x1F"
                                                              "c\x7F")});

    const std::vector<TUploadItemPtr> read = XMLToUploadItems(text, "controls");

    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->Title, "ab"
                              "c\x7F");
}

// One reading case: the document, and the slots FieldsOfSlots must give for it.
struct TReadingCase {
    const char* Name;
    std::string Text;
    std::vector<std::vector<std::string>> Slots;
};

std::vector<std::string> Row(const std::string& website, const std::string& title = "",
                             std::vector<std::string> customFields = {}) {
    // Eleven fields in the order of Fields: the website, the title, then nine empty ones.
    std::vector<std::string> fields{website, title, "", "", "", "", "", "", "", "", ""};
    fields.insert(fields.end(), customFields.begin(), customFields.end());
    return fields;
}

const std::vector<std::string> kEmptySlot{"(empty slot)"};

TEST(BatchFileReaderTest, ReadingRules) {
    // Rules shown by the cases: any root name is accepted, and Row in any letter case. Attribute
    // names are exact, and unknown ones are ignored. Every child of a row is a custom field read
    // from Name and Value. Comments, other elements and non-blank text between rows are empty
    // slots, while blank text is not. A raw line break in an attribute becomes one blank, CR LF
    // counting as one. A declared encoding or a UTF-8 byte order mark is decoded to UTF-8.
    const std::vector<TReadingCase> cases = {
        {"root of another name", R"(<Queue><Row Website="a" Title="t"/></Queue>)", {Row("a", "t")}},
        {"row in any letter case",
         R"(<Data><row Website="a"/><ROW Website="b"/><rOw Website="c"/></Data>)",
         {Row("a"), Row("b"), Row("c")}},
        {"row without attributes", "<Data><Row/></Data>", {Row("")}},
        {"attribute names are exact, unknown ones ignored",
         R"(<Data><Row website="x" WEBSITE="y" Title="t" Colour="red"/></Data>)",
         {Row("", "t")}},
        {"custom fields of any name, missing attributes empty",
         R"(<Data><Row Website="a"><CustomField Name="n" Value="v"/><Extra Value="value only"/>)"
         R"(<CustomField Name="name only"/><CustomField/></Row></Data>)",
         {Row("a", "", {"n=v", "=value only", "name only=", "="})}},
        {"children other than rows leave empty slots",
         R"(<Data><!-- note --><Other Website="x"/><Row Website="a"/>loose text<Row Website="b"/></Data>)",
         {kEmptySlot, kEmptySlot, Row("a"), kEmptySlot, Row("b")}},
        {"empty root element", "<Data/>", {}},
        {"empty queue as written", "<Data>\r\n</Data>\r\n", {}},
        {"line breaks written as they are become blanks",
         "<Data>\r\n<Row\r\n Website=\"a\"\r\n Title=\"one\r\ntwo\"/>\r\n</Data>",
         {Row("a", "one two")}},
        {"a declared encoding is decoded",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Data><Row Title=\"caf\xE9\"/></Data>",
         {Row("", "café")}},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF<Data><Row Title=\"Ж\"/></Data>", {Row("", "Ж")}},
    };
    for (const TReadingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FieldsOfSlots(XMLToUploadItems(c.Text, c.Name)), c.Slots);
    }
}

class BatchFileLoadTest : public test::QueueTest {};

TEST_F(BatchFileLoadTest, EveryMalformedShapeIsAWrongBatchThatNamesTheFile) {
    // Every case must throw EWrongBatch with the fixed message and the file name, both also found
    // in what(); ADD_FAILURE marks a case that loaded. The cases include an entity that refers to
    // a file, which must be refused rather than resolved, and bytes that contradict the declared
    // encoding.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not XML", "this is not a batch file"},
        {"empty file", ""},
        {"only line breaks", "\r\n\r\n"},
        {"truncated", "<Data>\r\n<Row Website=\"a\""},
        {"unclosed root", "<Data>\r\n<Row/>\r\n"},
        {"mismatched tags", "<Data><Row></Data>"},
        {"two roots", "<Data/><Data/>"},
        {"unescaped <", R"(<Data><Row Title="a<b"/></Data>)"},
        {"attribute twice", R"(<Data><Row Title="a" Title="b"/></Data>)"},
        {"undefined entity", R"(<Data><Row Title="&nbsp;"/></Data>)"},
        {"external entity",
         "<!DOCTYPE Data [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><Data><Row Title=\"&x;\"/></Data>"},
        {"character XML cannot hold", R"(<Data><Row Title="&#1;"/></Data>)"},
        {"declared UTF-8 but is not",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Data><Row Title=\"\xE9\"/></Data>"},
        {"another XML document",
         R"(<Language CodePage="1252"><string name="cSOK">Uploaded</string></Language>)"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // The same file is rewritten for every case.
        const fs::path file = FolderPath("malformed.xml");
        WriteFileAtomically(file, text);
        try {
            LoadBatchFile(file);
            ADD_FAILURE() << "loaded";
        } catch (const EWrongBatch& error) {
            EXPECT_EQ(error.Text(), "This file is not a valid batch file.");
            EXPECT_EQ(error.FileName(), file.string());
            EXPECT_THAT(error.what(), HasSubstr(error.Text()));
            EXPECT_THAT(error.what(), HasSubstr(file.string()));
        }
    }
}

TEST_F(BatchFileLoadTest, AFileThatCannotBeReadIsAFileErrorNamingIt) {
    const fs::path missing = FolderPath("missing.xml");
    try {
        LoadBatchFile(missing);
        ADD_FAILURE() << "loaded";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(missing.string()));
    }
}

TEST_F(BatchFileLoadTest, LoadingLeavesEmptySlotsOut) {
    const fs::path file = FolderPath("slots.xml");
    WriteFileAtomically(file, R"(<Data><!-- c --><Row Website="a"/><Other/><Row Website="b"/></Data>)");

    // XMLToUploadItems would keep a null slot for the comment and for Other, but LoadBatchFile
    // returns only the two rows.
    const std::vector<TUploadItemPtr> items = LoadBatchFile(file);

    EXPECT_EQ(FieldsOfSlots(items), (std::vector<std::vector<std::string>>{Row("a"), Row("b")}));
}

// Past the XML parser's default limits (10 MB of document), in UTF-8 and in a single-byte code page.
TEST_F(BatchFileLoadTest, AQueueOfMoreThanTenMegabytesLoadsBack) {
    // The second status holds a byte outside UTF-8, so the size limit is also checked in a
    // single-byte encoding. status is a copy of each literal.
    for (const std::string status : {"Ready to upload", "Pr\xEAt"}) {
        std::vector<TUploadItemPtr> items;
        for (int i = 0; i < 15000; ++i) {
            auto item = std::make_shared<TUploadItem>();
            item->Website = "DemoTube";
            item->Title = "Clip " + std::to_string(i);
            // 15000 rows, each with 1000 description bytes, make more than 15 MB.
            item->Description = std::string(1000, 'd');
            item->Results.Status = status;
            items.push_back(item);
        }
        const fs::path file = FolderPath("large.xml");
        SaveBatchFile(file, items);
        // 10u << 20 is 10 MiB; without this check the test might not pass the limit it is for.
        ASSERT_GT(fs::file_size(file), 10u << 20);

        const std::vector<TUploadItemPtr> loaded = LoadBatchFile(file);
        ASSERT_EQ(loaded.size(), items.size());
        EXPECT_EQ(Fields(*loaded.back()), Fields(*items.back()));
    }
}

// A row cut off in one language stays cut off when the file is read in another: it must not go again.
TEST_F(BatchFileLoadTest, AnInterruptedRowStaysInterruptedInAnotherLanguage) {
    auto item = std::make_shared<TUploadItem>();
    item->Website = "DemoTube";
    item->Filename = VideoFile("clip.mp4");
    const fs::path file = FolderPath("queue.xml");
    // The interrupted copy comes first, and the unchanged row is the control.
    SaveBatchFile(file, {InterruptedUploadItem(*item), item});

    // After the language changes, the interrupted row must still be recognised, and its status is
    // shown in the new language's wording.
    WriteLanguage("Deutsch", R"(<Language CodePage="1252">
  <string name="cSTerminated">Abgebrochen</string>
  <string name="cSUploadInterrupted">Unterbrochen: wurde vielleicht schon hochgeladen</string>
</Language>
)");
    const std::vector<TUploadItemPtr> loaded = LoadBatchFile(file);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(IsUploadInterrupted(loaded[0].get()));
    EXPECT_EQ(loaded[0]->Results.Status, "Unterbrochen: wurde vielleicht schon hochgeladen");
    EXPECT_EQ(SkipReasonOf(loaded[0].get()), TRowSkip::Interrupted);
    EXPECT_FALSE(IsUploadInterrupted(loaded[1].get()));
    EXPECT_EQ(SkipReasonOf(loaded[1].get()), TRowSkip::None);
}

// An upload in chunks that stopped keeps its session in the file; the next run sends the rest instead
// of passing the interrupted row over. Files without the attributes, and numbers that are none, load.
TEST_F(BatchFileLoadTest, AStoppedUploadInChunksKeepsItsSessionAndIsRunAgain) {
    auto item = std::make_shared<TUploadItem>();
    item->Website = "PeerTube";
    item->Filename = VideoFile("clip.mp4");
    // A session URL holding & and quotes checks that it is escaped on writing and read back
    // exactly.
    item->Resume = {"google", "https://video.example/api/v1/videos/upload-resumable?upload_id=a&b=\"c\"",
                    8388608, "123:456"};
    const fs::path file = FolderPath("queue.xml");
    SaveBatchFile(file, {InterruptedUploadItem(*item), item});

    const std::vector<TUploadItemPtr> loaded = LoadBatchFile(file);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->Resume, item->Resume);
    EXPECT_TRUE(IsUploadInterrupted(loaded[0].get()));
    // A row with a resume point is not skipped even though it is interrupted: the next run
    // continues the session.
    EXPECT_EQ(SkipReasonOf(loaded[0].get()), TRowSkip::None);

    // No attributes, or an offset without a protocol, give an empty resume point. A negative
    // offset becomes 0 and the rest is kept. An offset that is not wholly a number becomes 0, and
    // a missing ResumeFile reads as empty.
    const struct {
        const char* Attributes;
        TResumePoint Expected;
    } cases[] = {
        {"", {}},
        {R"(ResumeOffset="5")", {}},
        {R"(ResumeProtocol="tus" ResumeSession="http://a/files/1" ResumeOffset="-4" ResumeFile="1:2")",
         {"tus", "http://a/files/1", 0, "1:2"}},
        {R"(ResumeProtocol="tus" ResumeSession="http://a/files/1" ResumeOffset="12x")",
         {"tus", "http://a/files/1", 0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Attributes);
        const auto items = XMLToUploadItems(
            std::string("<Data><Row Website=\"a\" ") + c.Attributes + "/></Data>", "queue.xml");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.front()->Resume, c.Expected);
    }
}

// Files of this process cannot grow beyond `bytes` while the object lives.
class TFileSizeLimit {
public:
    // SIGXFSZ is ignored first. By default a write past RLIMIT_FSIZE kills the process; with the
    // signal ignored, the write fails with EFBIG, which the save must report as an error.
    explicit TFileSizeLimit(rlim_t bytes) : FOldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit limited = FOld;
        // Only the soft limit is lowered and the hard limit stays, so the destructor may raise it
        // back.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit before the handler, so that no write can reach the limit while the signal
    // has its default action again.
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int);
};

std::vector<std::string> FolderContents(const fs::path& folder) {
    std::vector<std::string> names;
    // Entry names in directory order, used to show that no temporary file is left beside the saved
    // one.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST_F(BatchFileLoadTest, AFailedSaveLeavesTheOldFileWhole) {
    const fs::path folder = FolderPath("Save");
    fs::create_directories(folder);
    const fs::path file = folder / "Default.xml";
    SaveBatchFile(file, TwoRowItems());
    const std::string before = ReadWholeFile(file);
    // 200 copies of a row make the new content larger than the old file.
    const std::vector<TUploadItemPtr> bigger(200, TwoRowItems().front());

    {
        // Files cannot grow past the old file's size, so writing the bigger queue fails partway.
        const TFileSizeLimit limit(before.size());
        EXPECT_THROW(SaveBatchFile(file, bigger), EFileError);
    }

    // The old bytes are intact and Default.xml is the only entry, so the failed save left no
    // temporary file behind.
    EXPECT_EQ(ReadWholeFile(file), before);
    EXPECT_THAT(FolderContents(folder), ElementsAre("Default.xml"));
    // A save into a missing folder fails as well and must not create the folder.
    EXPECT_THROW(SaveBatchFile(FolderPath("no such folder") / "Default.xml", bigger), EFileError);
    EXPECT_FALSE(fs::exists(FolderPath("no such folder")));
}

} // namespace
} // namespace quillora
