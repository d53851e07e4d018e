#include "platform/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <cstring>
#include <mutex>

namespace platform::http {
namespace {

// libcurl's process-wide set-up, done once whatever the number of clients and threads.
CURLcode GlobalInit() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The request's URL fit for error texts: without user name and password when it carries them.
std::string ShownUrl(const std::string& url) {
  const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  char* user = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_USER, &user, 0) != CURLUE_OK) return url;
  curl_free(user);
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  char* shown = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_URL, &shown, 0) != CURLUE_OK) return "(URL hidden)";
  std::string text(shown);
  curl_free(shown);
  return text;
}

Error Fail(const Request& request, Failure failure, std::string_view reason) {
  return Error::WithPayload(fmt::format("{} {}: {}", request.method, ShownUrl(request.url), reason),
                            failure);
}

// What one exchange collects while libcurl runs it.
struct Exchange {
  Response response;
  int finalAnswers = 0;  // status lines of answers other than 1xx, redirects included
  int sends = 0;         // times the request was about to go out, redirects included
  bool refusedResend = false;
};

// libcurl silently sends a request again when a reused connection closes before any byte of
// answer. The service may have acted on the first copy (a created organisation), so a send not
// preceded by an answer to follow is refused: the request fails as the connection did.
int OnSend(void* user, char* /*remoteIP*/, char* /*localIP*/, int /*remotePort*/,
           int /*localPort*/) {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->sends++ != exchange->finalAnswers) {
    exchange->refusedResend = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->response.body.append(data, size * count);
  return size * count;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  std::vector<Header>& headers = exchange->response.headers;
  if (line.starts_with("HTTP/")) {
    // Each answer of a redirect chain starts afresh; only the last one's headers are kept.
    headers.clear();
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos && line.size() > space + 1 && line[space + 1] != '1') {
      ++exchange->finalAnswers;
    }
  } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    if (!headers.empty()) {
      headers.back().value += ' ';
      headers.back().value += Trim(line);
    }
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    headers.push_back(
        {std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1)))});
  }
  return size * count;
}

bool SendsEmptyBody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

const std::string* Response::Find(std::string_view name) const {
  for (const Header& header : headers) {
    if (EqualFold(header.name, name)) return &header.value;
  }
  return nullptr;
}

// Members are in the order their lifetimes need: handles go before the share they use, the share
// before its locks.
struct Client::Impl {
  Options options;
  // One lock per kind of shared data, as libcurl asks.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
  std::unique_ptr<CURLSH, ShareDeleter> share;

  std::mutex poolMutex;
  std::vector<EasyHandle> idle;  // most recently used last: its connections are the warmest

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->shareLocks[static_cast<std::size_t>(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->shareLocks[static_cast<std::size_t>(data)].unlock();
  }

  // Connections stay with their handle: libcurl does not support sharing them between threads.
  // Name lookups and TLS sessions are shared.
  void MakeShare() {
    share.reset(curl_share_init());
    if (!share) return;
    curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Impl::Lock);
    curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
    curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  EasyHandle Acquire() {
    {
      const std::lock_guard lock(poolMutex);
      if (!idle.empty()) {
        EasyHandle handle = std::move(idle.back());
        idle.pop_back();
        curl_easy_reset(handle.get());
        return handle;
      }
    }
    return EasyHandle(curl_easy_init());
  }

  void Release(EasyHandle handle) {
    const std::lock_guard lock(poolMutex);
    idle.push_back(std::move(handle));
  }

  Result<Response> Perform(CURL* curl, const Request& request) const;
};

Client::Client(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  if (GlobalInit() == CURLE_OK) impl_->MakeShare();
}

Client::~Client() = default;

Result<Response> Client::Impl::Perform(CURL* curl, const Request& request) const {
  HeaderList headers;
  const auto addHeader = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)headers.release();
    headers.reset(grown);
    return true;
  };
  bool hasContentType = false;
  for (const Header& header : request.headers) {
    if (!IsToken(header.name) || HasLineBreakOrNul(header.value)) {
      return {{},
              Fail(request, {Stage::kBuild}, fmt::format("invalid header \"{}\"", header.name))};
    }
    hasContentType = hasContentType || EqualFold(header.name, "Content-Type");
    // "Name;" is how libcurl sends a header whose value is empty.
    if (!addHeader(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) {
      return {{}, Fail(request, {Stage::kBuild}, "out of memory")};
    }
  }
  static const std::string kNoBody;
  const std::string& body = request.body ? *request.body : kNoBody;
  const bool sendsBody = !body.empty() || SendsEmptyBody(request.method);
  // libcurl would otherwise announce a form, and a 100-continue wait for large bodies.
  if (sendsBody && !hasContentType && !addHeader("Content-Type:")) {
    return {{}, Fail(request, {Stage::kBuild}, "out of memory")};
  }
  if (!addHeader("Expect:")) return {{}, Fail(request, {Stage::kBuild}, "out of memory")};

  Exchange exchange;
  std::array<char, CURL_ERROR_SIZE> errorText{};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (sendsBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  }
  if (request.method == "GET" && !sendsBody) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.method != "POST" || !sendsBody) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_SHARE, share.get());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (options.timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  }
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnSend);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText.data());

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  exchange.response.status = static_cast<int>(status);
  if (code == CURLE_OK) return {std::move(exchange.response), {}};

  long redirects = 0;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
  // The last answer had begun when there are more answers than redirects followed; one redirect
  // too many is a refusal to go on, not a broken answer.
  const bool answered = code != CURLE_TOO_MANY_REDIRECTS && exchange.finalAnswers > redirects;
  const Failure failure{answered ? Stage::kReceive : Stage::kSend,
                        code == CURLE_OPERATION_TIMEDOUT};
  const std::string_view reason = exchange.refusedResend ? "connection closed before any answer"
                                  : errorText[0] != '\0' ? std::string_view(errorText.data())
                                                         : curl_easy_strerror(code);
  if (!answered) exchange.response = Response{};
  return {std::move(exchange.response), Fail(request, failure, reason)};
}

Result<Response> Client::Do(const Request& request) const {
  if (GlobalInit() != CURLE_OK) {
    return {{}, Fail(request, {Stage::kBuild}, "the HTTP library could not start")};
  }
  if (!IsToken(request.method)) {
    return {{},
            Fail(request, {Stage::kBuild}, fmt::format("invalid method \"{}\"", request.method))};
  }
  {
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    const CURLUcode code =
        url ? curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    if (code != CURLUE_OK) {
      return {
          {},
          Fail(request, {Stage::kBuild}, fmt::format("invalid URL: {}", curl_url_strerror(code)))};
    }
  }
  EasyHandle handle = impl_->Acquire();
  if (!handle) return {{}, Fail(request, {Stage::kBuild}, "out of memory")};
  Result<Response> result = impl_->Perform(handle.get(), request);
  // A handle whose exchange broke may keep a connection in an unknown state: start afresh.
  if (result.error.ok()) impl_->Release(std::move(handle));
  return result;
}

}  // namespace platform::http
