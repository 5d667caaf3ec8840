#include "library/library_search.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "json/json.hpp"
#include "library/library.hpp"

namespace brivane {

namespace {

// What the Latin-1 letters U+00DF..U+00FF become once lower-cased: a plain
// letter, 0 for "stays as it is" (æ, ð, þ), ' ' for the division sign.
constexpr std::array<char, 0x21> kLatin1Fold = {
    's',                               // ß
    'a', 'a', 'a', 'a', 'a', 'a',      // à..å
    0,                                 // æ
    'c',                               // ç
    'e', 'e', 'e', 'e',                // è..ë
    'i', 'i', 'i', 'i',                // ì..ï
    0,                                 // ð
    'n',                               // ñ
    'o', 'o', 'o', 'o', 'o',           // ò..ö
    ' ',                               // ÷
    'o',                               // ø
    'u', 'u', 'u', 'u',                // ù..ü
    'y',                               // ý
    0,                                 // þ
    'y',                               // ÿ
};

bool is_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  return (U_GET_GC_MASK(c) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

// Builds the normalised text: a space is only written before the next kept
// character, so the result never starts or ends with one nor holds two.
class Folded {
 public:
  explicit Folded(std::string& out) : out_(out) {}
  void space() { pending_ = true; }
  void ascii(char c) {
    lead();
    out_.push_back(c);
  }
  void code_point(UChar32 c) {
    lead();
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, U8_MAX_LENGTH, c, error);
    if (!error) out_.append(buf, static_cast<std::size_t>(n));
  }

 private:
  void lead() {
    if (pending_ && !out_.empty()) out_.push_back(' ');
    pending_ = false;
  }
  std::string& out_;
  bool pending_ = false;
};

// One lower-cased character: fold, keep or turn into a space.
void put_lowered(Folded& out, UChar32 c) {
  if (c < 0x80) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out.ascii(static_cast<char>(c));
    else
      out.space();
    return;
  }
  if (c >= 0xDF && c <= 0xFF) {
    char f = kLatin1Fold[static_cast<std::size_t>(c - 0xDF)];
    if (f == ' ')
      out.space();
    else if (f)
      out.ascii(f);
    else
      out.code_point(c);
    return;
  }
  if (is_letter_or_digit(c))
    out.code_point(c);
  else
    out.space();
}

// The full lower-case mapping of one character on its own (so no context
// rule such as the final sigma applies), which may give several characters.
void put_lower_of(Folded& out, UChar32 c) {
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, c);
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t m = u_strToLower(dst, 8, src, n, "", &status);
  if (U_FAILURE(status) || m > 8) {
    put_lowered(out, u_tolower(c));
    return;
  }
  for (int32_t i = 0; i < m;) {
    UChar32 l;
    U16_NEXT(dst, i, m, l);
    put_lowered(out, l);
  }
}

void append_part(std::string& out, std::string_view part) {
  if (part.empty()) return;
  if (!out.empty()) out.push_back(' ');
  out.append(part);
}

bool later_word_starts_with(std::string_view key, std::string_view word) {
  for (std::size_t p = key.find(' '); p != std::string_view::npos; p = key.find(' ', p + 1))
    if (key.substr(p + 1).starts_with(word)) return true;
  return false;
}

std::int64_t word_score(const LibraryEntry& e, std::string_view word) {
  std::string_view model = e.model_key;
  if (model.starts_with(word)) return 4;
  if (later_word_starts_with(model, word)) return 3;
  if (std::string_view(e.maker_key).starts_with(word)) return 2;
  return 1;
}

// The query is the model alone, or the maker and the model.
bool names_entry(std::string_view q, const LibraryEntry& e) {
  std::string_view model = e.model_key, maker = e.maker_key;
  if (q == model) return true;
  return q.size() == maker.size() + 1 + model.size() && q.starts_with(maker) &&
         q[maker.size()] == ' ' && q.ends_with(model);
}

}  // namespace

std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Folded folded(out);
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < len;) {
    uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b - 'A' + 'a');
      put_lowered(folded, b);
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, len, c);
    if (c < 0)
      folded.space();  // not UTF-8: no letter
    else
      put_lower_of(folded, c);
  }
  return out;
}

std::string_view kind_keywords(std::string_view kind) {
  struct Kind {
    std::string_view kind, words;
  };
  static constexpr Kind kKinds[] = {
      {"par", "projecteur par led"},
      {"bar", "barre bar led"},
      {"fog", "fumee fog machine brouillard"},
      {"beam", "lyre beam moving head"},
      {"spot", "lyre spot moving head"},
      {"wash", "lyre wash moving head"},
      {"laser", "laser"},
      {"strobe", "strobe stroboscope flash"},
      {"effect", "effet derby moonflower"},
      {"dimmer", "gradateur dimmer"},
      {"scanner", "scanner"},
      {"blinder", "blinder"},
  };
  for (const Kind& k : kKinds)
    if (k.kind == kind) return k.words;
  return {};
}

void build_search_keys(LibraryEntry& entry, std::string_view extra) {
  entry.maker_key = normalize_search_text(entry.maker);
  entry.model_key = normalize_search_text(entry.model);
  // The normalisation works one character at a time and a space separates
  // the parts, so normalising the joined text equals joining the normalised
  // parts; the keys are not normalised twice.
  std::string text;
  text.reserve(entry.maker_key.size() + entry.model_key.size() + extra.size() + 64);
  append_part(text, entry.maker_key);
  append_part(text, entry.model_key);
  append_part(text, normalize_search_text(extra));
  append_part(text, normalize_search_text(entry.kind));
  append_part(text, kind_keywords(entry.kind));
  entry.search_text = std::move(text);
}

std::vector<LibrarySearchHit> search_library(const LibraryIndex& index, std::string_view query,
                                             const std::optional<std::vector<std::string>>& kinds,
                                             std::optional<std::uint64_t> limit) {
  bool multi = false;
  std::vector<std::string_view> filter;
  if (kinds) {
    for (const std::string& k : *kinds) {
      if (k == "multi")
        multi = true;
      else
        filter.push_back(k);
    }
  }
  const std::string q = normalize_search_text(query);
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start < q.size();) {
    std::size_t end = q.find(' ', start);
    if (end == std::string::npos) end = q.size();
    words.push_back(std::string_view(q).substr(start, end - start));
    start = end + 1;
  }

  std::vector<LibrarySearchHit> hits;
  for (const LibraryEntry& e : index.entries) {
    if (!filter.empty() && std::find(filter.begin(), filter.end(), e.kind) == filter.end()) continue;
    if (multi && !e.parts) continue;
    std::string_view text = e.search_text;
    bool all = true;
    for (std::string_view w : words) {
      if (text.find(w) == std::string_view::npos) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    std::int64_t score = 0;
    for (std::string_view w : words) score += word_score(e, w);
    if (!q.empty() && names_entry(q, e)) score += 20;
    hits.push_back({&e, score});
  }

  std::uint64_t keep = std::clamp<std::uint64_t>(limit.value_or(kDefaultSearchLimit), 1, kMaxSearchLimit);
  // Entries lie in index order in one vector, so their addresses break the
  // last ties as a stable sort would.
  auto before = [](const LibrarySearchHit& a, const LibrarySearchHit& b) {
    if (a.score != b.score) return a.score > b.score;
    if (int c = a.entry->maker_key.compare(b.entry->maker_key)) return c < 0;
    if (int c = a.entry->model_key.compare(b.entry->model_key)) return c < 0;
    return std::less<const LibraryEntry*>()(a.entry, b.entry);
  };
  if (hits.size() > keep) {
    auto mid = hits.begin() + static_cast<std::ptrdiff_t>(keep);
    std::partial_sort(hits.begin(), mid, hits.end(), before);
    hits.erase(mid, hits.end());
  } else {
    std::sort(hits.begin(), hits.end(), before);
  }
  return hits;
}

std::string library_hits_json(const std::vector<LibrarySearchHit>& hits) {
  json::OrderedJson out = json::OrderedJson::array();
  for (const LibrarySearchHit& h : hits) {
    const LibraryEntry& e = *h.entry;
    json::OrderedJson o = json::OrderedJson::object();
    o["id"] = e.id;
    o["maker"] = e.maker;
    o["model"] = e.model;
    o["kind"] = e.kind;
    o["modes"] = e.modes;
    o["parts"] = e.parts;
    out.push_back(std::move(o));
  }
  return json::dump_compact(out);
}

}  // namespace brivane
