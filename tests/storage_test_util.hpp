// Real folders and files for the storage suites.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "support/temp_folder.hpp"

namespace brivane::testing {

using TempDir = brivane::test::TempFolder;
using brivane::test::read_file;
using brivane::test::write_file;

// A JSON value from its text (the suites' fixtures are always valid).
inline json::Json J(const std::string& text) { return *json::parse(text); }

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace brivane::testing
