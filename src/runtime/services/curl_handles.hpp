// src/runtime/services/curl_handles.hpp: what every libcurl user here shares:
// the one global initialisation, owning handles, and reading a part of a URL.
#pragma once

#include <curl/curl.h>

#include <mutex>
#include <string>

namespace velto {

// libcurl's global set-up is not thread-safe: done once, before any handle.
inline void curl_global_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { ::curl_easy_cleanup(c); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { ::curl_url_cleanup(u); }
};
struct CurlListDeleter {
  void operator()(curl_slist* l) const { ::curl_slist_free_all(l); }
};

// One part of a parsed URL as libcurl reads it; empty when absent.
inline std::string curl_url_part(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (::curl_url_get(u, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  ::curl_free(value);
  return out;
}

}  // namespace velto
