/*
 * Opens libcurl at run time and fills a table of function pointers by symbol name. loadCurl() runs
 * load() once and keeps its answer; load() goes from dlopen through the lookups to global_init,
 * and a stage that fails returns a null library with the reason. Callers must check that pointer
 * before they call through the table.
 */
#include "fetch/curl_library.h"

#include <dlfcn.h>

namespace pagequilt {
namespace {

// The name Debian's libcurl4 (built with OpenSSL) installs, which the
// package depends on.
constexpr const char* kLibraryName = "libcurl.so.4";

// Function is deduced from the table's field, and dlsym checks no types, so the name and the
// field's signature must agree. Only the first missing name is kept for the message.
template <typename Function>
bool find(void* handle, const char* name, Function*& function, std::string& missing) {
  function = reinterpret_cast<Function*>(dlsym(handle, name));
  if (function == nullptr && missing.empty()) missing = name;
  return function != nullptr;
}

LoadedCurl load() {
  // RTLD_NOW makes an unresolved function fail here and not at a later call; RTLD_LOCAL keeps the
  // symbols from libraries loaded afterwards.
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    return {nullptr, std::string("libcurl could not be loaded: ") + (error ? error : kLibraryName)};
  }
  // Static, because the pointer returned below outlives this call.
  static CurlLibrary library;
  std::string missing;
  find(handle, "curl_global_init", library.global_init, missing);
  find(handle, "curl_easy_init", library.easy_init, missing);
  find(handle, "curl_easy_setopt", library.easy_setopt, missing);
  find(handle, "curl_easy_getinfo", library.easy_getinfo, missing);
  find(handle, "curl_easy_cleanup", library.easy_cleanup, missing);
  find(handle, "curl_easy_strerror", library.easy_strerror, missing);
  find(handle, "curl_multi_init", library.multi_init, missing);
  find(handle, "curl_multi_setopt", library.multi_setopt, missing);
  find(handle, "curl_multi_add_handle", library.multi_add_handle, missing);
  find(handle, "curl_multi_remove_handle", library.multi_remove_handle, missing);
  find(handle, "curl_multi_perform", library.multi_perform, missing);
  find(handle, "curl_multi_poll", library.multi_poll, missing);
  find(handle, "curl_multi_wakeup", library.multi_wakeup, missing);
  find(handle, "curl_multi_info_read", library.multi_info_read, missing);
  find(handle, "curl_multi_cleanup", library.multi_cleanup, missing);
  find(handle, "curl_multi_strerror", library.multi_strerror, missing);
  find(handle, "curl_share_init", library.share_init, missing);
  find(handle, "curl_share_setopt", library.share_setopt, missing);
  find(handle, "curl_share_cleanup", library.share_cleanup, missing);
  find(handle, "curl_slist_append", library.slist_append, missing);
  find(handle, "curl_slist_free_all", library.slist_free_all, missing);
  // Must come before global_init is called, which may itself be null.
  if (!missing.empty()) {
    return {nullptr, std::string("libcurl is too old: ") + kLibraryName + " has no " + missing};
  }
  if (library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return {nullptr, "libcurl could not be set up"};
  }
  // The library stays loaded for the rest of the run.
  return {&library, ""};
}

}  // namespace

const LoadedCurl& loadCurl() {
  // Initialized once even when several threads call together; a failure is kept as well and not
  // tried again.
  static const LoadedCurl loaded = load();
  return loaded;
}

}  // namespace pagequilt
