#pragma once

#include "catalogue/uUploadXMLInterface.h"
#include "dataentry/uFormBuilder.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora {

// A website's form as a person names its parts in typed text: the website by its name in the
// catalogue, a drop-down value by the name the form shows or by the value stored, a custom field by its
// name. A name that is none of these is refused with the names that are valid.
class EUnknownName : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws EUnknownName for a website the catalogue does not have.
void CheckWebsiteName(const TUploadXMLInterface& catalogue, const std::string& website);

// The form of a website of the catalogue (CheckWebsiteName first); the catalogue's and the form's
// errors are thrown as they are.
std::unique_ptr<TFormBuilder> LoadWebsiteForm(const TUploadXMLInterface& catalogue,
                                              const std::string& website);

// The form's first field of a kind; none without one.
const TFormBuilderItem* FindField(const TFormBuilder& form, TFormBuilderItemKind kind);

// The field must be filled in: it shows as an edit or a memo (string, int and memo fields), whose blank
// text the form refuses. Drop-down fields always hold a choice; hidden fields are not asked for.
bool IsRequiredField(const TFormBuilderItem& field);

// The names of the form's custom fields, in order.
std::vector<std::string> CustomFieldNames(const TFormBuilder& form);

// Throws EUnknownName unless one of the forms has a custom field of that name.
void CheckCustomFieldName(const std::vector<const TFormBuilder*>& forms, const std::string& name);

// The value a drop-down field stores for `given`: an entry's value, or the value of the entry shown as
// `given` (ASCII letters in any case). A field without a value list takes any text. Throws
// EUnknownName otherwise.
std::string ChoiceValue(const TFormBuilderItem& field, const std::string& given);

// The entry of a drop-down field shown for a stored value, for display: "Music (2)"; the value alone
// when no entry has it.
std::string ChoiceText(const TFormBuilderItem& field, const std::string& value);

} // namespace quillora
