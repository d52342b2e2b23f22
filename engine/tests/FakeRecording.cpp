/*
 * Turns a FakeRecording into bytes and back, and copies files whole. Writer and reader go through
 * Put and Get and must name the same fields in the same widths and order, since nothing in the
 * file describes them. Failure is reported as false.
 */
#include "FakeRecording.h"
#include <cstdio>
#include <cstring>

namespace {

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Needs all the bytes to be there: otherwise it clears ok, returns 0 and leaves pos alone. It
// never sets ok back to true, so a caller can make several reads and test once.
uint64_t Get(const std::vector<uint8_t>& in, size_t& pos, int bytes, bool& ok)
{
    if (pos + bytes > in.size()) {
        ok = false;
        return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(in[pos + i]) << (8 * i);
    pos += bytes;
    return v;
}

}  // namespace

bool WriteFakeRecording(const std::string& path, const FakeRecording& r)
{
    std::vector<uint8_t> out = {'T', 'V', 'F', 'K'};
    Put(out, uint32_t(r.durationMs), 4);
    Put(out, uint32_t(r.audioCodec), 4);
    Put(out, uint32_t(r.codecParam), 4);
    Put(out, r.terminalFlags, 1);
    for (const FakeFrame& f : r.frames) {
        Put(out, f.type, 4);
        Put(out, uint64_t(f.time), 8);
        Put(out, f.bytes.size(), 4);
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes first so that the file is closed even after a short write; it also flushes
    // buffered bytes, so its failure counts too.
    return fclose(file) == 0 && ok;
}

bool ReadFakeRecording(const std::string& path, FakeRecording& r)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> in;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        in.insert(in.end(), buffer, buffer + n);
    fclose(file);
    // 17 bytes is a recording without frames: the magic, three 4-byte numbers and the flags byte.
    // The header reads below therefore cannot run out.
    if (in.size() < 17 || memcmp(in.data(), "TVFK", 4) != 0)
        return false;
    size_t pos = 4;
    bool ok = true;
    r.durationMs = int32_t(Get(in, pos, 4, ok));
    r.audioCodec = int32_t(Get(in, pos, 4, ok));
    r.codecParam = int32_t(Get(in, pos, 4, ok));
    r.terminalFlags = uint8_t(Get(in, pos, 1, ok));
    r.frames.clear();
    while (ok && pos < in.size()) {
        FakeFrame f;
        f.type = uint32_t(Get(in, pos, 4, ok));
        f.time = int64_t(Get(in, pos, 8, ok));
        const uint64_t length = Get(in, pos, 4, ok);
        // A record cut short fails the whole read, though r keeps the header and the frames before
        // it.
        if (!ok || pos + length > in.size())
            return false;
        f.bytes.assign(in.begin() + pos, in.begin() + pos + length);
        pos += length;
        r.frames.push_back(std::move(f));
    }
    return ok;
}

bool CopyFileTo(const std::string& from, const std::string& to)
{
    FILE* in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE* out = fopen(to.c_str(), "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = fread(buffer, 1, sizeof(buffer), in)) > 0)
        ok = fwrite(buffer, 1, n, out) == n;
    fclose(in);
    return fclose(out) == 0 && ok;
}
