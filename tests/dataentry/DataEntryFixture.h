#pragma once

#include "TestEnvironment.h"
#include "common/uXML.h"
#include "localization/uLanguage.h"
#include "settings/uSecretStore.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace quillora::test {

// Templates that show their arguments plainly, so that a test sees which rule spoke and with what.
inline const char* const kTestLanguage = R"(<?xml version="1.0" encoding="UTF-8"?>
<Language CodePage="1252">
  <string name="cSFormBuilderTitle">Title</string>
  <string name="cSFormBuilderDescription">Description</string>
  <string name="cSFormBuilderKeywords">Keywords</string>
  <string name="cSFormBuilderCategory">Category</string>
  <string name="cSFormBuilderLanguage">Language</string>
  <string name="cSFormBuilderFile">File</string>
  <string name="cSFormBuilderMaxLength">MaxLength(%s,%d)</string>
  <string name="cSFormBuilderMinLength">MinLength(%s,%d)</string>
  <string name="cSFormBuilderMaxWordsCount">WordsCount(%s,%d,%d)</string>
  <string name="cSFormBuilderMinWordLength">MinWordLength(%s,%d)</string>
  <string name="cSFormBuilderMaxWordLength">MaxWordLength(%s,%d)</string>
  <string name="cSFormBuilderInvalidChars">InvalidChars(%s,%s)</string>
  <string name="cSAllFieldsRequired">AllFieldsRequired</string>
  <string name="cSFileNotFound">FileNotFound</string>
  <string name="cSMaxFileSize">MaxFileSize(%d)</string>
  <string name="cSReadyToUpload">Ready</string>
  <string name="cSEditFirst">EditFirst</string>
  <string name="cSRatingCaption">Rating from the language</string>
</Language>
)";

// Websites whose forms a dropped file completes, does not complete, or cannot be read for.
inline const char* const kDropCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Services>
  <Service name="Complete">
    <FormBuilder>
      <dictionaries>
        <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
      </dictionaries>
      <title/>
      <description DataType="memo"/>
      <tags InvalidChars=",;" Separator=" " RemoveDuplicates="true"/>
      <category DataType="dropdown" dictionary="Cats"/>
      <uploadfile/>
    </FormBuilder>
  </Service>
  <!-- a website that asks for more than a file gives -->
  <Service name="Incomplete">
    <FormBuilder><title/><customfield Name="studio" DisplayName="Studio"/><uploadfile/></FormBuilder>
  </Service>
  <Service name="Broken"><FormBuilder><title MaxLength="x"/></FormBuilder></Service>
  <Service name="NoForm"><Uploader/></Service>
</Services>
)";

// A program folder with the test language installed, a settings file of its own and passwords in
// memory: no test touches the user's files.
class DataEntryTest : public ::testing::Test {
protected:
    DataEntryTest() {
        InstallSecretStore(std::make_unique<TMemorySecretStore>());
        InstallLanguage("Test", kTestLanguage);
    }
    ~DataEntryTest() override {
        SetProgramLanguage(nullptr);
        InstallSecretStore(std::make_unique<TMemorySecretStore>());
    }

    void InstallLanguage(const std::string& name, const std::string& content) {
        folder.Write("Lang/" + name + ".xml", content);
        auto language = std::make_shared<TXMLLanguage>();
        ASSERT_TRUE(language->LoadLanguage(name));
        SetProgramLanguage(language);
    }

    // The document element of a FormBuilder written as XML; the document lives in the fixture.
    TXMLNode Form(const std::string& xml) {
        document = std::make_unique<TXMLDocument>(TXMLDocument::Parse(xml, "form.xml"));
        return document->Root();
    }

    TTempFolder folder;
    TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER", folder.Path().string()};
    TScopedEnv configHome{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    std::unique_ptr<TXMLDocument> document;
};

} // namespace quillora::test
