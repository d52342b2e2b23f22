// The PNG's zlib streams are unpacked into a scratch buffer and counted before
// Qt decodes the file: the decoder unpacks every one of them to its end (the
// image data past the last row, every compressed text), so the count is
// where the work of a hostile file is stopped.
#include "TileDecode.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "MapMath.h"

namespace cartenza {
namespace {

// The rows of the largest tile (256 x 256 at 64 bits a pixel, interlaced, with
// a filter byte a row) come to a little over 512 KiB; texts and a colour
// profile share the rest.
constexpr qint64 kMaxUnpackedBytes = 1 << 20;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

uint32_t ReadBE32(const uchar* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// One zlib stream, fed as its pieces come; what it unpacks to is added to a
// count shared by all streams of the file.
class UnpackCount {
public:
    explicit UnpackCount(qint64& total) : total_(total) { open_ = inflateInit(&stream_) == Z_OK; }
    ~UnpackCount()
    {
        if (open_)
            inflateEnd(&stream_);
    }
    UnpackCount(const UnpackCount&) = delete;
    UnpackCount& operator=(const UnpackCount&) = delete;

    // Unpacks the piece until the stream ends or is damaged (the decoder reads
    // no further then either), or until the count passes limit.
    void Feed(const uchar* data, size_t size, qint64 limit)
    {
        if (!open_ || ended_ || size == 0)
            return;
        uchar scratch[16384];
        stream_.next_in = const_cast<uchar*>(data);
        stream_.avail_in = uInt(size);
        for (;;) {
            stream_.next_out = scratch;
            stream_.avail_out = sizeof scratch;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            total_ += qint64(sizeof scratch - stream_.avail_out);
            if (result != Z_OK) {
                ended_ = true;
                return;
            }
            if (total_ > limit || (stream_.avail_in == 0 && stream_.avail_out > 0))
                return;
        }
    }

private:
    qint64& total_;
    z_stream stream_{};
    bool open_ = false;
    bool ended_ = false;
};

// Where the compressed text of a zTXt, iCCP or iTXt chunk starts within its
// data, or 0 when the chunk holds none.
size_t CompressedTextStart(const char* type, const uchar* data, size_t size)
{
    const auto* keywordEnd = static_cast<const uchar*>(memchr(data, 0, size));
    if (!keywordEnd)
        return 0;
    size_t at = size_t(keywordEnd - data) + 1;
    if (memcmp(type, "iTXt", 4) != 0)
        return at + 1;      // past the method byte
    // iTXt: compression flag, method, language tag and translated keyword.
    if (size - at < 2 || data[at] != 1)
        return 0;
    at += 2;
    for (int field = 0; field < 2; ++field) {
        const auto* end = static_cast<const uchar*>(memchr(data + at, 0, size - at));
        if (!end)
            return 0;
        at = size_t(end - data) + 1;
    }
    return at;
}

// False when the zlib streams of the PNG unpack to more than limit bytes
// together. Chunks are taken as far as the data bears them out.
bool PngUnpacksWithin(const QByteArray& file, qint64 limit)
{
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    const size_t size = size_t(file.size());
    qint64 total = 0;
    UnpackCount image(total);
    for (size_t at = 8; size - at >= 8 && total <= limit;) {
        const size_t length = ReadBE32(bytes + at);
        const char* type = reinterpret_cast<const char*>(bytes + at + 4);
        const uchar* data = bytes + at + 8;
        const size_t present = std::min(length, size - at - 8);
        if (memcmp(type, "IDAT", 4) == 0) {
            image.Feed(data, present, limit);
        } else if (memcmp(type, "zTXt", 4) == 0 || memcmp(type, "iCCP", 4) == 0 || memcmp(type, "iTXt", 4) == 0) {
            const size_t start = CompressedTextStart(type, data, present);
            if (start > 0 && start < present) {
                UnpackCount text(total);
                text.Feed(data + start, present - start, limit);
            }
        } else if (memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (present < length)
            break;
        at += 12 + length;
        if (at > size)
            break;
    }
    return total <= limit;
}

}  // namespace

QImage DecodeTile(const QByteArray& data, const QByteArray& format)
{
    if (data.isEmpty() || data.size() > kMaxTileBytes)
        return {};
    if (data.startsWith(kPngSignature) && !PngUnpacksWithin(data, kMaxUnpackedBytes))
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The size is checked before decoding: nothing larger than a tile is made.
    if (reader.size() != QSize(kTileSize, kTileSize))
        return {};
    const QImage image = reader.read();
    return image.size() == QSize(kTileSize, kTileSize) ? image : QImage();
}

}  // namespace cartenza
