// What an H.264 picture (Annex B, as the recorders store one frame) says of
// itself: whether a decoder may start on it. A frame's header in a recording
// may call a key frame predicted, or the other way round; the picture's first
// slice tells. The readers and the outside readers' stand-ins weigh their
// frames alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// What the first slice of a picture says: an IDR slice, any slice behind a
// recovery point message (a stream refreshed without IDR pictures), an I
// slice, a P or B slice; unknown when no slice was found (not H.264, or no
// slice in the bytes looked at); cut short when the bytes given end before it
// could tell and more of the picture would.
enum class H264PictureKind { kUnknown, kIdr, kRecoveryPoint, kIntra, kPredicted, kCutShort };

// The first slice of the picture in data; whole says that no more of it will
// come (the answer is then never kCutShort).
H264PictureKind ClassifyH264Picture(const uint8_t* data, size_t size, bool whole);

// Whether the picture's first slice is a B slice: a decoder shows it in front
// of a picture decoded before it. False when the bytes tell nothing.
bool IsH264BPicture(const uint8_t* data, size_t size);

// The picture of a frame of size bytes, read a little at a time through read
// (offset in the frame, buffer, count: the bytes it gave), up to its first
// 64 KiB: a decoder's first slice lies far in front of that.
using H264FrameRead = std::function<size_t(size_t offset, uint8_t* out, size_t count)>;
H264PictureKind ClassifyH264Frame(size_t size, const H264FrameRead& read);

// Whether a decoder may start on the picture: an IDR picture, or one behind a
// recovery point, is a key frame whatever its header says; a frame its header
// calls a key frame stays one unless its picture is a predicted one; a
// picture that tells nothing takes its header's word.
inline bool IsKeyPicture(H264PictureKind kind, bool headerSaysKey)
{
    return kind == H264PictureKind::kIdr || kind == H264PictureKind::kRecoveryPoint ||
           (headerSaysKey && kind != H264PictureKind::kPredicted);
}
