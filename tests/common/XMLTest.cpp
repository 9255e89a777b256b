/*
 * Checks TXMLDocument and TXMLNode: reading documents into nodes, writing them back as bytes, and
 * EXMLError reports. Reading covers decoding, whitespace, attributes, source lines, external
 * content, entity declarations, very large input and parsing on several threads. Writing covers
 * exact output, round trips and refusing text that cannot be written. Documents come from string
 * literals, or from files written into a TTempFolder. Each parse takes a source name that errors
 * repeat.
 */
#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "common/uXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Collects node names so ElementsAre can compare a child sequence. Text and comment nodes appear
// as "#text" and "#comment".
std::vector<std::string> NamesOf(const std::vector<TXMLNode>& nodes) {
    std::vector<std::string> names;
    for (const TXMLNode& node : nodes) {
        names.push_back(node.Name());
    }
    return names;
}

// Each case joins attribute a with the root's text and compares the result with one UTF-8 string.
// A declared encoding, an undeclared UTF-8 document and a UTF-16 byte order mark must all be
// decoded.
TEST(XMLParseTest, DecodesTheDeclaredEncodingToUtf8) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
    };
    // The UTF-16 case passes an explicit length of 36 because its bytes contain zeros, which would
    // end a plain C string early.
    const std::vector<Case> cases = {
        {"windows-1251",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"\xCF\xF0\xE8\">\xE2\xE5\xF2</r>", "Привет"},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"Gr\xFC\">\xDF\x65</r>",
         "Grüße"},
        {"UTF-8 without declaration", "<r a=\"Gr\xC3\xBC\">\xC3\x9F\x65</r>", "Grüße"},
        {"UTF-16 with byte order mark",
         std::string("\xFF\xFE<\0r\0 \0a\0=\0\"\0G\0r\0\xFC\0\"\0>\0\xDF\0e\0<\0/\0r\0>\0", 36), "Grüße"},
    };
    for (const Case& c : cases) {
        const TXMLDocument document = TXMLDocument::Parse(c.bytes, c.name);
        const TXMLNode root = document.Root();
        EXPECT_EQ(root.Attribute("a").value_or("") + root.Text(), c.expected) << c.name;
    }
}

// Whitespace-only text between elements is dropped. Text inside d keeps its spaces, and mixed
// content in p keeps its separate text nodes. Text() on p joins the text below it into "Hello big
// world". ChildElements skips the comment.
TEST(XMLParseTest, DropsWhitespaceBetweenElementsAndKeepsCommentsAndText) {
    const TXMLDocument document = TXMLDocument::Parse("<a>\n  <b/>\n  <!-- note -->\n  <d> keep </d>\n"
                                                      "  <p>Hello <i>big</i> world</p>\n</a>\n",
                                                      "whitespace");
    const TXMLNode root = document.Root();
    const std::vector<TXMLNode> children = root.Children();
    EXPECT_THAT(NamesOf(children), ElementsAre("b", "#comment", "d", "p"));
    EXPECT_EQ(children[1].Type(), TXMLNodeType::Comment);
    EXPECT_EQ(children[1].Text(), " note ");
    EXPECT_EQ(children[2].Text(), " keep ");
    EXPECT_THAT(NamesOf(children[3].Children()), ElementsAre("#text", "i", "#text"));
    EXPECT_EQ(children[3].Text(), "Hello big world");
    EXPECT_THAT(NamesOf(root.ChildElements()), ElementsAre("b", "d", "p"));
}

// Attributes come in document order with their references decoded. The xmlns:x declaration is not
// among them, while x:q keeps its prefixed name. Lookup is exact about letter case, and an empty
// value is told apart from an absent one.
TEST(XMLParseTest, GivesAttributesInOrderAndLooksThemUpExactly) {
    const TXMLDocument document = TXMLDocument::Parse(
        "<r z=\"1\" a=\"&lt;&amp;&quot;\" Empty=\"\" x:q=\"p\" xmlns:x=\"urn:x\"/>", "attributes");
    const TXMLNode root = document.Root();
    EXPECT_THAT(root.Attributes(), ElementsAre(TXMLAttribute{"z", "1"}, TXMLAttribute{"a", "<&\""},
                                               TXMLAttribute{"Empty", ""}, TXMLAttribute{"x:q", "p"}));
    EXPECT_EQ(root.Attribute("Empty"), std::optional<std::string>(""));
    EXPECT_EQ(root.Attribute("empty"), std::nullopt);
    EXPECT_EQ(root.Attribute("missing"), std::nullopt);
}

TEST(XMLParseTest, NodesKnowTheirSourceLine) {
    const TXMLDocument document = TXMLDocument::Parse("<r>\n<a/>\n\n<b/>\n</r>", "lines");
    const std::vector<TXMLNode> children = document.Root().Children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].Line(), 2);
    EXPECT_EQ(children[1].Line(), 4);
}

TEST(XMLParseTest, ErrorsNameTheSourceTheLineAndTheReason) {
    struct Case {
        std::string bytes;
        long line;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"<a>\n<b>\n</c>\n</a>", 3, "Opening and ending tag mismatch"},
        {"<a/>\n<b/>", 2, "Extra content at the end of the document"},
        {"<a>&undefined;</a>", 1, "Entity 'undefined' not defined"},
        {"<a><x:y/></a>", 1, "Namespace prefix x on y is not defined"},
        {"no markup", 1, "Start tag expected"},
        {"", 0, "the document is empty"},
    };
    for (const Case& c : cases) {
        try {
            TXMLDocument::Parse(c.bytes, "Lang/Broken.xml");
            ADD_FAILURE() << "parsed: " << c.bytes;
        } catch (const EXMLError& error) {
            EXPECT_EQ(error.Source(), "Lang/Broken.xml");
            EXPECT_EQ(error.Line(), c.line) << error.what();
            EXPECT_THAT(error.what(), HasSubstr("\"Lang/Broken.xml\"")) << error.what();
            EXPECT_THAT(error.what(), HasSubstr(c.reason)) << error.what();
            if (c.line > 0) {
                EXPECT_THAT(error.what(), HasSubstr("line " + std::to_string(c.line))) << error.what();
            }
        }
    }
}

// Captures standard error across both failing parses, one with an unknown encoding. The captured
// text must be empty, so parser messages reach only the thrown error.
TEST(XMLParseTest, ParserErrorsStayOffStandardError) {
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(TXMLDocument::Parse("<a>\n<b></a>", "quiet"), EXMLError);
    EXPECT_THROW(TXMLDocument::Parse("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><a/>", "quiet"),
                 EXMLError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(XMLParseFileTest, ErrorsNameTheFile) {
    test::TTempFolder folder;
    const auto path =
        folder.Write("German.xml", "<Language CodePage=\"1252\">\n<string name=\"a\">\n</Language>");
    try {
        TXMLDocument::ParseFile(path);
        FAIL() << "parsed a broken file";
    } catch (const EXMLError& error) {
        EXPECT_EQ(error.Source(), path.string());
        EXPECT_THAT(error.what(), HasSubstr(path.string()));
        EXPECT_EQ(error.Line(), 3);
    }
    try {
        TXMLDocument::ParseFile(folder.Path() / "Missing.xml");
        FAIL() << "read a missing file";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Missing.xml"));
    }
}

// A document that asks for a local file in each of the usual ways gets nothing of it.
TEST(XMLParseTest, LoadsNoExternalEntityOrDTD) {
    // The secret file and a DTD that points at it sit in a temporary folder. The attempts are an
    // external entity in text, the same with an attribute present, an external DTD, and a
    // parameter entity that pulls in the DTD. Each may parse or throw. Neither the text, a
    // "leaked" attribute, the serialized output nor the error message may contain the secret.
    test::TTempFolder folder;
    const auto secret = folder.Write("secret.txt", "TOP-SECRET");
    const auto dtd = folder.Write("evil.dtd", "<!ATTLIST r leaked CDATA \"TOP-SECRET\">\n"
                                              "<!ENTITY inner SYSTEM \"file://" +
                                                  secret.string() + "\">");
    const std::string secretUrl = "file://" + secret.string();
    const std::string dtdUrl = "file://" + dtd.string();
    const std::vector<std::string> attempts = {
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + secretUrl + "\">]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + secretUrl + "\">]><r a=\"x\">&xxe;</r>",
        "<!DOCTYPE r SYSTEM \"" + dtdUrl + "\"><r/>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]><r/>",
    };
    for (const std::string& attempt : attempts) {
        try {
            const TXMLDocument document = TXMLDocument::Parse(attempt, "attempt");
            const TXMLNode root = document.Root();
            EXPECT_THAT(root.Text(), Not(HasSubstr("TOP-SECRET"))) << attempt;
            EXPECT_EQ(root.Attribute("leaked"), std::nullopt) << attempt;
            EXPECT_THAT(document.Serialize(), Not(HasSubstr("TOP-SECRET"))) << attempt;
        } catch (const EXMLError& error) {
            EXPECT_THAT(error.what(), Not(HasSubstr("TOP-SECRET")));
        }
    }
}

// Level n repeats level n-1 ten times, so lol9 would expand to 10^9 copies of "lol", three billion
// characters. Parsing must throw both when it is used in text and when used in an attribute.
TEST(XMLParseTest, RefusesExponentialEntityExpansion) {
    std::string declarations = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level < 10; ++level) {
        declarations += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) {
            declarations += "&lol" + std::to_string(level - 1) + ";";
        }
        declarations += "\">";
    }
    // In text and in an attribute value, which the parser expands as it reads it.
    for (const std::string body : {"]><lolz>&lol9;</lolz>", "]><lolz a=\"&lol9;\"/>"}) {
        EXPECT_THROW(TXMLDocument::Parse(declarations + body, "laughs"), EXMLError) << body;
    }
}

// libxml2 refuses more than 10 MB of text or names by default; our documents (a long queue) may
// be larger.
TEST(XMLParseTest, ReadsDocumentsPastTheParsersDefaultLimits) {
    // Rows of about 1 KB are appended until the document passes 12 MiB. One more attribute of 11
    // MiB follows, and it must come back at its full length.
    std::string document = "<Data>";
    const std::string row = "<Row Title=\"" + std::string(1000, 't') + "\"/>";
    while (document.size() < (12u << 20)) {
        document += row;
    }
    document += "<Row Title=\"" + std::string(11u << 20, 'l') + "\"/></Data>";
    const TXMLDocument parsed = TXMLDocument::Parse(document, "large");
    EXPECT_EQ(parsed.Root().ChildElements().back().Attribute("Title")->size(), 11u << 20);
}

// Entity references are expanded whenever a text is read, after parsing and past the parser's limits:
// a document that declares an entity is not read at all.
class XMLEntityTest : public ::testing::TestWithParam<std::string> {};

// Each parameter must be refused, with the quoted source and "declares entities" in the message.
// The parameters are: an entity used in text, one declared but unused, a parameter entity, and the
// quadratic case.
TEST_P(XMLEntityTest, ADocumentDeclaringEntitiesIsRefusedWithAReason) {
    try {
        TXMLDocument::Parse(GetParam(), "batch.xml");
        FAIL() << "read";
    } catch (const EXMLError& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"batch.xml\""));
        EXPECT_THAT(error.what(), HasSubstr("declares entities"));
    }
}

// Quadratic blow-up: each reference stays below the parser's limits, their expansions together do not.
std::string QuadraticBlowUp() {
    // 20000 references to a 50000-character entity would expand to 10^9 characters in all.
    std::string references;
    for (int i = 0; i < 20000; ++i) {
        references += "&big;";
    }
    return "<!DOCTYPE r [<!ENTITY big \"" + std::string(50000, 'x') + "\">]><r a=\"1\">" + references +
           "</r>";
}

// The parameter's index names each instance Document0 to Document3, since test names must be plain
// identifiers.
INSTANTIATE_TEST_SUITE_P(Documents, XMLEntityTest,
                         ::testing::Values("<!DOCTYPE r [<!ENTITY name \"value\">]><r>&name;</r>",
                                           "<!DOCTYPE r [<!ENTITY name \"value\">]><r/>",
                                           "<!DOCTYPE r [<!ENTITY % p \"<!ELEMENT r ANY>\">]><r/>",
                                           QuadraticBlowUp()),
                         [](const auto& row) { return "Document" + std::to_string(row.index); });

// An internal DTD that declares only elements is accepted, and the text reads normally.
TEST(XMLParseTest, ADoctypeWithoutEntitiesIsRead) {
    EXPECT_EQ(TXMLDocument::Parse("<!DOCTYPE r [<!ELEMENT r ANY>]><r>text</r>", "d").Root().Text(), "text");
}

// Attribute values escape &, <, > and double quotes, and write newline and tab as character
// references. Non-ASCII text stays UTF-8, and empty attributes are kept. Output ends with a
// newline. Declaration false drops the XML declaration that Serialize writes by default.
TEST(XMLWriteTest, WritesExactBytesWithoutDeclaration) {
    TXMLDocument document = TXMLDocument::Create("Row");
    TXMLNode row = document.Root();
    row.SetAttribute("Website", "A&B <Tube>");
    row.SetAttribute("Title", "\"Grüße\"\n\tline");
    row.SetAttribute("Status", "");
    EXPECT_EQ(
        document.Serialize({.Declaration = false}),
        "<Row Website=\"A&amp;B &lt;Tube&gt;\" Title=\"&quot;Grüße&quot;&#10;&#9;line\" Status=\"\"/>\n");
    EXPECT_EQ(
        document.Serialize(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Row Website=\"A&amp;B &lt;Tube&gt;\" Title=\"&quot;Grüße&quot;&#10;&#9;line\" Status=\"\"/>\n");
}

// Setting Title again replaces its value in place, so it still comes before Description. Output
// with and without indentation must read back with the same nodes and values. That includes the
// carriage return, newline, tab and non-ASCII text of awkward in both an attribute and text.
TEST(XMLWriteTest, WhatIsWrittenReadsBackTheSame) {
    TXMLDocument document = TXMLDocument::Create("Data");
    TXMLNode row = document.Root().AppendElement("Row");
    const std::string awkward = "<&>\"' \r\n\t日本語 Привет";
    row.SetAttribute("Title", "first");
    row.SetAttribute("Description", awkward);
    row.SetAttribute("Title", "replaced in place");
    TXMLNode field = row.AppendElement("CustomField");
    field.SetAttribute("Name", "n");
    field.AppendText(awkward);
    document.Root().AppendComment(" saved ");

    for (const bool indent : {false, true}) {
        const TXMLDocument back = TXMLDocument::Parse(document.Serialize({.Indent = indent}), "round trip");
        const std::vector<TXMLNode> children = back.Root().Children();
        ASSERT_THAT(NamesOf(children), ElementsAre("Row", "#comment"));
        EXPECT_THAT(children[0].Attributes(), ElementsAre(TXMLAttribute{"Title", "replaced in place"},
                                                          TXMLAttribute{"Description", awkward}));
        ASSERT_EQ(children[0].ChildElements().size(), 1u);
        EXPECT_EQ(children[0].ChildElements()[0].Text(), awkward);
        EXPECT_EQ(children[1].Text(), " saved ");
    }
}

// Each call throws std::invalid_argument and leaves the document as it was, as the final "<Row/>"
// shows. The refused inputs are a value that is not UTF-8, a control character, a name with a
// space, an empty element name and a comment containing "--".
TEST(XMLWriteTest, RefusesTextThatCannotBeWrittenAsXML) {
    TXMLDocument document = TXMLDocument::Create("Row");
    TXMLNode row = document.Root();
    EXPECT_THROW(row.SetAttribute("Status", "\xCE\xF8\xE8\xE1\xEA\xE0"),
                 std::invalid_argument); // Windows-1251
    // The literal is split so that \x01 ends before the b; "\x01b" would be read as a single
    // escape.
    EXPECT_THROW(row.AppendText(std::string("a\x01") + "b"), std::invalid_argument);
    EXPECT_THROW(row.SetAttribute("two words", "x"), std::invalid_argument);
    EXPECT_THROW(row.AppendElement(""), std::invalid_argument);
    EXPECT_THROW(row.AppendComment("a -- b"), std::invalid_argument);
    EXPECT_EQ(document.Serialize({.Declaration = false}), "<Row/>\n");
}

// Each thread gets its own result and its own error, with no handler of another thread in the way.
TEST(XMLParseTest, ParsesOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string source = "thread" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                try {
                    if (i % 2 == 0) {
                        const TXMLDocument document =
                            TXMLDocument::Parse("<r n=\"" + source + "\"><a>x</a></r>", source);
                        failures[t] += document.Root().Attribute("n") != source;
                    } else {
                        // Reaching the next line means a broken document parsed, which counts as a
                        // failure.
                        TXMLDocument::Parse("<r>\n\n<a></r>", source);
                        ++failures[t];
                    }
                } catch (const EXMLError& error) {
                    failures[t] += error.Source() != source || error.Line() != 3;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_THAT(failures, ElementsAre(0, 0, 0, 0));
}

} // namespace
} // namespace quillora
