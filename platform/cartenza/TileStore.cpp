// Tile cache and the optional download. Downloaded tiles are checked to be
// pictures of the tile size and written as PNG, replacing the file atomically.
#include "TileStore.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "MapMath.h"
#include "PathUtil.h"
#include "TileDecode.h"

namespace cartenza {
namespace {
TileStore* gStore = nullptr;
constexpr int kMemoryTiles = 400;
constexpr int kMaxInFlight = 4;
// The reply buffers no more than this before its data is taken out.
constexpr qint64 kReadBufferBytes = 64 << 10;
constexpr int kIdleTimeLimitMs = 15000;       // without a byte arriving
constexpr int kTileTimeLimitMs = 30000;       // the whole download

QString Key(int zoom, int x, int y)
{
    return QStringLiteral("%1/%2/%3").arg(zoom).arg(x).arg(y);
}
}  // namespace

TileStore& TileStore::Instance()
{
    if (!gStore)
        gStore = new TileStore();
    return *gStore;
}

void TileStore::Release()
{
    delete gStore;
    gStore = nullptr;
}

TileStore::TileStore()
    : cacheFolder_(QString::fromStdString(GetCacheFolder() + "tiles/")), memory_(kMemoryTiles),
      tileTimeLimitMs_(kTileTimeLimitMs), idleTimeLimitMs_(kIdleTimeLimitMs)
{
    decoder_.setMaxThreadCount(1);
}

TileStore::~TileStore()
{
    // A tile being decoded still posts its result here: it must be done first.
    decoder_.clear();
    decoder_.waitForDone();
}

QString TileStore::TilePath(int zoom, int x, int y) const
{
    return cacheFolder_ + QStringLiteral("%1/%2/%3.png").arg(zoom).arg(x).arg(y);
}

QImage TileStore::Tile(int zoom, int x, int y)
{
    const QString key = Key(zoom, x, y);
    if (const QImage* cached = memory_.object(key))
        return *cached;
    if (!knownMissing_.contains(key)) {
        // The cache holds only the PNG files written here: a damaged or foreign
        // file stays grey, and is decoded with its work bounded by the tile.
        QFile file(TilePath(zoom, x, y));
        const QImage image = file.open(QIODevice::ReadOnly) && file.size() <= kMaxTileBytes
                                 ? DecodeTile(file.readAll(), "png")
                                 : QImage();
        if (!image.isNull()) {
            memory_.insert(key, new QImage(image));
            return image;
        }
        knownMissing_.insert(key);
    }
    if (!server_.empty())
        QueueDownload(zoom, x, y);
    return {};
}

void TileStore::SetServer(const std::string& pattern)
{
    // A pattern that does not make an address switches downloading off.
    server_ = BuildTileUrl(pattern, 0, 0, 0).empty() ? std::string() : pattern;
}

void TileStore::QueueDownload(int zoom, int x, int y)
{
    const QString key = Key(zoom, x, y);
    if (requested_.contains(key))
        return;
    requested_.insert(key);
    queue_.push_back({zoom, x, y});
    StartDownloads();
}

void TileStore::StartDownloads()
{
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    while (inFlight_ < kMaxInFlight && !queue_.empty()) {
        // The newest wish first: it is what the user looks at now.
        const TileKey tile = queue_.back();
        queue_.pop_back();
        const QUrl url(QString::fromStdString(BuildTileUrl(server_, tile.zoom, tile.x, tile.y)));
        if (!url.isValid())
            continue;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          QStringLiteral("Tramvue/" TRAMVUE_VERSION " (DVR recording player; map tiles)"));
        request.setTransferTimeout(idleTimeLimitMs_);
        // Tiles are compressed pictures already; an answer is taken as sent, so
        // its size is what arrives.
        request.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply* reply = network_->get(request);
        reply->setReadBufferSize(kReadBufferBytes);
        ++inFlight_;
        ++downloadsStarted_;
        // The body is taken out as it arrives, so the reply never holds more
        // than its read buffer; past the limit the download ends, whether or
        // not the server gave a length.
        auto body = std::make_shared<QByteArray>();
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
            bool known = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > kMaxTileBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
            body->append(reply->read(kMaxTileBytes + 1 - body->size()));
            if (body->size() > kMaxTileBytes)
                reply->abort();
        });
        auto* limit = new QTimer(reply);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
        limit->start(tileTimeLimitMs_);
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, tile, body] { OnReplyFinished(reply, *body, tile.zoom, tile.x, tile.y); });
    }
}

void TileStore::OnReplyFinished(QNetworkReply* reply, const QByteArray& body, int zoom, int x, int y)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray answer;
    if (reply->error() == QNetworkReply::NoError && status == 200 && body.size() <= kMaxTileBytes)
        answer = body + reply->read(kMaxTileBytes + 1 - body.size());     // what no readyRead took yet
    if (answer.isEmpty() || answer.size() > kMaxTileBytes) {
        OnTileDecoded({}, zoom, x, y);
        return;
    }
    // Decoded and written to the cache away from the interface; the slot stays
    // taken until then, so at most kMaxInFlight answers wait in memory.
    const QString folder = QStringLiteral("%1%2/%3").arg(cacheFolder_).arg(zoom).arg(x);
    const QString path = TilePath(zoom, x, y);
    decoder_.start([this, answer, folder, path, zoom, x, y] {
        const QImage image = DecodeTile(answer);
        if (!image.isNull()) {
            QDir().mkpath(folder);
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG"))
                file.commit();
        }
        const QImage shown = image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
        QMetaObject::invokeMethod(this, [this, shown, zoom, x, y] { OnTileDecoded(shown, zoom, x, y); },
                                  Qt::QueuedConnection);
    });
}

void TileStore::OnTileDecoded(const QImage& image, int zoom, int x, int y)
{
    --inFlight_;
    if (!image.isNull()) {
        const QString key = Key(zoom, x, y);
        memory_.insert(key, new QImage(image));
        knownMissing_.remove(key);
        requested_.remove(key);
        emit TileArrived();
    }
    // A failed tile stays in requested_: it is not asked for again this session.
    StartDownloads();
}

}  // namespace cartenza
