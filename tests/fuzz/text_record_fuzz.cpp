// Records read straight from a text must be what the tree gives: for every
// input, the text reader and parse followed by the tree reader both refuse
// it, or both read the same values. The members of a call object found
// without building them are those of its tree.
#include "engine/show_model.hpp"
#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "json/text_record.hpp"

using namespace brivane;

namespace {

const json::ParseLimits kLimits{64, 1 << 20};

template <class T>
void agree(std::string_view text, const std::optional<json::Json>& tree) {
  T straight{};
  const bool read = json::read_text(text, straight, kLimits);
  std::optional<T> through;
  if (tree) {
    json::ReadError err;
    through = json::read<T>(*tree, err);
  }
  FUZZ_CHECK(read == through.has_value());
  if (read) FUZZ_CHECK(json::dump_compact(json::write_value(straight)) == json::dump_compact(json::write_value(*through)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tree = json::parse(text, nullptr, kLimits);
  agree<std::vector<FixtureOut>>(text, tree);
  agree<std::vector<ExecutorOut>>(text, tree);
  agree<AimSetup>(text, tree);
  agree<CueOut>(text, tree);
  agree<MatrixLook>(text, tree);
  agree<std::vector<ValueChange>>(text, tree);
  agree<std::optional<std::vector<std::int32_t>>>(text, tree);
  agree<json::Json>(text, tree);

  const auto members = json::members_of(text, kLimits);
  if (!tree || !tree->is_object()) FUZZ_CHECK(!members);
  if (members) {
    FUZZ_CHECK(members->size() == tree->size());
    for (const auto& m : *members) {
      FUZZ_CHECK(tree->contains(m.key));
      auto value = json::parse(text.substr(m.begin, m.size), nullptr, kLimits);
      FUZZ_CHECK(value && json::value_eq(*value, (*tree)[m.key]));
    }
  } else if (tree && tree->is_object()) {
    FUZZ_CHECK(tree->size() >= 16);  // the one case left to the tree
  }
  return 0;
}
