#pragma once
// The maker of the handicappers, as the title notice and the printed order sheet name it.
#include <string_view>

namespace shell::maker {

inline constexpr std::string_view name = "Ardenvale Software";
inline constexpr std::string_view street = "1428 Larchmont Avenue";
inline constexpr std::string_view city = "Millbrook Falls, OH 45990";
inline constexpr std::string_view phone = "(555) 014-2290";

}  // namespace shell::maker
