// libcurl, loaded when the first download needs it rather than with the
// program. With its TLS library and what that brings it adds about 6 MB to
// the memory of every run, also of the default mode and of local books,
// which never download with it.
#pragma once

#include <curl/curl.h>

#include <string>

namespace pagequilt {

// The functions of libcurl the HTTP client calls, named without "curl_".
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* easy);
  const char* (*easy_strerror)(CURLcode code);
  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, struct curl_waitfd extra[], unsigned int extraCount,
                          int timeoutMilliseconds, int* ready);
  CURLMcode (*multi_wakeup)(CURLM* multi);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  const char* (*multi_strerror)(CURLMcode code);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH* share, CURLSHoption option, ...);
  CURLSHcode (*share_cleanup)(CURLSH* share);
  curl_slist* (*slist_append)(curl_slist* list, const char* line);
  void (*slist_free_all)(curl_slist* list);
};

struct LoadedCurl {
  const CurlLibrary* library = nullptr;  // nullptr when it could not be loaded
  std::string failure;                   // why, as a sentence's end
};

// libcurl loaded and set up (curl_global_init) at the first call; the same
// answer for every later call.
const LoadedCurl& loadCurl();

}  // namespace pagequilt
