// Pattern extraction over website pages: the first line of the input is the pattern, the rest the page.
#include "common/uFormEncoding.h"
#include "engine/uKeywords.h"
#include "http/uHTTPContent.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto lines = quillora::SplitLines(text);
    if (lines.empty()) {
        return 0;
    }
    quillora::FindPattern(lines.front(), text);
    quillora::TKeywordList keywords;
    keywords.SetKeyword("PARAM", lines.back());
    keywords.ReplaceKeywordsEncoded(lines.front());
    quillora::BuildURLEncodedBody(text);
    return 0;
}
