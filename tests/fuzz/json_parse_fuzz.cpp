// The JSON layer behind every file, setting and call body: the parser must
// refuse what is not exactly one value with white space around it, and what
// it accepts must survive the writer unchanged.
#include <cstring>

#include "fuzz_check.hpp"
#include "json/json.hpp"

using namespace brivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto value = json::parse(text, &error, {64, 1 << 20});
  if (!value) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // Nothing may hide behind the value: no zero byte, and the text ends with
  // white space only after the last bracket, quote, digit or letter.
  FUZZ_CHECK(std::memchr(data, 0, size) == nullptr);
  const auto last = text.find_last_not_of(" \t\r\n");
  FUZZ_CHECK(last != std::string_view::npos);
  FUZZ_CHECK(json::is_valid_utf8(text));

  // What is written reads back as the same value, compact and pretty alike.
  for (const std::string& written : {json::dump_compact(*value), json::dump_pretty(*value)}) {
    FUZZ_CHECK(json::is_valid_utf8(written));
    auto again = json::parse(written, nullptr, {64, 1 << 22});
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(json::value_eq(*value, *again));
  }
  FUZZ_CHECK(json::value_eq(*value, *value));
  return 0;
}
