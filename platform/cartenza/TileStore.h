// The map tiles of the process: read from the cache folder
// ($XDG_CACHE_HOME/tramvue/tiles/z/x/y.png), kept in memory, and fetched from
// the tile server of the settings when one is named (none by default). A
// download holds at most a little over 1 MiB at any time and ends within its
// time limit, so no server can fill the memory or hold the download slots.
// Downloaded tiles are decoded on a thread of the store's own, so that no
// answer holds the interface however long its picture takes.
#pragma once
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <deque>

class QNetworkAccessManager;
class QNetworkReply;

namespace cartenza {

class TileStore : public QObject {
    Q_OBJECT
public:
    // The one store of the process, made on first use on the interface thread.
    static TileStore& Instance();
    static void Release();

    // The tile, or a null image when none is cached; a missing tile is then
    // asked of the tile server when one is set.
    QImage Tile(int zoom, int x, int y);
    // http(s) address with {z}, {x} and {y}; empty turns downloading off.
    void SetServer(const std::string& pattern);
    // The longest a tile's download may take as a whole, from the request to
    // its last byte, however steadily the server sends (30 s by default).
    void SetTileTimeLimit(int milliseconds) { tileTimeLimitMs_ = milliseconds; }
    // The longest a download may wait for its next byte (15 s by default).
    void SetIdleTimeLimit(int milliseconds) { idleTimeLimitMs_ = milliseconds; }
    const QString& CacheFolder() const { return cacheFolder_; }
    int DownloadsStarted() const { return downloadsStarted_; }

signals:
    void TileArrived();

private:
    TileStore();
    ~TileStore() override;
    QString TilePath(int zoom, int x, int y) const;
    void QueueDownload(int zoom, int x, int y);
    void StartDownloads();
    void OnReplyFinished(QNetworkReply* reply, const QByteArray& body, int zoom, int x, int y);
    void OnTileDecoded(const QImage& image, int zoom, int x, int y);

    struct TileKey {
        int zoom, x, y;
    };
    QString cacheFolder_;
    QCache<QString, QImage> memory_;
    QSet<QString> knownMissing_;    // not on disk; forgotten when a tile arrives
    std::string server_;
    QNetworkAccessManager* network_ = nullptr;
    std::deque<TileKey> queue_;
    QSet<QString> requested_;        // queued, in flight or failed this session
    int inFlight_ = 0;               // downloading or decoding: a slot is free once the tile is decoded
    int downloadsStarted_ = 0;
    int tileTimeLimitMs_;
    int idleTimeLimitMs_;
    // One thread: it takes the received answers in turn, and the interface
    // thread takes back each decoded tile from its event loop.
    QThreadPool decoder_;
};

}  // namespace cartenza
