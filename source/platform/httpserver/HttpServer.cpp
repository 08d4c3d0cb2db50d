#include "HttpServer.h"

#include "UtilText.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace nlhttp {
namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;
// Buffers a connection reads a streamed body into ahead of its handler:
// one is filled while the handler works on the other.
constexpr std::size_t kBodyPieces = 2;
// A handler gets full buffers (fewer, larger pieces, fewer wake-ups), or
// the end of the body; one that has waited this long for a buffer gets
// what arrived meanwhile (a peer that pauses is not kept waiting for).
constexpr std::chrono::milliseconds kPartialAfter{100};
// Largest plaintext of one TLS record.
constexpr std::uint64_t kTlsRecordBytes = 16 * 1024;
// Body buffers a server keeps for the next bodies (fresh memory for every
// request costs page faults).
constexpr std::size_t kPooledBodyBuffers = 16;
// Room the read buffer keeps for a body: the stream reads at most what fits,
// so a buffer left at the head's size would take a body 512 bytes a read.
constexpr std::size_t kBodyReadBytes = 64 * 1024;
// How long a stop lets requests already being answered finish their answer
// (a peer that ends a transfer and is told "stop" by the owner still gets
// its reply).
constexpr std::chrono::seconds kStopGrace(2);
// After a refusal the rest of what the peer sends is read and dropped for a
// while, so that it sees the answer instead of a reset.
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTimeout{2000};
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

using util::hexDigitValue;

// "%xx" becomes its byte; a "%" without two hexadecimal digits stays.
std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexDigitValue(text[i + 1]);
            const int lo = hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

void parseQuery(std::string_view query, Params& out)
{
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        out.emplace_back(percentDecode(name, true), percentDecode(value, true));
    }
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && sameHeaderName(text.substr(0, prefix.size()), prefix);
}

bool safeHeader(const std::string& name, const std::string& value)
{
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (c == '\r' || c == '\n' || c == ':' || c == ' ' || c == '\t' || c == '\0') {
            return false;
        }
    }
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool managedHeader(const std::string& name)
{
    return sameHeaderName(name, "Content-Length") || sameHeaderName(name, "Transfer-Encoding")
        || sameHeaderName(name, "Connection");
}

Response fixedResponse(int status)
{
    Response res;
    res.status = status;
    res.setContent(fixedErrorText(status), "text/plain; charset=utf-8");
    return res;
}

struct Route
{
    std::string method;
    std::string path;
    Handler handler;
    HandlerWithContentReader readerHandler;
    std::uint64_t maxBodyBytes = 0;
};

class SessionBase
{
public:
    virtual ~SessionBase() = default;
    virtual void start() = 0;
    virtual void close() = 0;
};

} // namespace

namespace detail {

struct ServerCore : std::enable_shared_from_this<ServerCore>
{
    explicit ServerCore(const ServerSettings& s)
        : settings(s)
    {
    }

    ServerSettings settings;
    net::io_context ioc;
    // The acceptor is used only on this strand (accept completions and the
    // close of a stop run on different network threads otherwise).
    net::strand<net::io_context::executor_type> acceptStrand{net::make_strand(ioc)};
    std::optional<ssl::context> tls;
    std::optional<tcp::acceptor> acceptor;
    int port = -1;

    std::vector<Route> routes;
    PreRoutingHandler preRouting;
    ErrorHandler errorHandler;
    ExceptionHandler exceptionHandler;
    Logger logger;
    PeerFilter peerFilter;

    std::atomic<bool> started{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    // Set once a stop has let the answers in progress finish: later answers
    // are dropped with their connections.
    std::atomic<bool> answersClosed{false};
    // Requests read and not yet answered (guarded by stateMutex).
    int answering = 0;

    std::mutex connMutex;
    std::size_t connTotal = 0;
    std::map<std::string, std::size_t> perPeer;
    std::map<std::uint64_t, std::weak_ptr<SessionBase>> sessions;
    std::uint64_t nextSessionId = 1;

    std::mutex poolMutex;
    std::condition_variable poolCv;
    std::deque<std::function<void()>> jobs;
    bool poolStop = false;
    std::vector<std::thread> handlerThreads;
    std::vector<std::thread> ioThreads;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;

    std::mutex stateMutex;
    std::condition_variable stateCv;
    bool stopDone = false;

    std::mutex bufferMutex;
    std::vector<std::unique_ptr<char[]>> bodyBuffers;

    std::uint64_t routeLimit(const Route& route) const
    {
        if (route.maxBodyBytes > 0) {
            return route.maxBodyBytes;
        }
        return route.readerHandler ? std::numeric_limits<std::uint64_t>::max() : settings.defaultMaxBodyBytes;
    }

    const Route* findRoute(const std::string& method, const std::string& path) const
    {
        for (const Route& route : routes) {
            if (route.method == method && route.path == path) {
                return &route;
            }
        }
        return nullptr;
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(poolMutex);
            if (poolStop) {
                return;
            }
            jobs.push_back(std::move(job));
        }
        poolCv.notify_one();
    }

    void requestBegan()
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        ++answering;
    }

    void requestEnded()
    {
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            --answering;
        }
        stateCv.notify_all();
    }

    std::unique_ptr<char[]> takeBodyBuffer()
    {
        {
            std::lock_guard<std::mutex> lock(bufferMutex);
            if (!bodyBuffers.empty()) {
                std::unique_ptr<char[]> buffer = std::move(bodyBuffers.back());
                bodyBuffers.pop_back();
                return buffer;
            }
        }
        return std::unique_ptr<char[]>(new char[kChunkBytes]);
    }

    void returnBodyBuffer(std::unique_ptr<char[]> buffer)
    {
        if (!buffer) {
            return;
        }
        std::lock_guard<std::mutex> lock(bufferMutex);
        if (bodyBuffers.size() < kPooledBodyBuffers) {
            bodyBuffers.push_back(std::move(buffer));
        }
    }

    void releaseConnection(std::uint64_t id, const std::string& peer)
    {
        std::lock_guard<std::mutex> lock(connMutex);
        sessions.erase(id);
        --connTotal;
        auto it = perPeer.find(peer);
        if (it != perPeer.end() && --it->second == 0) {
            perPeer.erase(it);
        }
    }

    BindResult bind(const std::string& host, int wantedPort);
    bool start();
    void doAccept();
    void admit(tcp::socket socket);
    void stop();
};

} // namespace detail

namespace {

using detail::ServerCore;

thread_local const ServerCore* currentHandlerPool = nullptr;

// Applies the answer of one request, runs the error handler and the logger.
void completeResponse(ServerCore& core, const Request& req, Response& res)
{
    if (res.status >= 400 && core.errorHandler) {
        try {
            core.errorHandler(req, res);
        } catch (...) {
            res = fixedResponse(500);
        }
    }
    if (core.logger) {
        try {
            core.logger(req, res);
        } catch (...) {
        }
    }
}

void handleException(ServerCore& core, const Request& req, Response& res, std::exception_ptr error)
{
    res = Response();
    if (core.exceptionHandler) {
        try {
            core.exceptionHandler(req, res, error);
            if (res.status < 100) {
                res.status = 500;
            }
            return;
        } catch (...) {
        }
    }
    res = fixedResponse(500);
}

// One buffer of a streamed body.
struct BodyPiece
{
    std::unique_ptr<char[]> data;
    std::size_t size = 0;  // bytes filled
    std::size_t start = 0; // bytes before it handed over already
};

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>>
{
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    Session(std::shared_ptr<ServerCore> core, Stream stream, std::uint64_t id, std::string peer, int peerPort,
            std::string local, int localPort)
        : m_core(std::move(core))
        , m_stream(std::move(stream))
        , m_buffer(m_core->settings.maxHeadBytes + kChunkBytes)
        , m_id(id)
        , m_peer(std::move(peer))
        , m_peerPort(peerPort)
        , m_local(std::move(local))
        , m_localPort(localPort)
    {
    }

    ~Session() override
    {
        releaseBodyBuffers();
        m_core->releaseConnection(m_id, m_peer);
    }

    void start() override
    {
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] { self->run(); });
    }

    void close() override
    {
        net::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->doClose(); });
    }

private:
    void run()
    {
        lowest().expires_after(m_core->settings.headTimeout);
        if constexpr (kTls) {
            // A handler reads a body through the TLS engine itself
            // (readBodyHere): such a read must return at once when the
            // socket has nothing. The network side only reads and writes
            // asynchronously, which the mode does not change.
            beast::error_code ec;
            lowest().socket().non_blocking(true, ec);
            m_stream.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) {
                    self->doClose();
                    return;
                }
                self->readHead(true);
            });
        } else {
            readHead(true);
        }
    }

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(m_stream); }

    void doClose()
    {
        endWatch();
        settle();
        if (m_closed) {
            return;
        }
        m_closed = true;
        beast::error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
        {
            // A handler reading the socket keeps its descriptor: the socket
            // is then closed with the session (the shutdown above already
            // ends the connection).
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            m_socketClosing = true;
            if (m_handlerReads) {
                return;
            }
        }
        lowest().close();
    }

    // The request being answered is done with (answered or dropped).
    void settle()
    {
        if (m_answering.exchange(false)) {
            m_core->requestEnded();
        }
    }

    void readHead(bool first)
    {
        if (m_closed) {
            return;
        }
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_core->settings.maxHeadBytes));
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_request.reset();
        m_continueSent = false;
        m_bodyReceived = 0;
        m_bodyTooLarge = false;
        m_direct = false;
        m_directLeft = 0;
        m_piecesMade = 0;
        releaseBodyBuffers();
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            m_pipeStarted = false;
            m_pipeEnded = false;
            m_pipeComplete = false;
            m_pipeStop = false;
            m_handlerWaiting = false;
            m_partialAsked = false;
            m_pumpPaused = false;
        }
        if (first || m_buffer.size() > 0) {
            readHeadNow();
            return;
        }
        // Between requests: wait for the next one's first bytes, then give
        // the whole head its own deadline.
        lowest().expires_after(m_core->settings.keepAliveTimeout);
        // Room for a small body besides the head (see readHeadNow).
        m_stream.async_read_some(m_buffer.prepare(kBodyReadBytes),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                if (ec) {
                    self->doClose();
                    return;
                }
                self->m_buffer.commit(n);
                self->lowest().expires_after(self->m_core->settings.headTimeout);
                self->readHeadNow();
            });
    }

    void readHeadNow()
    {
        // The stream reads at most what the buffer has room for: room for a
        // small body besides the head, so that one that comes whole with it
        // is handed over without further reads.
        if (m_buffer.capacity() < kBodyReadBytes) {
            m_buffer.reserve(kBodyReadBytes);
        }
        http::async_read_header(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec)
    {
        if (ec) {
            if (ec == http::error::header_limit) {
                sendWithoutRequest(431);
            } else if (ec.category() == beast::http::make_error_code(http::error::bad_method).category()
                       && ec != http::error::end_of_stream && ec != http::error::partial_message) {
                sendWithoutRequest(400);
            } else {
                doClose();
            }
            return;
        }
        if (m_core->stopping) {
            doClose();
            return;
        }
        m_answering = true;
        m_core->requestBegan();
        ++m_requestCount;
        const auto& head = m_parser->get();
        auto req = std::make_shared<Request>();
        req->method = std::string(head.method_string());
        req->target = std::string(head.target());
        req->version = head.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
        for (const auto& field : head.base()) {
            req->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        const std::size_t q = req->target.find('?');
        req->path = percentDecode(std::string_view(req->target).substr(0, q), false);
        if (q != std::string::npos) {
            parseQuery(std::string_view(req->target).substr(q + 1), req->params);
        }
        req->remoteAddr = m_peer;
        req->remotePort = m_peerPort;
        req->localAddr = m_local;
        req->localPort = m_localPort;
        m_request = req;
        m_keepAlive = head.keep_alive();
        m_expectContinue = sameHeaderName(req->headerValue("Expect"), "100-continue");
        m_core->post([self = this->shared_from_this()] { self->processHead(); });
    }

    // On a handler thread: everything between the head and the answer.
    void processHead()
    {
        ServerCore& core = *m_core;
        Request& req = *m_request;
        Response res;
        try {
            if (req.hasHeader("Content-Encoding")) {
                res = fixedResponse(415);
            } else if (core.preRouting && core.preRouting(req, res) == HandlerResult::Handled) {
                if (res.status == -1) {
                    res.status = 200;
                }
            } else if (const Route* route = core.findRoute(req.method, req.path); route == nullptr) {
                res = fixedResponse(404);
            } else {
                m_bodyLimit = core.routeLimit(*route);
                const auto length = m_parser->content_length();
                if (length && *length > m_bodyLimit) {
                    res = fixedResponse(413);
                } else if (route->readerHandler) {
                    runWithReader(*route, res);
                } else if (!m_parser->is_done()) {
                    net::post(m_stream.get_executor(),
                        [self = this->shared_from_this(), route] { self->readWholeBody(route); });
                    return;
                } else {
                    route->handler(req, res);
                }
            }
        } catch (...) {
            handleException(core, req, res, std::current_exception());
        }
        finish(res);
    }

    void runWithReader(const Route& route, Response& res)
    {
        bool finished = false;
        bool result = false;
        bool bufferedTried = false;
        ContentReader reader = [&](const ContentReceiver& receiver) -> bool {
            if (!finished && !bufferedTried) {
                bufferedTried = true;
                // What of the body came with the head goes to the handler
                // from here (the network side does nothing with this
                // connection meanwhile): a body that came whole needs no
                // trip through the network threads at all.
                const std::size_t length = takeBufferedBody();
                if (m_core->stopping) {
                    stopBody();
                    finished = true;
                    return result;
                }
                if (m_parser->is_done()) {
                    finished = true; // no body
                    result = true;
                    return result;
                }
                bool more = true;
                if (length > 0) {
                    more = receiver(static_cast<const char*>(m_buffer.data().data()), length);
                    m_buffer.consume(length);
                }
                // The rest is read here too; only a body of another kind
                // (chunked, or one that waits for "100 Continue") goes
                // through the network threads.
                if (more && m_direct && m_directLeft != 0) {
                    const HereResult here = readBodyHere(receiver);
                    if (here == HereResult::Broken) {
                        finished = true;
                        return result;
                    }
                    more = here == HereResult::Delivered;
                }
                if (!more) {
                    finished = true;
                    stopBody();
                    return result;
                }
                if ((length > 0 || m_direct) && m_directLeft == 0) {
                    finished = true;
                    result = true;
                    return result;
                }
            }
            while (!finished) {
                BodyPiece piece;
                if (!takePiece(piece)) {
                    finished = true;
                    result = false;
                    break;
                }
                if (!piece.data) {
                    finished = true;
                    result = true;
                    break;
                }
                const bool more = receiver(piece.data.get() + piece.start, piece.size - piece.start);
                if (!more) {
                    finished = true;
                    result = false;
                    stopBody();
                }
                giveBack(std::move(piece.data));
            }
            return result;
        };
        // The network side reads no further once the handler is done,
        // whether it returns or throws.
        struct StopOnExit
        {
            Session* session;
            ~StopOnExit() { session->stopBody(); }
        } stopOnExit{this};
        route.readerHandler(*m_request, res, reader);
    }

    // On a handler thread, before the network side reads any of the body:
    // how many bytes of a body of announced length the head's read brought
    // along (the body then continues straight from the stream, m_direct).
    // 0 when there are none or the body is of another kind.
    std::size_t takeBufferedBody()
    {
        const auto length = m_parser->content_length();
        if (m_direct || m_expectContinue || m_parser->is_done() || m_parser->chunked() || !length) {
            return 0;
        }
        const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), *length));
        m_direct = true;
        m_directLeft = *length - taken;
        m_bodyReceived = taken;
        return taken;
    }

    enum class HereResult { Delivered, Stopped, Broken };

    // On a handler thread, while the network side does nothing with this
    // connection (a body of announced length, begun with the head's read):
    // reads the rest of the body from the stream on this thread and hands
    // it to the receiver, as the network side would: full buffers, the end
    // of the body, or what has waited kPartialAfter. The body then costs no
    // trips between threads. Delivered: all of it; Stopped: the receiver
    // said no (the rest is unread); Broken: the peer went away or sent
    // nothing for the read timeout, the stream failed or the server stops
    // (the connection is then closed).
    HereResult readBodyHere(const ContentReceiver& receiver)
    {
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            if (m_socketClosing || m_core->stopping) {
                return HereResult::Broken;
            }
            m_handlerReads = true;
        }
        const int fd = lowest().socket().native_handle();
        // The socket reports itself readable only once this much has come
        // (a wake-up per buffer, not per packet); set back to 1 at the end.
        int lowWater = 1;
        auto setLowWater = [&](int bytes) {
            if (bytes != lowWater && ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0) {
                lowWater = bytes;
            }
        };
        using Clock = std::chrono::steady_clock;
        std::unique_ptr<char[]> buffer = m_core->takeBodyBuffer();
        std::size_t filled = 0;
        Clock::time_point heldSince;             // first byte of what fills the buffer
        Clock::time_point lastByte = Clock::now(); // for the read timeout
        HereResult result = HereResult::Delivered;
        auto deliver = [&]() {
            const bool more = receiver(buffer.get(), filled);
            filled = 0;
            return more;
        };
        while (m_directLeft > 0) {
            if (m_core->stopping) {
                result = HereResult::Broken;
                break;
            }
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes - filled, m_directLeft));
            std::size_t got = 0;
            bool dry = false;
            bool failed = false;
            if constexpr (kTls) {
                beast::error_code ec;
                got = m_stream.read_some(net::buffer(buffer.get() + filled, want), ec);
                dry = ec == net::error::would_block || ec == net::error::try_again;
                failed = ec && !dry;
            } else {
                const ssize_t n = ::recv(fd, buffer.get() + filled, want, MSG_DONTWAIT);
                if (n > 0) {
                    got = static_cast<std::size_t>(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    dry = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
                    failed = !dry;
                }
            }
            const Clock::time_point now = Clock::now();
            if (got > 0) {
                if (filled == 0) {
                    heldSince = now;
                }
                lastByte = now;
                filled += got;
                m_directLeft -= got;
                m_bodyReceived += got;
                if ((filled == kChunkBytes || m_directLeft == 0) && !deliver()) {
                    result = HereResult::Stopped;
                    break;
                }
                continue;
            }
            if (failed) {
                result = HereResult::Broken;
                break;
            }
            // Nothing there for now.
            if (filled > 0 && now - heldSince >= kPartialAfter) {
                if (!deliver()) {
                    result = HereResult::Stopped;
                    break;
                }
                continue;
            }
            if (filled == 0 && now - lastByte >= m_core->settings.readTimeout) {
                result = HereResult::Broken;
                break;
            }
            // Wait for the rest of the buffer. Through TLS the last record's
            // start may sit in the engine already: up to a record less is
            // waited for on the socket.
            std::uint64_t awaited = std::min<std::uint64_t>(kChunkBytes - filled, m_directLeft);
            if constexpr (kTls) {
                awaited = awaited > kTlsRecordBytes ? awaited - kTlsRecordBytes : 1;
            }
            setLowWater(static_cast<int>(awaited));
            const auto wait = filled > 0 ? kPartialAfter - (now - heldSince) : Clock::duration(kPartialAfter);
            if (!waitReadable(fd, std::chrono::duration_cast<std::chrono::milliseconds>(wait))) {
                result = HereResult::Broken;
                break;
            }
        }
        if (filled > 0 && result == HereResult::Delivered && !deliver()) {
            result = HereResult::Stopped;
        }
        m_core->returnBodyBuffer(std::move(buffer));
        setLowWater(1);
        bool closing = false;
        {
            // A close that came meanwhile left the shut-down socket to the
            // session's end.
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            m_handlerReads = false;
            closing = m_socketClosing;
        }
        if (result == HereResult::Broken && !closing) {
            net::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->doClose(); });
        }
        return result;
    }

    // On a handler thread: waits until the socket is readable (or its peer
    // closed it) or the time is up; false when the network side closes the
    // connection, the server stops or the wait fails.
    bool waitReadable(int fd, std::chrono::milliseconds wait)
    {
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (m_core->stopping) {
            return false;
        }
        if (ready == 0) {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            return !m_socketClosing;
        }
        return true; // readable, or closed: the read tells which
    }

    // On a handler thread: the next buffer of the body. False when the body
    // broke off (peer gone, too slow, too large, server stopping); an empty
    // piece at the end of a whole body.
    bool takePiece(BodyPiece& piece)
    {
        if (m_core->stopping) {
            stopBody();
            return false;
        }
        std::unique_lock<std::mutex> lock(m_pipeMutex);
        if (!m_pipeStarted) {
            m_pipeStarted = true;
            net::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->startBody(); });
        }
        m_handlerWaiting = true;
        while (m_ready.empty() && !m_pipeEnded) {
            if (!m_pipeCv.wait_for(lock, kPartialAfter, [&] { return !m_ready.empty() || m_pipeEnded; })
                && !m_partialAsked) {
                m_partialAsked = true;
                net::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->handOverPartial(); });
            }
        }
        m_handlerWaiting = false;
        if (!m_ready.empty()) {
            piece = std::move(m_ready.front());
            m_ready.pop_front();
            return true;
        }
        piece = BodyPiece();
        return m_pipeComplete;
    }

    // On a handler thread: a buffer the handler is done with; reading goes
    // on if it waited for one.
    void giveBack(std::unique_ptr<char[]> data)
    {
        bool resume = false;
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            m_spare.push_back(std::move(data));
            resume = m_pumpPaused && !m_pipeStop;
            m_pumpPaused = false;
        }
        if (resume) {
            net::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->pumpBody(); });
        }
    }

    // On the network side: a copy of what the buffer being filled holds
    // and the handler has not had yet, for a handler that waits.
    void handOverPartial()
    {
        std::lock_guard<std::mutex> lock(m_pipeMutex);
        m_partialAsked = false;
        if (!m_handlerWaiting || !m_ready.empty() || !m_filling.data || m_filling.size == m_filling.start) {
            return;
        }
        BodyPiece copy;
        if (!m_spare.empty()) {
            copy.data = std::move(m_spare.back());
            m_spare.pop_back();
        } else if (m_piecesMade <= kBodyPieces) {
            copy.data = m_core->takeBodyBuffer();
            ++m_piecesMade;
        } else {
            return;
        }
        copy.size = m_filling.size - m_filling.start;
        std::memcpy(copy.data.get(), m_filling.data.get() + m_filling.start, copy.size);
        m_filling.start = m_filling.size;
        m_ready.push_back(std::move(copy));
        m_pipeCv.notify_all();
    }

    void stopBody()
    {
        std::lock_guard<std::mutex> lock(m_pipeMutex);
        m_pipeStop = true;
    }

    // The body's buffers go back to the server (no handler holds one now).
    void releaseBodyBuffers()
    {
        m_core->returnBodyBuffer(std::move(m_filling.data));
        m_filling = BodyPiece();
        std::lock_guard<std::mutex> lock(m_pipeMutex);
        for (BodyPiece& piece : m_ready) {
            m_core->returnBodyBuffer(std::move(piece.data));
        }
        m_ready.clear();
        for (auto& buffer : m_spare) {
            m_core->returnBodyBuffer(std::move(buffer));
        }
        m_spare.clear();
    }

    bool bodyComplete() const { return m_direct ? m_directLeft == 0 : m_parser->is_done(); }

    // On the network side: the body of a reader route, read ahead.
    void startBody()
    {
        const auto length = m_parser->content_length();
        if (!m_direct && !m_parser->is_done() && !m_parser->chunked() && length) {
            // A body of announced length goes straight from the stream into
            // the handler's buffers, without the parser.
            m_direct = true;
            m_directLeft = *length;
        }
        m_bodyTimer.emplace(m_stream.get_executor());
        watchBody(m_core->settings.readTimeout);
        sendContinueThen([self = this->shared_from_this()](bool ok) {
            if (ok) {
                self->pumpBody();
            } else {
                self->endBody(false);
            }
        });
    }

    // Closes the connection when a read of the body waits longer than the
    // read timeout.
    void watchBody(std::chrono::steady_clock::duration wait)
    {
        m_bodyTimer->expires_after(wait);
        m_bodyTimer->async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->m_closed || !self->m_bodyTimer) {
                return;
            }
            const auto limit = std::chrono::steady_clock::duration(self->m_core->settings.readTimeout);
            if (!self->m_pipeReading) {
                self->watchBody(limit);
                return;
            }
            const auto waited = std::chrono::steady_clock::now() - self->m_readStarted;
            if (waited >= limit) {
                self->doClose();
                return;
            }
            self->watchBody(limit - waited);
        });
    }

    void endWatch()
    {
        if (m_bodyTimer) {
            m_bodyTimer->cancel();
            m_bodyTimer.reset();
        }
    }

    void pumpBody()
    {
        if (m_closed) {
            endBody(false);
            return;
        }
        if (bodyComplete()) {
            endBody(true);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            if (m_pipeStop) {
                return;
            }
            if (!m_filling.data) {
                if (!m_spare.empty()) {
                    m_filling.data = std::move(m_spare.back());
                    m_spare.pop_back();
                } else if (m_piecesMade < kBodyPieces) {
                    m_filling.data = m_core->takeBodyBuffer();
                    ++m_piecesMade;
                } else {
                    m_pumpPaused = true;
                    return;
                }
                m_filling.size = 0;
                m_filling.start = 0;
            }
        }
        char* at = m_filling.data.get() + m_filling.size;
        const std::size_t room = kChunkBytes - m_filling.size;
        // The body's own watchdog times the read (a timer per read of a
        // TLS record would cost more than the read).
        lowest().expires_never();
        m_readStarted = std::chrono::steady_clock::now();
        m_pipeReading = true;
        if (m_direct) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, m_directLeft));
            // First what the head's read brought along.
            const std::size_t buffered = std::min(want, m_buffer.size());
            if (buffered > 0) {
                std::memcpy(at, m_buffer.data().data(), buffered);
                m_buffer.consume(buffered);
                net::post(m_stream.get_executor(), [self = this->shared_from_this(), buffered] {
                    self->onBodyRead(beast::error_code(), buffered);
                });
                return;
            }
            m_stream.async_read_some(net::buffer(at, want),
                [self = this->shared_from_this()](beast::error_code ec, std::size_t n) { self->onBodyRead(ec, n); });
            return;
        }
        auto& body = m_parser->get().body();
        body.data = at;
        body.size = room;
        body.more = true;
        if (m_buffer.capacity() < kBodyReadBytes) {
            m_buffer.reserve(kBodyReadBytes);
        }
        http::async_read_some(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this(), room](beast::error_code ec, std::size_t) {
                if (ec == http::error::need_buffer) {
                    ec = {};
                }
                const std::size_t got = ec ? 0 : room - self->m_parser->get().body().size;
                self->onBodyRead(ec, got);
            });
    }

    void onBodyRead(beast::error_code ec, std::size_t got)
    {
        m_pipeReading = false;
        if (!ec) {
            m_bodyReceived += got;
            if (m_bodyReceived > m_bodyLimit) {
                // Too large: the piece that crossed the limit is dropped.
                m_bodyTooLarge = true;
                endBody(false);
                return;
            }
            m_filling.size += got;
            if (m_direct) {
                m_directLeft -= got;
            }
        }
        if (m_heldAnswer) {
            // The handler answered while this read ran.
            endBody(!ec && bodyComplete());
            return;
        }
        if (ec) {
            doClose();
            endBody(false);
            return;
        }
        bool stop = false;
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            if (m_filling.size == kChunkBytes || bodyComplete()) {
                if (m_filling.size > m_filling.start) {
                    m_ready.push_back(std::move(m_filling));
                    m_pipeCv.notify_all();
                } else {
                    m_spare.push_back(std::move(m_filling.data));
                }
                m_filling = BodyPiece();
            }
            stop = m_pipeStop;
        }
        if (!stop) {
            pumpBody();
        }
    }

    // On the network side: no more of the body comes; what arrived is
    // handed over first (unless the body was too large).
    void endBody(bool complete)
    {
        endWatch();
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            if (m_filling.size > m_filling.start && !m_bodyTooLarge) {
                m_ready.push_back(std::move(m_filling));
            } else if (m_filling.data) {
                m_spare.push_back(std::move(m_filling.data));
            }
            m_filling = BodyPiece();
            m_pipeEnded = true;
            m_pipeComplete = complete;
            m_pipeCv.notify_all();
        }
        if (m_heldAnswer) {
            auto held = std::move(m_heldAnswer);
            m_heldAnswer.reset();
            send(std::move(*held));
        }
    }

    template <class Next>
    void sendContinueThen(Next next)
    {
        if (m_continueSent || !m_expectContinue || bodyComplete()) {
            next(true);
            return;
        }
        m_continueSent = true;
        lowest().expires_after(m_core->settings.writeTimeout);
        net::async_write(m_stream, net::buffer(kContinue, sizeof(kContinue) - 1),
            [self = this->shared_from_this(), next](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->doClose();
                }
                next(!ec);
            });
    }

    // Reads what arrives next of the body into m_chunk; calls next(ok, bytes).
    template <class Next>
    void readBodyPiece(Next next)
    {
        if (m_closed) {
            next(false, 0);
            return;
        }
        if (m_chunk.empty()) {
            m_chunk.resize(kChunkBytes);
        }
        auto& body = m_parser->get().body();
        body.data = m_chunk.data();
        body.size = m_chunk.size();
        body.more = true;
        if (m_buffer.capacity() < kBodyReadBytes) {
            m_buffer.reserve(kBodyReadBytes);
        }
        lowest().expires_after(m_core->settings.readTimeout);
        http::async_read_some(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this(), next](beast::error_code ec, std::size_t) {
                if (ec == http::error::need_buffer) {
                    ec = {};
                }
                if (ec) {
                    self->doClose();
                    next(false, 0);
                    return;
                }
                const std::size_t got = self->m_chunk.size() - self->m_parser->get().body().size;
                self->m_bodyReceived += got;
                if (self->m_bodyReceived > self->m_bodyLimit) {
                    self->m_bodyTooLarge = true;
                    next(false, 0);
                    return;
                }
                next(true, got);
            });
    }

    // On the network side: the body of a route that takes it whole.
    void readWholeBody(const Route* route)
    {
        sendContinueThen([self = this->shared_from_this(), route](bool ok) {
            if (ok) {
                self->readWholeBodyPiece(route);
            }
        });
    }

    void readWholeBodyPiece(const Route* route)
    {
        readBodyPiece([self = this->shared_from_this(), route](bool ok, std::size_t got) {
            if (!ok) {
                if (self->m_bodyTooLarge) {
                    self->m_core->post([self] {
                        Response res = fixedResponse(413);
                        self->finish(res);
                    });
                }
                return;
            }
            self->m_request->body.append(self->m_chunk.data(), got);
            if (!self->m_parser->is_done()) {
                self->readWholeBodyPiece(route);
                return;
            }
            self->m_core->post([self, route] { self->runWholeBodyHandler(*route); });
        });
    }

    void runWholeBodyHandler(const Route& route)
    {
        Request& req = *m_request;
        Response res;
        if (startsWithIgnoringCase(req.headerValue("Content-Type"), "application/x-www-form-urlencoded")) {
            parseQuery(req.body, req.params);
        }
        try {
            route.handler(req, res);
        } catch (...) {
            handleException(*m_core, req, res, std::current_exception());
        }
        finish(res);
    }

    // On a handler thread: completes the answer and hands it to the network.
    void finish(Response& res)
    {
        if (m_bodyTooLarge) {
            res = fixedResponse(413);
        }
        if (res.status == -1) {
            res.status = 200;
        }
        completeResponse(*m_core, *m_request, res);
        if (m_core->answersClosed) {
            // The connection is closed or about to be; the network loop may
            // already have ended.
            settle();
            return;
        }
        net::post(m_stream.get_executor(),
            [self = this->shared_from_this(), answer = std::make_shared<Response>(std::move(res))]() mutable {
                self->answerNow(std::move(*answer));
            });
    }

    // On the network side: sends the answer once no read of the body runs
    // (one still running is cut short: the connection closes after it).
    void answerNow(Response res)
    {
        if (m_pipeReading) {
            m_heldAnswer = std::make_shared<Response>(std::move(res));
            beast::error_code ec;
            lowest().socket().cancel(ec);
            return;
        }
        send(std::move(res));
    }

    void send(Response res)
    {
        const bool close = !m_keepAlive || !bodyComplete() || m_bodyTooLarge
            || m_requestCount >= m_core->settings.keepAliveMaxCount;
        write(buildMessage(res, m_request->version == "HTTP/1.0" ? 10 : 11, close), close);
    }

    static std::shared_ptr<http::response<http::string_body>> buildMessage(Response& res, unsigned version, bool close)
    {
        auto message = std::make_shared<http::response<http::string_body>>();
        message->version(version);
        int status = res.status;
        if (status < 100 || status > 999) {
            status = 500;
        }
        message->result(static_cast<unsigned>(status));
        message->reason(reasonPhrase(status));
        for (const auto& [name, value] : res.headers) {
            if (safeHeader(name, value) && !managedHeader(name)) {
                message->insert(name, value);
            }
        }
        message->body() = std::move(res.body);
        message->keep_alive(!close);
        message->prepare_payload();
        return message;
    }

    void sendWithoutRequest(int status)
    {
        Response res = fixedResponse(status);
        write(buildMessage(res, 11, true), true);
    }

    void write(std::shared_ptr<http::response<http::string_body>> message, bool close)
    {
        if (m_closed) {
            return;
        }
        lowest().expires_after(m_core->settings.writeTimeout);
        http::async_write(m_stream, *message,
            [self = this->shared_from_this(), message, close](beast::error_code ec, std::size_t) {
                self->settle();
                if (ec) {
                    self->doClose();
                } else if (close || self->m_core->stopping) {
                    self->closeGracefully();
                } else {
                    self->readHead(false);
                }
            });
    }

    // Ends the connection after an answer, reading and dropping what the
    // peer still sends for a bounded time.
    void closeGracefully()
    {
        if (m_closed) {
            return;
        }
        if constexpr (kTls) {
            // A body still on its way (an answer given before it was read)
            // is read and dropped first: closing on unread data resets the
            // connection, and the peer can lose the answer with it.
            if (m_parser && !m_parser->is_done()) {
                m_drained = 0;
                lowest().expires_after(kDrainTimeout);
                drainTls();
                return;
            }
            shutdownTls();
        } else {
            beast::error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            m_drained = 0;
            lowest().expires_after(kDrainTimeout);
            drain();
        }
    }

    void shutdownTls()
    {
        if constexpr (kTls) {
            lowest().expires_after(std::chrono::seconds(1));
            m_stream.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->doClose(); });
        }
    }

    void drainTls()
    {
        if constexpr (kTls) {
            if (m_chunk.empty()) {
                m_chunk.resize(kChunkBytes);
            }
            m_stream.async_read_some(net::buffer(m_chunk),
                [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                    self->m_drained += n;
                    if (ec == net::error::eof || ec == ssl::error::stream_truncated) {
                        self->doClose();
                    } else if (ec || self->m_drained > kDrainBytes) {
                        self->shutdownTls();
                    } else {
                        self->drainTls();
                    }
                });
        }
    }

    void drain()
    {
        if (m_chunk.empty()) {
            m_chunk.resize(kChunkBytes);
        }
        lowest().async_read_some(net::buffer(m_chunk),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                self->m_drained += n;
                if (ec || self->m_drained > kDrainBytes) {
                    self->doClose();
                    return;
                }
                self->drain();
            });
    }

    std::shared_ptr<ServerCore> m_core;
    Stream m_stream;
    beast::flat_buffer m_buffer;
    std::uint64_t m_id;
    std::string m_peer;
    int m_peerPort;
    std::string m_local;
    int m_localPort;

    std::optional<http::request_parser<http::buffer_body>> m_parser;
    std::shared_ptr<Request> m_request;
    std::vector<char> m_chunk;
    // The streamed body. The network side alone uses m_filling, the
    // counters and m_pipeReading; the handler and the network side share
    // the rest under m_pipeMutex.
    bool m_direct = false;
    std::uint64_t m_directLeft = 0;
    BodyPiece m_filling;
    std::size_t m_piecesMade = 0;
    bool m_pipeReading = false;
    std::chrono::steady_clock::time_point m_readStarted;
    std::optional<net::steady_timer> m_bodyTimer;
    std::shared_ptr<Response> m_heldAnswer;
    std::mutex m_pipeMutex;
    std::condition_variable m_pipeCv;
    std::deque<BodyPiece> m_ready;
    std::vector<std::unique_ptr<char[]>> m_spare;
    bool m_pipeStarted = false;
    bool m_pipeEnded = false;
    bool m_pipeComplete = false;
    bool m_pipeStop = false;
    bool m_handlerWaiting = false;
    bool m_partialAsked = false;
    bool m_pumpPaused = false;
    bool m_handlerReads = false;  // a handler reads the socket (readBodyHere)
    bool m_socketClosing = false; // the network side closes the connection
    std::size_t m_requestCount = 0;
    std::uint64_t m_bodyLimit = 0;
    std::uint64_t m_bodyReceived = 0;
    std::size_t m_drained = 0;
    bool m_keepAlive = false;
    bool m_expectContinue = false;
    bool m_continueSent = false;
    std::atomic<bool> m_bodyTooLarge{false};
    bool m_closed = false;
    std::atomic<bool> m_answering{false};
};

using PlainSession = Session<beast::tcp_stream>;
using TlsSession = Session<beast::ssl_stream<beast::tcp_stream>>;

} // namespace

namespace detail {

BindResult ServerCore::bind(const std::string& host, int wantedPort)
{
    BindResult result;
    if (acceptor || started || stopping) {
        result.error = "the server is already bound";
        return result;
    }
    if (wantedPort < 0 || wantedPort > 65535) {
        result.error = "port out of range";
        return result;
    }
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(host, ec);
    if (ec) {
        result.error = "not an IP address: " + host;
        return result;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(wantedPort));
    tcp::acceptor candidate(ioc);
    candidate.open(endpoint.protocol(), ec);
    if (!ec) {
        // Programs this one starts must not keep the port open.
        ::fcntl(candidate.native_handle(), F_SETFD, FD_CLOEXEC);
    }
    if (!ec) {
        candidate.set_option(net::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        candidate.bind(endpoint, ec);
    }
    if (!ec) {
        candidate.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        result.error = ec.message();
        return result;
    }
    port = candidate.local_endpoint(ec).port();
    acceptor.emplace(std::move(candidate));
    result.ok = true;
    result.port = port;
    return result;
}

bool ServerCore::start()
{
    if (!acceptor || stopping || started.exchange(true)) {
        return false;
    }
    running = true;
    work.emplace(net::make_work_guard(ioc));
    auto self = shared_from_this();
    for (unsigned i = 0; i < std::max(1u, settings.handlerThreads); ++i) {
        handlerThreads.emplace_back([self] {
            currentHandlerPool = self.get();
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> lock(self->poolMutex);
                    self->poolCv.wait(lock, [&] { return self->poolStop || !self->jobs.empty(); });
                    if (self->poolStop) {
                        break;
                    }
                    job = std::move(self->jobs.front());
                    self->jobs.pop_front();
                }
                job();
            }
            currentHandlerPool = nullptr;
        });
    }
    net::post(acceptStrand, [self] { self->doAccept(); });
    for (unsigned i = 0; i < std::max(1u, settings.ioThreads); ++i) {
        ioThreads.emplace_back([self] { self->ioc.run(); });
    }
    return true;
}

void ServerCore::doAccept()
{
    if (!acceptor || !acceptor->is_open()) {
        return;
    }
    acceptor->async_accept(net::make_strand(ioc), net::bind_executor(acceptStrand,
        [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (!self->acceptor->is_open() || ec == net::error::operation_aborted) {
            return;
        }
        if (!ec) {
            ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
            self->admit(std::move(socket));
        }
        self->doAccept();
    }));
}

void ServerCore::admit(tcp::socket socket)
{
    beast::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) {
        return;
    }
    const tcp::endpoint local = socket.local_endpoint(ec);
    net::ip::address address = remote.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    const std::string peer = address.to_string();
    if (peerFilter) {
        bool allowed = false;
        try {
            allowed = peerFilter(peer);
        } catch (...) {
        }
        if (!allowed) {
            return;
        }
    }
    socket.set_option(tcp::no_delay(true), ec);
    const std::string localAddress = local.address().to_string();
    std::shared_ptr<SessionBase> session;
    {
        // Checked, counted and registered at once, so that a stop that
        // begins meanwhile finds every connection it has to close.
        std::lock_guard<std::mutex> lock(connMutex);
        const auto known = perPeer.find(peer);
        const std::size_t fromPeer = known == perPeer.end() ? 0 : known->second;
        if (stopping || connTotal >= settings.maxConnections || fromPeer >= settings.maxConnectionsPerPeer) {
            return;
        }
        const std::uint64_t id = nextSessionId++;
        if (tls) {
            session = std::make_shared<TlsSession>(shared_from_this(),
                beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), id, peer, remote.port(), localAddress,
                local.port());
        } else {
            session = std::make_shared<PlainSession>(shared_from_this(), beast::tcp_stream(std::move(socket)), id,
                peer, remote.port(), localAddress, local.port());
        }
        ++connTotal;
        ++perPeer[peer];
        sessions[id] = session;
    }
    session->start();
}

void ServerCore::stop()
{
    if (stopping.exchange(true)) {
        if (currentHandlerPool != this) {
            std::unique_lock<std::mutex> lock(stateMutex);
            stateCv.wait(lock, [&] { return stopDone; });
        }
        return;
    }
    auto self = shared_from_this();
    if (started) {
        net::post(acceptStrand, [self] {
            beast::error_code ec;
            if (self->acceptor) {
                self->acceptor->close(ec);
            }
        });
    } else if (acceptor) {
        beast::error_code ec;
        acceptor->close(ec);
    }
    // Answers already under way are written first (not from a handler of
    // this server, whose own request could not finish meanwhile).
    if (started && currentHandlerPool != this) {
        std::unique_lock<std::mutex> lock(stateMutex);
        stateCv.wait_for(lock, kStopGrace, [&] { return answering <= 0; });
    }
    answersClosed = true;
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard<std::mutex> lock(connMutex);
        for (auto& [id, weak] : sessions) {
            if (auto session = weak.lock()) {
                open.push_back(std::move(session));
            }
        }
    }
    for (auto& session : open) {
        session->close();
    }
    open.clear();
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        poolStop = true;
        jobs.clear();
    }
    poolCv.notify_all();
    for (std::thread& thread : handlerThreads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else if (thread.joinable()) {
            thread.join();
        }
    }
    // Answers that handlers finished meanwhile met closed connections; what
    // is left in the network loop now runs out.
    {
        std::lock_guard<std::mutex> lock(connMutex);
        for (auto& [id, weak] : sessions) {
            if (auto session = weak.lock()) {
                open.push_back(std::move(session));
            }
        }
    }
    for (auto& session : open) {
        session->close();
    }
    open.clear();
    work.reset();
    bool ioThreadLeft = false;
    for (std::thread& thread : ioThreads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
            ioThreadLeft = true;
        } else if (thread.joinable()) {
            thread.join();
        }
    }
    // Completions that were queued but never ran hold their connections
    // (and through them this server): run them out on this thread.
    if (!ioThreadLeft) {
        ioc.restart();
        while (ioc.poll() > 0) {
        }
    }
    running = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        stopDone = true;
    }
    stateCv.notify_all();
}

} // namespace detail

struct Server::Core : detail::ServerCore
{
    using detail::ServerCore::ServerCore;
};

Server::Server(const ServerSettings& settings)
    : d(std::make_shared<Core>(settings))
{
}

Server::~Server()
{
    d->stop();
}

ServerSettings& Server::settings()
{
    return d->settings;
}

bool Server::enableTls(const std::string& certificatePem, const std::string& privateKeyPem, std::string* error)
{
    try {
        ssl::context context(ssl::context::tls_server);
        context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
            | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        context.use_certificate_chain(net::buffer(certificatePem.data(), certificatePem.size()));
        context.use_private_key(net::buffer(privateKeyPem.data(), privateKeyPem.size()), ssl::context::pem);
        if (SSL_CTX_check_private_key(context.native_handle()) != 1) {
            if (error) {
                *error = "the private key does not match the certificate";
            }
            return false;
        }
        d->tls.emplace(std::move(context));
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = e.what();
        }
        return false;
    }
}

bool Server::isTls() const
{
    return d->tls.has_value();
}

Server& Server::get(const std::string& path, Handler handler, RouteOptions options)
{
    d->routes.push_back(Route{"GET", path, std::move(handler), {}, options.maxBodyBytes});
    return *this;
}

Server& Server::post(const std::string& path, Handler handler, RouteOptions options)
{
    d->routes.push_back(Route{"POST", path, std::move(handler), {}, options.maxBodyBytes});
    return *this;
}

Server& Server::postWithContentReader(const std::string& path, HandlerWithContentReader handler, RouteOptions options)
{
    d->routes.push_back(Route{"POST", path, {}, std::move(handler), options.maxBodyBytes});
    return *this;
}

Server& Server::setPreRoutingHandler(PreRoutingHandler handler)
{
    d->preRouting = std::move(handler);
    return *this;
}

Server& Server::setErrorHandler(ErrorHandler handler)
{
    d->errorHandler = std::move(handler);
    return *this;
}

Server& Server::setExceptionHandler(ExceptionHandler handler)
{
    d->exceptionHandler = std::move(handler);
    return *this;
}

Server& Server::setLogger(Logger logger)
{
    d->logger = std::move(logger);
    return *this;
}

Server& Server::setPeerFilter(PeerFilter filter)
{
    d->peerFilter = std::move(filter);
    return *this;
}

BindResult Server::bindToPort(const std::string& host, int port)
{
    return d->bind(host, port);
}

BindResult Server::bindToAnyPort(const std::string& host)
{
    return d->bind(host, 0);
}

int Server::port() const
{
    return d->port;
}

bool Server::startListening()
{
    return d->start();
}

bool Server::listenAfterBind()
{
    if (!d->start()) {
        return false;
    }
    std::unique_lock<std::mutex> lock(d->stateMutex);
    d->stateCv.wait(lock, [&] { return d->stopDone; });
    return true;
}

bool Server::isRunning() const
{
    return d->running.load() && !d->stopping.load();
}

void Server::stop()
{
    d->stop();
}

} // namespace nlhttp
