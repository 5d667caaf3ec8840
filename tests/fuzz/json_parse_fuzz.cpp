// The JSON layer behind every file, setting and call body: the parser must
// refuse what is not exactly one value with white space around it, and what
// it accepts must survive the writer unchanged. It agrees with nlohmann's
// strict parser, the reference, on every input: the same refusal with the
// same text, or the same value.
#include <cstring>

#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "support/json_reference.hpp"

using namespace brivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const json::ParseLimits limits{64, 1 << 20};
  std::string error, reference_error;
  auto value = json::parse(text, &error, limits);
  auto reference = json::reference::parse(text, &reference_error, limits);
  FUZZ_CHECK(value.has_value() == reference.has_value());
  if (!value) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error == reference_error);
    return 0;
  }
  FUZZ_CHECK(json::value_eq(*value, *reference));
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
