#pragma once

#include <string>

namespace quillora::bench {

// The name of website `index` (from 1) of LargeCatalogue: "Website 7".
std::string LargeCatalogueWebsiteName(int index);

// A catalogue of `websites` websites as catalogue authors write them, each with a form with value lists
// and a login-and-upload script, as plain XML.
std::string LargeCatalogue(int websites);

} // namespace quillora::bench
