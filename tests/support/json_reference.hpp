// The parse as nlohmann's own strict SAX parser does it, with the checks the
// JSON layer adds around it: the reference json::parse must agree with, in
// what it accepts, what it builds and the error it gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace brivane::json::reference {

// Builds the value like nlohmann's DOM parser, but refuses duplicate keys and
// deep nesting instead of silently keeping the last key.
class StrictSax {
 public:
  explicit StrictSax(const ParseLimits& limits) : limits_(limits) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  // "-0" is zero: held as the unsigned kind, which is what its written form
  // "0" reads back as, so a file keeps comparing equal to its own rewrite.
  bool number_integer(Json::number_integer_t v) {
    return v == 0 ? put(Json(Json::number_unsigned_t{0})) : put(Json(v));
  }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return fail("valeur binaire inattendue"); }

  bool start_object(std::size_t) {
    if (!enter()) return false;
    return push(Json::object());
  }
  bool key(std::string& k) {
    // One lookup finds a duplicate and makes the member's place.
    auto [at, fresh] = stack_.back()->get_ref<Json::object_t&>().try_emplace(k);
    if (!fresh) return fail("clé « " + k + " » en double");
    pending_key_ = &at->second;
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (!enter()) return false;
    return push(Json::array());
  }
  bool end_array() {
    stack_.pop_back();
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    if (error_.empty()) error_ = "JSON invalide vers l'octet " + std::to_string(position);
    return false;
  }

  Json root;
  std::string error_;

 private:
  bool enter() {
    if (++depth_ > limits_.max_depth) return fail("imbrication trop profonde");
    return true;
  }
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  // Places a value where the parser is: the root, the pending member, or the
  // end of the enclosing array.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *pending_key_ = std::move(v);
    return pending_key_;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool push(Json&& container) {
    stack_.push_back(place(std::move(container)));
    return true;
  }

  const ParseLimits& limits_;
  std::vector<Json*> stack_;
  Json* pending_key_ = nullptr;
  std::size_t depth_ = 0;
};

inline std::optional<Json> parse(std::string_view text, std::string* error = nullptr,
                                 const ParseLimits& limits = {}) {
  auto set_error = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // nlohmann's lexer skips a byte-order mark and stops at a zero byte.
  if (auto refused = text_refusal(text, limits)) return set_error(std::move(*refused));
  StrictSax sax(limits);
  bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                            /*strict=*/true);
  if (!ok) return set_error(sax.error_.empty() ? "JSON invalide" : sax.error_);
  return std::move(sax.root);
}

}  // namespace brivane::json::reference
