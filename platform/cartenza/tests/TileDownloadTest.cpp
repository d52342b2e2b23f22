// Tile downloads against a small HTTP server of the test's own on 127.0.0.1:
// an answer that never ends is cut once it passes the tile limit, without the
// program taking in what the server pushes, servers that trickle a byte at a
// time lose their download slots at the tile's time limit, and a tile is
// decoded away from the interface thread.
#define QT_STATICPLUGIN     // the test's own picture format below
#include <QBuffer>
#include <QImage>
#include <QImageIOPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MapMath.h"
#include "TileStore.h"

using namespace cartenza;

namespace {

constexpr int kZoom = 16;
constexpr int kLongMs = 600000;       // a limit no test waits for

// How the server answers a tile, chosen by the tile's x.
enum Answer { kEndless = 1, kTrickle = 2, kPicture = 3, kTooLong = 4, kGate = 5 };

// A picture format of the test's own ("GATE" and nothing else), whose decoder
// notes the thread it runs on.
const QByteArray kGateMagic = "GATE";
const QColor kGateColour(200, 30, 160);
std::atomic<QThread*> gGateDecodedOn{nullptr};

class GateHandler : public QImageIOHandler {
public:
    bool canRead() const override { return device()->peek(4) == kGateMagic; }
    bool read(QImage* image) override
    {
        gGateDecodedOn = QThread::currentThread();
        *image = QImage(kTileSize, kTileSize, QImage::Format_RGB32);
        image->fill(kGateColour);
        return true;
    }
    bool supportsOption(ImageOption option) const override { return option == Size; }
    QVariant option(ImageOption option) const override
    {
        return option == Size ? QVariant(QSize(kTileSize, kTileSize)) : QVariant();
    }
};

}  // namespace

class GateImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "GateImageFormat.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (format == "gate" || (format.isEmpty() && device && device->peek(4) == kGateMagic))
            return CanRead;
        return {};
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        auto* handler = new GateHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};
Q_IMPORT_PLUGIN(GateImagePlugin)

namespace {

// One listening socket on 127.0.0.1 and a thread per connection. It counts
// what it sent on the endless answers and the connections that the client
// closed, and what it was asked, for the messages of a failing case.
class TileServer {
public:
    TileServer()
    {
        QImage tile(kTileSize, kTileSize, QImage::Format_RGB32);
        tile.fill(QColor(10, 200, 90));
        QBuffer buffer(&picture_);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");

        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~TileServer()
    {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        acceptor_.join();
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const int fd : clients_)
                shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& connection : connections_)
            connection.join();
    }
    int Port() const { return port_; }
    std::atomic<long long> endlessBytesSent{0};
    std::atomic<int> endlessClosed{0};
    std::atomic<int> trickleClosed{0};
    std::atomic<int> tooLongClosed{0};
    // What the server saw: the connections it took, the requests of each kind.
    QString Seen() const
    {
        QString text = QStringLiteral("the server took %1 connections; requests").arg(accepted_.load());
        for (int kind = 0; kind <= kGate; ++kind)
            text += QStringLiteral(" %1").arg(requests_[kind].load());
        return text + QStringLiteral(" (other, endless, trickle, picture, too long, gate); closed: endless %1, trickle "
                                     "%2, too long %3")
                          .arg(endlessClosed.load())
                          .arg(trickleClosed.load())
                          .arg(tooLongClosed.load());
    }

private:
    void Accept()
    {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_)
                    return;
                continue;
            }
            ++accepted_;
            std::lock_guard<std::mutex> guard(lock_);
            clients_.push_back(fd);
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    static bool Send(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    static bool Send(int fd, const std::string& text) { return Send(fd, text.data(), text.size()); }
    // A long answer sent one byte every 200 ms: never idle long enough for an
    // inactivity timeout. Returns once the client has gone.
    void Trickle(int fd, long long length)
    {
        if (!Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(length) +
                          "\r\n\r\n"))
            return;
        while (!stopping_ && Send(fd, "x", 1))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    void Serve(int fd)
    {
        // The request line: "GET /16/<x>/<y>.png HTTP/1.1".
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
        }
        int zoom = 0, x = 0, y = 0;
        sscanf(request.c_str(), "GET /%d/%d/%d.png", &zoom, &x, &y);
        ++requests_[x >= kEndless && x <= kGate ? x : 0];
        switch (x) {
        case kEndless: {
            // A chunked body with no end, sent as fast as the client takes it.
            if (!Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n"))
                break;
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
            while (!stopping_ && Send(fd, chunk))
                endlessBytesSent += 0x10000;
            ++endlessClosed;
            break;
        }
        case kTrickle:
            Trickle(fd, 100000);
            ++trickleClosed;
            break;
        case kPicture:
            // One answer per connection, so the client never sends a second request here.
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                         std::to_string(picture_.size()) + "\r\n\r\n");
            Send(fd, picture_.constData(), size_t(picture_.size()));
            shutdown(fd, SHUT_WR);
            break;
        case kTooLong:
            Trickle(fd, 50000000);      // far longer than a tile may be
            ++tooLongClosed;
            break;
        case kGate:
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/x-gate\r\nConnection: close\r\nContent-Length: 4\r\n\r\n" +
                         kGateMagic.toStdString());
            shutdown(fd, SHUT_WR);
            break;
        default:
            Send(fd, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            shutdown(fd, SHUT_WR);
        }
        // Waits for the client to close, so a cut answer shows as the client's doing.
        while (!stopping_ && recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    QByteArray picture_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<int> clients_;
    std::vector<std::thread> connections_;
    std::atomic<int> accepted_{0};
    std::atomic<int> requests_[kGate + 1] = {};
};

}  // namespace

class TileDownloadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(cache_.isValid());
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        qputenv("no_proxy", "*");
        qunsetenv("http_proxy");
        server_ = std::make_unique<TileServer>();
        QVERIFY(server_->Port() > 0);
        TileStore::Instance().SetServer("http://127.0.0.1:" + std::to_string(server_->Port()) +
                                        "/{z}/{x}/{y}.png");
    }
    void cleanupTestCase()
    {
        TileStore::Release();
        server_.reset();
    }

    // A chunked answer that never ends is cut past the tile limit, and the
    // server gets to push little more than that before the client stops. No
    // time limit ends it here: the download ends only by its size.
    void answerWithoutALengthIsCutAsItArrives()
    {
        TileStore& store = TileStore::Instance();
        store.SetIdleTimeLimit(kLongMs);
        store.SetTileTimeLimit(kLongMs);
        QVERIFY(store.Tile(kZoom, kEndless, 0).isNull());
        QTRY_VERIFY2_WITH_TIMEOUT(server_->endlessClosed == 1, qPrintable(server_->Seen()), 30000);
        qInfo("the server sent %lld bytes", server_->endlessBytesSent.load());
        // The client's memory is bounded by what it takes in; the socket
        // buffers on the way make up the rest of what the server sent.
        QVERIFY2(server_->endlessBytesSent < 24LL << 20,
                 qPrintable(QStringLiteral("%1 bytes sent").arg(server_->endlessBytesSent.load())));
        QVERIFY(store.Tile(kZoom, kEndless, 0).isNull());
    }

    // Four servers trickling a byte at a time hold every download slot only
    // until the tile's time limit; a fifth tile is then fetched.
    void trickleLosesItsSlotAtTheTimeLimit()
    {
        TileStore& store = TileStore::Instance();
        store.SetIdleTimeLimit(kLongMs);
        store.SetTileTimeLimit(1500);
        QSignalSpy arrived(&store, &TileStore::TileArrived);
        for (int y = 0; y < 4; ++y)
            QVERIFY(store.Tile(kZoom, kTrickle, y).isNull());
        // The fifth waits for a slot, and has all the time a loaded machine
        // may take to fetch it once it has one.
        store.SetTileTimeLimit(kLongMs);
        QVERIFY(store.Tile(kZoom, kPicture, 0).isNull());
        QTRY_VERIFY2_WITH_TIMEOUT(!store.Tile(kZoom, kPicture, 0).isNull(), qPrintable(server_->Seen()), 20000);
        QCOMPARE(store.Tile(kZoom, kPicture, 0).pixelColor(5, 5), QColor(10, 200, 90));
        QVERIFY(arrived.count() >= 1);
        QTRY_VERIFY2_WITH_TIMEOUT(server_->trickleClosed == 4, qPrintable(server_->Seen()), 20000);
    }

    // An answer whose length is beyond the tile limit ends at once, though its
    // bytes keep coming and no time limit is near.
    void lengthBeyondTheLimitEndsAtOnce()
    {
        TileStore& store = TileStore::Instance();
        store.SetIdleTimeLimit(kLongMs);
        store.SetTileTimeLimit(kLongMs);
        QVERIFY(store.Tile(kZoom, kTooLong, 0).isNull());
        QTRY_VERIFY2_WITH_TIMEOUT(server_->tooLongClosed == 1, qPrintable(server_->Seen()), 20000);
        QVERIFY(store.Tile(kZoom, kTooLong, 0).isNull());
    }

    // The answer's picture is decoded on another thread than the interface's,
    // and the tile then shows.
    void aTileIsDecodedAwayFromTheInterface()
    {
        TileStore& store = TileStore::Instance();
        QVERIFY(store.Tile(kZoom, kGate, 0).isNull());
        QTRY_VERIFY2_WITH_TIMEOUT(!store.Tile(kZoom, kGate, 0).isNull(), qPrintable(server_->Seen()), 20000);
        QCOMPARE(store.Tile(kZoom, kGate, 0).pixelColor(5, 5), kGateColour);
        QVERIFY(gGateDecodedOn != nullptr);
        QVERIFY(gGateDecodedOn != QThread::currentThread());
    }

private:
    QTemporaryDir cache_;
    std::unique_ptr<TileServer> server_;
};

QTEST_MAIN(TileDownloadTest)
#include "TileDownloadTest.moc"
