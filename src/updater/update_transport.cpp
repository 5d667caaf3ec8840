/*
 * Downloads one HTTPS resource into memory with libcurl and turns failures into French sentences.
 * https_get makes a new handle for each call and lends on_write a Transfer from its own stack;
 * on_write fills the body, enforces the size cap and reports progress. The too_large flag travels
 * back the same way to explain an aborted transfer. Failures before the transfer leave `body`
 * untouched, later ones empty it.
 */
#include "updater/update_transport.hpp"

#include <cctype>
#include <mutex>

#include <curl/curl.h>

#include "base/atomic_file.hpp"

namespace brivane {

namespace {

void curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Borrows objects owned by https_get, which must stay in place until curl_easy_perform returns.
struct Transfer {
  CURL* curl = nullptr;
  std::string* body = nullptr;
  std::size_t max_bytes = 0;
  const ChunkFn* on_chunk = nullptr;
  bool too_large = false;
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Compares with the room left instead of adding, which could overflow. The body starts empty and
  // never exceeds the cap, so the subtraction cannot wrap: with a cap of 100 and 90 held, a chunk
  // of 20 is refused.
  if (n > t->max_bytes - t->body->size()) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  if (t->on_chunk && *t->on_chunk) {
    curl_off_t length = -1;
    std::optional<std::uint64_t> total;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      total = static_cast<std::uint64_t>(length);
    // This runs inside libcurl's C code, which an exception must not cross.
    try {
      (*t->on_chunk)(n, total);
    } catch (...) {
      // A listener's failure never stops the download.
    }
  }
  return n;
}

std::string size_text(std::size_t bytes) {
  // Only whole mebibytes are shortened: 2097152 gives "2 Mio", while 1572864 stays in bytes.
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " Mio";
  return std::to_string(bytes) + " octets";
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

std::optional<std::string> https_get(const std::string& url, const UpdaterSettings& settings,
                                     const HttpsLimits& limits, std::string_view what,
                                     std::string& body, const ChunkFn& on_chunk) {
  std::string subject(what);
  if (!is_https_url(url))
    return "Seules les adresses HTTPS sont acceptées pour " + subject + " : " + url;
  curl_once();
  CURL* curl = curl_easy_init();
  if (!curl) return "Impossible de préparer le téléchargement pour " + subject + ".";

  // The extra authority is added to the system's, never in their place.
  std::string ca_bundle;
  if (!settings.extra_ca_file.empty()) {
    std::string error;
    char* default_ca = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &default_ca) == CURLE_OK && default_ca) {
      // The added line break keeps the last certificate of this file apart from the first of the
      // extra one when the file does not end with a newline.
      if (auto system = read_regular_file(default_ca, nullptr)) ca_bundle = *system + "\n";
    }
    auto extra = read_regular_file(settings.extra_ca_file, &error);
    if (!extra) {
      curl_easy_cleanup(curl);
      return "Autorité de certification illisible (" + path_text(settings.extra_ca_file) + ") : " + error;
    }
    ca_bundle += *extra;
  }

  // on_write counts what the body already holds against the cap, so it has to start empty.
  body.clear();
  Transfer t;
  t.curl = curl;
  t.body = &body;
  t.max_bytes = limits.max_bytes;
  t.on_chunk = &on_chunk;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // is_https_url saw only the first address; this option holds redirect targets to HTTPS as well.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_bundle.empty()) {
    // NOCOPY makes curl read the bundle in place, so `ca_bundle` must stay alive and unchanged
    // until the transfer ends.
    curl_blob blob{ca_bundle.data(), ca_bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  // Keeps curl from using signals for time-outs, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.total_timeout_seconds);
  // Gives up when the speed stays below one byte per second for the stall time; a slow but steady
  // transfer is bounded by the total time-out instead.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.stall_timeout_seconds);
  // Refuses an announced length above the cap before the body arrives; on_write covers answers
  // that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brivane DMX/" BRIVANE_VERSION);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  // Tested first because an abort by on_write reaches here as a mere write error, which the last
  // branch would report without the real cause.
  if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    body.clear();
    return "Taille refusée pour " + subject + " : plus de " + size_text(limits.max_bytes) + ".";
  }
  // FAILONERROR covers statuses from 400 up; the range test also refuses others outside 2xx, such
  // as a 304.
  if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && (status < 200 || status > 299))) {
    body.clear();
    return "Le serveur de mises à jour a répondu " + std::to_string(status) + " pour " + subject + " (" +
           url + ").";
  }
  if (rc != CURLE_OK) {
    body.clear();
    // The buffer was zeroed at the start, so an empty one means curl left no detail and its
    // generic text is used.
    std::string reason = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (rc == CURLE_UNSUPPORTED_PROTOCOL)
      reason = "seules les adresses HTTPS sont acceptées, redirections comprises (" + reason + ")";
    return "Impossible de recevoir " + subject + " (" + url + ") : " + reason;
  }
  return std::nullopt;
}

}  // namespace brivane
