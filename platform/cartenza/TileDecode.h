// Decoding one map tile, with the work bounded by the tile: a PNG whose
// compressed streams unpack to far more than a tile's rows (a megabyte of
// zlib zeros makes a gigabyte) is refused before it is decoded. Plain code on
// any thread.
#pragma once
#include <QByteArray>
#include <QImage>

namespace cartenza {

// A tile's file or answer holds no more than this.
constexpr qint64 kMaxTileBytes = 1 << 20;

// The picture when data is one of kTileSize x kTileSize pixels, else a null
// image. A format ("png") is the only one tried; without one it is told from
// the data.
QImage DecodeTile(const QByteArray& data, const QByteArray& format = {});

}  // namespace cartenza
