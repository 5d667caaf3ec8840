// Unicode white space trimming, for settings texts and the texts of the network.
#pragma once

#include <string_view>

namespace brivane {

// Removes leading and trailing Unicode white space (the White_Space
// property: tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from UTF-8 text.
// Bytes that are not valid UTF-8 are never taken for white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace brivane
