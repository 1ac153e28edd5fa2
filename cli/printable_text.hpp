#pragma once

#include <string>
#include <string_view>

#include "cli/text_encoding.hpp"

namespace payroll {

// Text as a message may show it on a terminal, as UTF-8: the characters of its encoding
// as they are (the single-byte encodings decoded), every byte that is a control character
// (tab, line ends and NUL too) or that is no character of the encoding as \xHH with two
// capital hexadecimal digits ("\xFF\xFE"), and the C1 controls of UTF-8 the same way. A
// message built from it holds no control byte, and nothing in it stops at a NUL.
std::string printableText(std::string_view text, TextEncoding encoding = TextEncoding::Utf8);

}  // namespace payroll
