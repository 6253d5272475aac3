#pragma once
// An HTTP server for tests: bound to 127.0.0.1 on a port the system picks,
// answering each path as the test set it up and recording every request
// (method, path, content type, body, headers) in arrival order. It serves on a
// thread of its own until destroyed.
//
// Tests open dozens of connections at once. A listen queue shorter than
// that makes the kernel drop the handshakes beyond it whenever the accepting
// thread falls behind (two busy cores): the client sends each again only
// after 1, 3, 7 and 15 seconds, so a request can outlast its time-out. The
// library is compiled, with a queue of 5 built into it (its header's macro
// changes nothing here), so the server lengthens the queue on its socket.
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
        // Listening again on a listening socket only sets its queue's length.
        mUp = mPort > 0 && ::listen(mServer.GetListenSocket(), kListenBacklog) == 0;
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

    [[nodiscard]] bool IsUp() const { return mUp; }
    // The most connections the kernel keeps waiting to be accepted (the
    // asked length, at most the system's limit); -1 when it does not say.
    [[nodiscard]] int GetListenQueueLimit() const
    {
        tcp_info info{};
        socklen_t size = sizeof info;
        if (getsockopt(mServer.GetListenSocket(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
        // For a listening socket this field holds the queue's limit.
        return static_cast<int>(info.tcpi_sacked);
    }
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
    static constexpr int kListenBacklog = 256;
    // The library's server with its listening socket in reach.
    class CServer final : public httplib::Server {
    public:
        [[nodiscard]] int GetListenSocket() const { return svr_sock_; }
    };

    CServer mServer;
    std::thread mThread;
    int mPort = -1;
    bool mUp = false;
    mutable std::mutex mMutex;
    std::vector<TRecord> mRecords;
    std::map<std::string, TAnswer> mAnswers;
};

} // namespace qor::test
