#include "DataEntryFixture.h"
#include "dataentry/uDropDownChoices.h"
#include "dataentry/uFormBuilder.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using ::testing::ElementsAre;
using ::testing::FieldsAre;

// Every BuildPanel call uses this panel size, and the expected edit widths and WindowHeightChange
// values are measured against it.
constexpr int kWidth = 361;
constexpr int kHeight = 298;
constexpr int kCharWidth = 7;
constexpr int kLineHeight = 13;

// Seven pixels per byte, so that caption widths are easy to work out.
TTextMetrics FixedMetrics() {
    // The line height is fixed at 13. For example, "Title:" is 6 bytes, so it measures 42 pixels.
    return {[](const std::string& text) { return kCharWidth * static_cast<int>(text.size()); }, kLineHeight};
}

// A plain rectangle, so that one EXPECT_EQ compares all four sides of a control; the defaulted ==
// compares them member by member.
struct TBounds {
    int Left, Top, Width, Height;
    bool operator==(const TBounds&) const = default;
};

TBounds BoundsOf(const TPanelControl& control) {
    return {control.Left, control.Top, control.Width, control.Height};
}

// Lets googletest print a failing TBounds as "(left, top, width x height)".
void PrintTo(const TBounds& b, std::ostream* out) {
    *out << "(" << b.Left << ", " << b.Top << ", " << b.Width << " x " << b.Height << ")";
}

class FormPanelTest : public DataEntryTest {
protected:
    // The panel of a FormBuilder element, built by the fixture's builder.
    TFormPanel BuildPanel(const std::string& xml, bool readOnly = false, bool keepHeight = false) {
        // Loads the XML as the form of "DemoTube" and then builds it onto a new panel; readOnly
        // and keepHeight go straight to Build.
        builder.LoadFromNode(Form(xml), "DemoTube");
        TFormPanel panel(kWidth, kHeight, FixedMetrics());
        builder.Build(panel, readOnly, keepHeight);
        return panel;
    }

    // Returns the control kinds in panel order, so that ElementsAre can match the whole layout at
    // once.
    static std::vector<TPanelControlKind> Kinds(const TFormPanel& panel) {
        std::vector<TPanelControlKind> kinds;
        for (const TPanelControl& control : panel.Controls) {
            kinds.push_back(control.Kind);
        }
        return kinds;
    }

    // Returns the first control bound to a field of this name, so when names repeat only the first
    // control is reachable. Captions and buttons have no Field and are passed over. When nothing
    // matches it throws out_of_range, so the test fails rather than holding a bad reference.
    static TPanelControl& FieldControl(TFormPanel& panel, const std::string& name) {
        for (TPanelControl& control : panel.Controls) {
            if (control.Field && control.Field->Name == name) {
                return control;
            }
        }
        throw std::out_of_range("no control for " + name);
    }

    TFormBuilder builder;
};

using Kind = TPanelControlKind;

// The hidden field gets no controls, and its long caption does not widen the column. Each row
// starts at the previous row's top plus the previous editor's height plus 6: the title edit sits
// at 15 and is 22 high, so the memo row starts at 15 + 22 + 6 = 43. Each caption sits 3 pixels
// below its row's top, at 18 and 46.
TEST_F(FormPanelTest, RowsStepDownByTheHeightOfThePreviousControl) {
    const TFormPanel panel = BuildPanel(R"(<FormBuilder>
  <title/>
  <customfield Name="h" DataType="hidden" DisplayName="A hidden field with a very long caption"/>
  <description DataType="memo"/>
</FormBuilder>)");
    // "Description:" is the widest caption: 12 characters.
    const int x = 12 * kCharWidth + 30;
    // The editor column starts 30 pixels right of the widest caption, at 84 + 30 = 114. That
    // leaves edits 361 - 114 - 15 = 232 wide, ending 15 pixels short of the right edge.
    ASSERT_THAT(Kinds(panel), ElementsAre(Kind::Caption, Kind::Edit, Kind::Caption, Kind::Memo));
    EXPECT_EQ(panel.Controls[0].Text, "Title:");
    EXPECT_EQ(BoundsOf(panel.Controls[0]), (TBounds{15, 18, 6 * kCharWidth, kLineHeight}));
    EXPECT_TRUE(panel.Controls[0].AutoSize);
    EXPECT_TRUE(panel.Controls[0].Transparent);
    EXPECT_EQ(panel.Controls[0].Field, nullptr);
    EXPECT_EQ(BoundsOf(panel.Controls[1]), (TBounds{x, 15, kWidth - x - 15, 22}));
    EXPECT_EQ(panel.Controls[1].Anchors, akLeft | akTop | akRight);
    // Field points into the builder's Items. The title is index 0 and the hidden field index 1, so
    // the memo is index 2.
    EXPECT_EQ(panel.Controls[1].Field, &builder.Items.Get(0));
    EXPECT_EQ(panel.Controls[2].Top, 46);
    EXPECT_EQ(BoundsOf(panel.Controls[3]), (TBounds{x, 43, kWidth - x - 15, 72}));
    EXPECT_EQ(panel.Controls[3].Field, &builder.Items.Get(2));
    // The expected change is the last caption's top, 46, plus 28, minus the panel height: 74 - 298
    // = -224.
    EXPECT_EQ(panel.WindowHeightChange, 46 + 28 - kHeight);
}

// The note takes the panel width less 60 and three lines of height, so it spans 18 to 57. The rows
// below it start at 71, with their captions at 74. The second caption is at 71 + 22 + 6 + 3 = 102.
TEST_F(FormPanelTest, NoteComesFirstAndPushesTheRowsDown) {
    const TFormPanel panel =
        BuildPanel(R"(<FormBuilder><notes>Read this first</notes><title/><tags/></FormBuilder>)");
    ASSERT_THAT(Kinds(panel), ElementsAre(Kind::Note, Kind::Caption, Kind::Edit, Kind::Caption, Kind::Edit));
    const TPanelControl& note = panel.Controls[0];
    EXPECT_EQ(BoundsOf(note), (TBounds{15, 18, kWidth - 60, 3 * kLineHeight}));
    EXPECT_EQ(note.Text, "Read this first");
    EXPECT_TRUE(note.WordWrap);
    EXPECT_TRUE(note.Transparent);
    EXPECT_FALSE(note.AutoSize);
    EXPECT_EQ(panel.Controls[1].Top, 74);
    EXPECT_EQ(panel.Controls[3].Top, 102);
    EXPECT_EQ(panel.WindowHeightChange, 102 + 28 - kHeight);
}

// With no rows the expected change is 43 - 298. A note alone gives 71 + 28 - 298, where 71 is the
// top at which rows below a note start.
TEST_F(FormPanelTest, FormsWithoutRowsStillFitTheWindow) {
    TFormPanel onlyHidden = BuildPanel(R"(<FormBuilder><title DataType="hidden"/></FormBuilder>)");
    EXPECT_TRUE(onlyHidden.Controls.empty());
    EXPECT_EQ(onlyHidden.WindowHeightChange, 43 - kHeight);

    const TFormPanel noteOnly = BuildPanel(R"(<FormBuilder><notes>n</notes></FormBuilder>)");
    EXPECT_EQ(noteOnly.WindowHeightChange, 71 + 28 - kHeight);

    // A note holding only whitespace produces no control at all.
    const TFormPanel blankNote = BuildPanel("<FormBuilder><notes> \n\t</notes></FormBuilder>");
    EXPECT_TRUE(blankNote.Controls.empty());

    // With keepHeight set, the window height is left unchanged whatever the rows need.
    const TFormPanel kept = BuildPanel(R"(<FormBuilder><title/></FormBuilder>)", false, true);
    EXPECT_EQ(kept.WindowHeightChange, 0);
}

// "number" is not a known data type, so that field gets only a caption, while "Memo" still gives a
// memo, so case does not matter there. A caption-only row moves the next row down by just 3
// pixels, from 15 to 18. The memo row then adds its 72 plus the 6-pixel gap, so the tags caption
// lands at 18 + 78 + 3, which is the asserted 21 + 75 + 3 = 99.
TEST_F(FormPanelTest, UnknownDataTypeGivesACaptionOnly) {
    const TFormPanel panel = BuildPanel(R"(<FormBuilder>
  <title DataType="number"/><description DataType="Memo"/><tags/>
</FormBuilder>)");
    ASSERT_THAT(Kinds(panel),
                ElementsAre(Kind::Caption, Kind::Caption, Kind::Memo, Kind::Caption, Kind::Edit));
    EXPECT_EQ(panel.Controls[0].Top, 18);
    EXPECT_EQ(panel.Controls[1].Top, 21);
    EXPECT_EQ(panel.Controls[3].Top, 21 + 75 + 3);
}

// The caption column here starts at 35 + 30 = 65. The edit gives up 43 pixels on the right instead
// of 15, so it is 253 wide and ends at 318. The 25-wide button then sits at 320 and ends 16 pixels
// from the panel edge.
TEST_F(FormPanelTest, UploadFileEditMakesRoomForTheBrowseButton) {
    const TFormPanel panel = BuildPanel(R"(<FormBuilder><uploadfile/></FormBuilder>)");
    const int x = 5 * kCharWidth + 30; // "File:"
    ASSERT_THAT(Kinds(panel), ElementsAre(Kind::Caption, Kind::Edit, Kind::BrowseButton));
    EXPECT_EQ(BoundsOf(panel.Controls[1]), (TBounds{x, 15, kWidth - x - 43, 22}));
    const TPanelControl& button = panel.Controls[2];
    EXPECT_EQ(BoundsOf(button), (TBounds{kWidth - 41, 15, 25, 21}));
    EXPECT_EQ(button.Anchors, akTop | akRight);
    EXPECT_EQ(button.Text, "...");
    EXPECT_EQ(button.Field, nullptr);
    // TargetEdit holds the index in Controls of the edit this button serves, here 1.
    EXPECT_EQ(button.TargetEdit, 1u);
    EXPECT_TRUE(button.Enabled);
}

// A dictionary that is found fills Entries with (name, value) pairs and selects the first one. An
// unknown dictionary name leaves an empty list with ItemIndex -1, which reads back as an empty
// Language.
TEST_F(FormPanelTest, DropDownListsOfferTheirDictionary) {
    const TFormPanel panel = BuildPanel(R"(<FormBuilder>
  <dictionaries><dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
  </dictionaries>
  <category Name="c" DataType="dropdown" dictionary="Cats"/>
  <language Name="l" DataType="dropdown" dictionary="Missing"/>
</FormBuilder>)");
    ASSERT_THAT(Kinds(panel), ElementsAre(Kind::Caption, Kind::DropDown, Kind::Caption, Kind::DropDown));
    EXPECT_THAT(panel.Controls[1].Entries, ElementsAre(FieldsAre("Music", "10"), FieldsAre("Sports", "17")));
    EXPECT_EQ(panel.Controls[1].ItemIndex, 0);
    EXPECT_EQ(panel.Controls[1].Height, 22);
    EXPECT_TRUE(panel.Controls[3].Entries.empty());
    EXPECT_EQ(panel.Controls[3].ItemIndex, -1);
    EXPECT_EQ(ReadItemFromPanel(panel).Language, "");
}

// A read-only build leaves out the note, so the first caption is at 18. Edits and memos become
// ReadOnly, and the drop-down and browse button are disabled. FillPanelFromItem still writes
// values into them.
TEST_F(FormPanelTest, ReadOnlyBuildShowsButDoesNotEdit) {
    TFormPanel panel = BuildPanel(R"(<FormBuilder><notes>n</notes>
  <dictionaries><dictionary Name="Cats"><item Name="Music" Value="10"/></dictionary></dictionaries>
  <title/><description DataType="memo"/><category DataType="dropdown" dictionary="Cats"/><uploadfile/>
</FormBuilder>)",
                                  true);
    ASSERT_THAT(Kinds(panel), ElementsAre(Kind::Caption, Kind::Edit, Kind::Caption, Kind::Memo, Kind::Caption,
                                          Kind::DropDown, Kind::Caption, Kind::Edit, Kind::BrowseButton));
    EXPECT_EQ(panel.Controls[0].Top, 18) << "no note in a read-only build";
    EXPECT_TRUE(panel.Controls[1].ReadOnly);
    EXPECT_TRUE(panel.Controls[3].ReadOnly);
    EXPECT_FALSE(panel.Controls[5].Enabled);
    EXPECT_FALSE(panel.Controls[8].Enabled);

    TUploadItem item;
    item.Title = "Holiday";
    item.Description = "Sun";
    FillPanelFromItem(&item, panel);
    EXPECT_EQ(panel.Controls[1].Text, "Holiday");
    EXPECT_EQ(panel.Controls[3].Text, "Sun");
}

TEST_F(FormPanelTest, CaptionsMayBeLanguageKeys) {
    const TFormPanel panel =
        BuildPanel(R"(<FormBuilder><customfield Name="r" DisplayName="cSRatingCaption"/></FormBuilder>)");
    EXPECT_EQ(panel.Controls[0].Text, "Rating from the language:");
    // The column is placed by the display name itself, as the form description measures it.
    EXPECT_EQ(builder.MaxLabelWidth(panel), 16 * kCharWidth);
    // The column is sized from "cSRatingCaption" plus the colon, which is 16 bytes or 112 pixels.
    // The editors therefore start at 142, even though the caption actually shown is 25 bytes long.
    EXPECT_EQ(panel.Controls[1].Left, 16 * kCharWidth + 30);
}

// BuildPanel has already built onto this panel, so a second Build onto it must throw logic_error.
TEST_F(FormPanelTest, BuildNeedsAnEmptyPanel) {
    TFormPanel panel = BuildPanel("<FormBuilder><title/></FormBuilder>");
    EXPECT_THROW(builder.Build(panel, false, false), std::logic_error);
}

// Two custom fields share the name "rating". "secret" is hidden and "weird" has an unknown data
// type, so neither gives a value when the panel is read.
const char* const kAllKinds = R"(<FormBuilder>
  <dictionaries>
    <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
    <dictionary Name="Langs"><item Name="English" Value="en"/><item Name="German" Value="de"/></dictionary>
  </dictionaries>
  <title Name="title"/>
  <description Name="description" DataType="memo"/>
  <tags Name="tags"/>
  <category Name="category" DataType="dropdown" dictionary="Cats"/>
  <language Name="language" DataType="dropdown" dictionary="Langs"/>
  <uploadfile Name="file"/>
  <customfield Name="rating" DisplayName="First rating"/>
  <customfield Name="rating" DisplayName="Second rating"/>
  <customfield Name="mood"/>
  <customfield Name="secret" DataType="hidden"/>
  <customfield Name="weird" DataType="number"/>
</FormBuilder>)";

TEST_F(FormPanelTest, FillAndReadCarryEveryKindOfField) {
    TFormPanel panel = BuildPanel(kAllKinds);
    TUploadItem item;
    item.Website = "DemoTube";
    item.Title = "Holiday";
    item.Description = "line 1\r\nline 2";
    item.Tags = "sea sun";
    item.Category = "17";
    item.Language = "de";
    item.Filename = "/videos/holiday.avi";
    item.CustomFields = {
        {"rating", "1"}, {"mood", "happy"}, {"rating", "5"}, {"secret", "s"}, {"weird", "w"}};
    FillPanelFromItem(&item, panel);

    // "17" and "de" are the second values of their dictionaries, so both lists select index 1.
    EXPECT_EQ(FieldControl(panel, "category").ItemIndex, 1);
    EXPECT_EQ(FieldControl(panel, "language").ItemIndex, 1);

    const TUploadItem read = ReadItemFromPanel(panel);
    // Reading the panel does not restore the website, so it comes back empty.
    EXPECT_EQ(read.Website, "");
    EXPECT_EQ(read.Title, "Holiday");
    EXPECT_EQ(read.Description, "line 1\r\nline 2");
    EXPECT_EQ(read.Tags, "sea sun");
    EXPECT_EQ(read.Category, "17");
    EXPECT_EQ(read.Language, "de");
    EXPECT_EQ(read.Filename, "/videos/holiday.avi");
    // Both rating fields show the last pair of that name; hidden and captions-only fields give nothing.
    EXPECT_THAT(read.CustomFields,
                ElementsAre(FieldsAre("rating", "5"), FieldsAre("rating", "5"), FieldsAre("mood", "happy")));
}

// Writing 1 and then 2 into the rating controls in panel order shows that ReadItemFromPanel emits
// one pair per control in that order. mood's empty edit still gives a pair.
TEST_F(FormPanelTest, CustomFieldsOfOneNameAreReadInPanelOrder) {
    TFormPanel panel = BuildPanel(kAllKinds);
    int rating = 0;
    for (TPanelControl& control : panel.Controls) {
        if (control.Field && control.Field->Name == "rating") {
            control.Text = std::to_string(++rating);
        }
    }
    EXPECT_THAT(ReadItemFromPanel(panel).CustomFields,
                ElementsAre(FieldsAre("rating", "1"), FieldsAre("rating", "2"), FieldsAre("mood", "")));
}

// A category value missing from the dictionary leaves the current selection, and so does filling
// from a null item.
TEST_F(FormPanelTest, FillKeepsAListSelectionThatNoValueMatches) {
    TFormPanel panel = BuildPanel(kAllKinds);
    TPanelControl& category = FieldControl(panel, "category");
    category.ItemIndex = 1;
    TUploadItem item;
    item.Category = "99";
    FillPanelFromItem(&item, panel);
    EXPECT_EQ(category.ItemIndex, 1);

    FillPanelFromItem(nullptr, panel);
    EXPECT_EQ(category.ItemIndex, 1);
}

// Fill converts the title's non-UTF-8 bytes and leaves the tags, already UTF-8, as they are, so
// both edits end up holding the same bytes.
TEST_F(FormPanelTest, FillDecodesValuesThatAreNotUtf8) {
    TFormPanel panel = BuildPanel(kAllKinds);
    TUploadItem item;
    item.Title = "\xE9t\xE9";        // Windows-1252
    item.Tags = "\xC3\xA9t\xC3\xA9"; // UTF-8
    FillPanelFromItem(&item, panel);
    EXPECT_EQ(FieldControl(panel, "title").Text, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(FieldControl(panel, "tags").Text, "\xC3\xA9t\xC3\xA9");
}

// Remembering stores each drop-down's selected entry name under the site's key, keyed as Category
// and Genre; the untouched Genre list stores its first entry, Music. Restoring selects by entry
// name. A stored name that is not offered, or a site with nothing stored, keeps the built
// selection at index 0.
TEST_F(FormPanelTest, DropDownChoicesAreRememberedPerWebsiteByCaption) {
    const char* const form = R"(<FormBuilder>
  <dictionaries>
    <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
  </dictionaries>
  <category Name="category" DataType="dropdown" dictionary="Cats"/>
  <customfield Name="genre" DisplayName="Genre" DataType="dropdown" dictionary="Cats"/>
</FormBuilder>)";
    TFormPanel chosen = BuildPanel(form);
    FieldControl(chosen, "category").ItemIndex = 1;
    RememberDropDownChoices(chosen, "DemoTube");
    EXPECT_EQ(ReadRegString(SiteKey("DemoTube"), "Category"), "Sports");
    EXPECT_EQ(ReadRegString(SiteKey("DemoTube"), "Genre"), "Music");

    WriteRegString(SiteKey("DemoTube"), "Genre", "Jazz"); // no longer offered
    TFormPanel restored = BuildPanel(form);
    RestoreDropDownChoices(restored, "DemoTube");
    EXPECT_EQ(FieldControl(restored, "category").ItemIndex, 1);
    EXPECT_EQ(FieldControl(restored, "genre").ItemIndex, 0);

    TFormPanel elsewhere = BuildPanel(form);
    RestoreDropDownChoices(elsewhere, "OtherTube");
    EXPECT_EQ(FieldControl(elsewhere, "category").ItemIndex, 0);
}

// The panel grows by 40 x 20. An anchored right side keeps its distance from the right edge: with
// left also anchored the width grows from 100 to 140, and alone the control moves from 10 to 50.
// The bottom side works the same way with 20, moving the top from 20 to 40 or growing the height
// from 30 to 50.
TEST(AnchoredBoundsTest, AnchoredSidesKeepTheirDistanceWhenThePanelIsResized) {
    struct TCase {
        const char* Name;
        unsigned Anchors;
        TPanelBounds Expected;
    };
    // A control at 10, 20 of 100 x 30 on a panel of 361 x 298 that grows to 401 x 318.
    const std::vector<TCase> cases = {
        {"left and top stay", akLeft | akTop, {10, 20, 100, 30}},
        {"left and right stretch", akLeft | akTop | akRight, {10, 20, 140, 30}},
        {"right alone moves", akTop | akRight, {50, 20, 100, 30}},
        {"bottom alone moves", akLeft | akBottom, {10, 40, 100, 30}},
        {"all sides stretch", akLeft | akTop | akRight | akBottom, {10, 20, 140, 50}},
    };
    for (const TCase& c : cases) {
        TPanelControl control;
        control.Left = 10;
        control.Top = 20;
        control.Width = 100;
        control.Height = 30;
        control.Anchors = c.Anchors;
        EXPECT_EQ(AnchoredBounds(control, kWidth, kHeight, kWidth + 40, kHeight + 20), c.Expected) << c.Name;
    }
}

} // namespace
} // namespace quillora
