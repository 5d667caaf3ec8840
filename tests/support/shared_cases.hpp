// The case tables of tests/cases/, which the page's tests read too: where
// the engine and the page each compute the same thing, both pass the same
// cases.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "json/json.hpp"
#include "json/record.hpp"
#include "support/temp_folder.hpp"

namespace brivane::test {

// tests/cases/<file> of the source tree (BRIVANE_SOURCE_DIR), parsed.
inline json::Json shared_cases(const std::string& file) {
  const char* root = std::getenv("BRIVANE_SOURCE_DIR");
  const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "tests/cases" / file;
  std::string error;
  auto table = json::parse(read_file(path), &error);
  if (!table) throw std::runtime_error(path.string() + ": " + error);
  return *table;
}

// A case's record: the table's base with the case's keys replaced, read as T.
template <class T>
T case_record(json::Json base, const json::Json& keys) {
  for (const auto& [key, value] : keys.items()) base[key] = value;
  T record;
  json::ReadError err;
  if (!json::read_record(base, record, err)) throw std::runtime_error("case record: " + err.text());
  return record;
}

}  // namespace brivane::test
