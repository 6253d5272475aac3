#pragma once
// An HTTP server for tests: bound to 127.0.0.1 on a port the system picks,
// answering each path as the test set it up and recording every request
// (method, path, content type, body, headers) in arrival order. It serves on a
// thread of its own until destroyed.
//
// Tests open dozens of connections at once: with the library's default
// listen backlog of 5 the kernel drops the rest of the handshakes, and the
// client retries them only after a second or more, which can outlast a
// test's wait on a busy machine.
#ifndef CPPHTTPLIB_LISTEN_BACKLOG
#define CPPHTTPLIB_LISTEN_BACKLOG 256
#endif
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {

class CRecordingHttpServer {
public:
    struct TRecord {
        std::string mMethod;
        std::string mPath;
        std::string mContentType;
        std::string mBody;
        httplib::Headers mHeaders;
    };
    struct TAnswer {
        int mStatus = 200;
        std::string mBody;
        // Sent in pieces without a stated length.
        bool mChunked = false;
        std::chrono::milliseconds mDelay{0};
    };

    CRecordingHttpServer()
    {
        auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            TAnswer answer;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mRecords.push_back({request.method, request.path, request.get_header_value("Content-Type"),
                                    request.body, request.headers});
                const auto it = mAnswers.find(request.path);
                if (it != mAnswers.end()) answer = it->second;
            }
            if (answer.mDelay.count()) std::this_thread::sleep_for(answer.mDelay);
            response.status = answer.mStatus;
            if (!answer.mChunked) {
                response.set_content(answer.mBody, "text/plain");
                return;
            }
            response.set_chunked_content_provider(
                "text/plain", [body = answer.mBody](std::size_t offset, httplib::DataSink& sink) {
                    if (offset < body.size()) {
                        const std::size_t n = std::min<std::size_t>(4096, body.size() - offset);
                        sink.write(body.data() + offset, n);
                    } else {
                        sink.done();
                    }
                    return true;
                });
        };
        mServer.Get(".*", handle);
        mServer.Post(".*", handle);
        mPort = mServer.bind_to_any_port("127.0.0.1");
        mThread = std::thread([this] { mServer.listen_after_bind(); });
        // Stopping a server whose loop has not started yet would leave the
        // loop running: wait for it (the socket listens already).
        for (int i = 0; i < 5000 && mPort > 0 && !mServer.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CRecordingHttpServer()
    {
        mServer.stop();
        mThread.join();
    }
    CRecordingHttpServer(const CRecordingHttpServer&) = delete;
    CRecordingHttpServer& operator=(const CRecordingHttpServer&) = delete;

    [[nodiscard]] bool IsUp() const { return mPort > 0; }
    [[nodiscard]] int GetPort() const { return mPort; }
    // "http://127.0.0.1:<port><path>".
    [[nodiscard]] std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(mPort) + path;
    }
    void SetAnswer(const std::string& path, TAnswer answer)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAnswers[path] = std::move(answer);
    }
    [[nodiscard]] std::vector<TRecord> GetRecords() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRecords;
    }

private:
    httplib::Server mServer;
    std::thread mThread;
    int mPort = -1;
    mutable std::mutex mMutex;
    std::vector<TRecord> mRecords;
    std::map<std::string, TAnswer> mAnswers;
};

} // namespace qor::test
