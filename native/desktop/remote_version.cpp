#include "desktop/remote_version.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/utf8.h"
#include "desktop/build_facts.h"

namespace tc {
namespace {

struct CurlCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlCleanup>;

size_t append_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    // Answering less than was given makes curl end the transfer with a write error.
    if (body->size() + n > kMaxVersionBody) return 0;
    body->append(data, n);
    return n;
}

// libcurl's global set-up is not safe to race with the first handle of another thread.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<std::string> fetch_version_from(const std::string& url, std::chrono::milliseconds limit) {
    init_curl_once();
    CurlPtr curl(curl_easy_init());
    if (!curl) return Error::none();
    std::string body;
    CURL* c = curl.get();
    const bool configured =
        curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count())) == CURLE_OK &&
        // Time limits by signal are unsafe off the main thread; this runs on the async pool.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    if (!configured) return Error::none();
    if (curl_easy_perform(c) != CURLE_OK) return Error::none();
    return lossy_utf8(body);
}

Result<std::string> fetch_remote_version() {
    const std::string url = build_facts::version_url;
    if (url.empty()) return Error::none();
    return fetch_version_from(url);
}

}  // namespace tc
