#pragma once

#include <string>
#include <string_view>

namespace quillora {

// The page used where a single-byte "system ANSI" page is needed.
inline constexpr int kAnsiCodePage = 1252;

// UTF-8 text converted into a Windows code page (1251 gives Windows-1251 bytes, 65001 UTF-8). A code
// page that cannot be converted into (unknown, or not a page of 8-bit text) gives the Windows-1252
// conversion instead. A character the page lacks becomes "?"; the result ends before a zero byte.
std::string WideToCodePage(const std::string& text, int codePage);

// The reverse: text in a Windows code page as UTF-8, for showing a language text. An unknown page is
// read as Windows-1252; a byte the page does not define stands for the character of the same number.
std::string CodePageToUtf8(const std::string& text, int codePage);

// A stored text as UTF-8: the text itself when it is valid UTF-8, otherwise read as Windows-1252.
std::string DecodeStoredText(const std::string& text);

bool IsValidUtf8(std::string_view text);

} // namespace quillora
