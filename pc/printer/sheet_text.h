#pragma once
// What the PC sends its printer (code page 437, CR LF line ends, form feeds) as the text a
// modern spooler or file expects: UTF-8 with LF line ends; form feeds stay page breaks.
#include <string>
#include <string_view>

namespace pc {

std::string sheet_text(std::string_view printer_bytes);

}  // namespace pc
