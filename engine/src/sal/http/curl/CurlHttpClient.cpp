/*
 * Runs HTTP requests without a thread of its own, on one libcurl multi handle that Poll drives.
 * Send checks a request and starts a TTransfer in mActive, or has Refuse queue the answer at once;
 * Poll moves the data on, and Finish turns an ended transfer into an entry of mFinished. Callbacks
 * run from Poll alone, over a batch swapped out of that queue. Poll must therefore be called
 * repeatedly for anything to progress, with Wait between calls to sleep.
 */
#include "sal/http/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace qor::sal::http {

// Everything one request needs while libcurl works on it. The header list, body and error buffer
// are used in place, so the struct keeps one heap address until Finish, Cancel or the destructor
// frees it.
struct CCurlHttpClient::TTransfer {
    TRequestId mId = 0;
    TDone mDone;
    CURL* mEasy = nullptr;
    curl_slist* mHeaders = nullptr;
    std::string mBody; // the POST body: libcurl reads it in place
    std::size_t mLimit = 0;
    // Set by CurlOnBytes when it stops the transfer, since libcurl then reports just a write error
    // and Finish could not tell the reason.
    bool mTooLarge = false;
    TResponse mResponse;
    char mError[CURL_ERROR_SIZE] = {};
};

namespace {

CURLM* CurlMulti(void* multi) { return static_cast<CURLM*>(multi); }

// libcurl's global start is not thread-safe and must happen once.
bool CurlStart()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

std::size_t CurlOnBytes(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<CCurlHttpClient::TTransfer*>(user);
    const std::size_t bytes = size * count;
    std::string& body = transfer->mResponse.mBody;
    // The body never grows past mLimit, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, a piece of 5 exceeds the 2 left: 2 are kept and the transfer ends.
    if (bytes > transfer->mLimit - body.size()) {
        // Keep what fits, then end the transfer: a short count aborts it.
        body.append(data, transfer->mLimit - body.size());
        transfer->mTooLarge = true;
        return 0;
    }
    body.append(data, bytes);
    return bytes;
}

} // namespace

CCurlHttpClient::CCurlHttpClient()
{
    if (CurlStart()) mMulti = curl_multi_init();
}

// Requests still running or waiting for delivery end without their callback. Easy handles leave
// the multi handle before they are freed, and the multi handle goes last, as libcurl requires.
CCurlHttpClient::~CCurlHttpClient()
{
    for (TTransfer* transfer : mActive) {
        curl_multi_remove_handle(CurlMulti(mMulti), transfer->mEasy);
        curl_easy_cleanup(transfer->mEasy);
        curl_slist_free_all(transfer->mHeaders);
        delete transfer;
    }
    if (mMulti) curl_multi_cleanup(CurlMulti(mMulti));
}

// Queues the refusal instead of calling done, so the caller has the id from Send before its
// callback can run.
void CCurlHttpClient::Refuse(TRequestId id, TDone done, const char* why)
{
    TFinished finished;
    finished.mId = id;
    finished.mDone = std::move(done);
    finished.mResponse.mResult = EResult::eRefused;
    finished.mResponse.mError = why;
    mFinished.push_back(std::move(finished));
}

TRequestId CCurlHttpClient::Send(TRequest request, TDone done)
{
    const TRequestId id = ++mNextId;
    if (!mMulti) {
        Refuse(id, std::move(done), "the HTTP library did not start");
        return id;
    }
    if (!IsAllowedUrl(request.mUrl)) {
        Refuse(id, std::move(done), "not an http or https address");
        return id;
    }
    for (const auto& [name, value] : request.mHeaders)
        if (!IsAllowedHeader(name, value)) {
            Refuse(id, std::move(done), "a header holds characters a header may not");
            return id;
        }
    if (GetPendingCount() >= kMaxPending) {
        Refuse(id, std::move(done), "too many requests waiting");
        return id;
    }

    auto* transfer = new TTransfer;
    transfer->mId = id;
    transfer->mDone = std::move(done);
    transfer->mBody = std::move(request.mBody);
    transfer->mLimit = request.mMaxAnswerBytes;
    CURL* easy = transfer->mEasy = curl_easy_init();
    bool ok = easy != nullptr;
    // A header list that fails to grow leaves the old list: keep the last
    // good one and refuse.
    auto addHeader = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(transfer->mHeaders, line.c_str());
        if (!grown)
            ok = false;
        else
            transfer->mHeaders = grown;
    };
    for (const auto& [name, value] : request.mHeaders) addHeader(name + ": " + value);
    // No "100-continue" round trip before a body.
    addHeader("Expect:");
    if (ok) {
        // To libcurl a total timeout of 0 means no limit, so the shortest is 1 ms.
        const long timeout = static_cast<long>(std::max<std::uint32_t>(request.mTimeoutMs, 1));
        // Redirects are not followed: a 302 comes back as the answer, so no address is fetched
        // that IsAllowedUrl has not seen. libcurl copies the URL text, which may therefore end
        // with the request.
        ok = curl_easy_setopt(easy, CURLOPT_URL, request.mUrl.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             // The empty text: no proxy, whatever the environment names.
             curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                              static_cast<curl_off_t>(std::min<std::size_t>(request.mMaxAnswerBytes, INT64_MAX))) ==
                 CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlOnBytes) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->mError) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->mHeaders) == CURLE_OK;
        if (ok && request.mMethod == EMethod::ePost)
            ok = curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
                 curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->mBody.size())) ==
                     CURLE_OK &&
                 curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->mBody.data()) == CURLE_OK;
        if (ok) ok = curl_multi_add_handle(CurlMulti(mMulti), easy) == CURLM_OK;
    }
    // Adding to the multi handle is the last step, so after a failure the easy handle is not in it
    // and can be freed directly.
    if (!ok) {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(transfer->mHeaders);
        Refuse(id, std::move(transfer->mDone), "the HTTP library could not set the request up");
        delete transfer;
        return id;
    }
    mActive.push_back(transfer);
    return id;
}

// A running transfer is dropped on the spot. An answer already queued keeps its entry and loses
// only its callback, since Poll may be walking that list. An unknown id does nothing.
void CCurlHttpClient::Cancel(TRequestId id)
{
    for (auto it = mActive.begin(); it != mActive.end(); ++it)
        if ((*it)->mId == id) {
            TTransfer* transfer = *it;
            mActive.erase(it);
            curl_multi_remove_handle(CurlMulti(mMulti), transfer->mEasy);
            curl_easy_cleanup(transfer->mEasy);
            curl_slist_free_all(transfer->mHeaders);
            delete transfer;
            return;
        }
    auto drop = [id](std::vector<TFinished>& list) {
        for (TFinished& f : list)
            if (f.mId == id) f.mDone = nullptr;
    };
    drop(mFinished);
    if (mDelivering) drop(*mDelivering);
}

// Turns an ended transfer into a queued answer and frees it. eOk means that an answer arrived,
// whatever its status: a 404 is eOk with mStatus 404.
void CCurlHttpClient::Finish(TTransfer* transfer, int code)
{
    TResponse& response = transfer->mResponse;
    const auto result = static_cast<CURLcode>(code);
    long status = 0;
    curl_easy_getinfo(transfer->mEasy, CURLINFO_RESPONSE_CODE, &status);
    response.mStatus = status;
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer->mEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    response.mContentLength = length < 0 ? -1 : static_cast<std::int64_t>(length);
    if (result == CURLE_OK) {
        response.mResult = EResult::eOk;
    } else if (transfer->mTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        // Either the body outgrew the limit, which CurlOnBytes flags, or the announced length was
        // already over it and libcurl stopped by itself.
        response.mResult = EResult::eTooLarge;
        response.mError = "the answer is longer than the limit";
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        response.mResult = EResult::eTimedOut;
        response.mError = transfer->mError[0] ? transfer->mError : curl_easy_strerror(result);
    } else {
        response.mResult = EResult::eFailed;
        response.mError = transfer->mError[0] ? transfer->mError : curl_easy_strerror(result);
    }
    TFinished finished;
    finished.mId = transfer->mId;
    finished.mDone = std::move(transfer->mDone);
    finished.mResponse = std::move(response);
    mFinished.push_back(std::move(finished));

    curl_multi_remove_handle(CurlMulti(mMulti), transfer->mEasy);
    curl_easy_cleanup(transfer->mEasy);
    curl_slist_free_all(transfer->mHeaders);
    mActive.erase(std::find(mActive.begin(), mActive.end(), transfer));
    delete transfer;
}

void CCurlHttpClient::Poll()
{
    if (mMulti && !mActive.empty()) {
        int running = 0;
        curl_multi_perform(CurlMulti(mMulti), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(CurlMulti(mMulti), &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* user = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
            // The result is read before Finish runs, because removing the handle there makes the
            // message invalid.
            if (user) Finish(static_cast<TTransfer*>(user), message->data.result);
        }
    }
    // A Poll from inside a callback moves transfers on but delivers nothing; the outer loop
    // finishes its batch first.
    if (mFinished.empty() || mDelivering) return;
    // Callbacks may send, cancel or poll again: they run over a batch of
    // their own, and what they start waits for the next Poll.
    std::vector<TFinished> batch;
    batch.swap(mFinished);
    mDelivering = &batch;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // The callback is taken out before the call, so a Cancel of the same id from inside it
        // cannot destroy the function that is running.
        TDone done = std::move(batch[i].mDone);
        batch[i].mDone = nullptr;
        if (done) done(batch[i].mId, batch[i].mResponse);
    }
    mDelivering = nullptr;
}

// With 2 transfers running, 1 answer queued and a batch of 3 whose first callback is running, the
// count is 2 + 1 + 2 = 5.
std::size_t CCurlHttpClient::GetPendingCount() const
{
    std::size_t count = mActive.size() + mFinished.size();
    if (mDelivering)
        for (const TFinished& f : *mDelivering)
            if (f.mDone) ++count;
    return count;
}

// Returns at once when an answer is ready for delivery or nothing is active. Otherwise it sleeps
// until network activity or the time limit, but handles no answer: that is left to the next Poll.
void CCurlHttpClient::Wait(std::uint32_t ms)
{
    if (!mMulti || !mFinished.empty() || mActive.empty()) return;
    curl_multi_poll(CurlMulti(mMulti), nullptr, 0, static_cast<int>(ms), nullptr);
}

} // namespace qor::sal::http
