#include "Damage.h"
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

namespace {

const uint32_t kExtremes[] = {0u, 0xFFFFFFFFu, 0x80000000u};    // 0, the maximum, negative

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", v);
    return text;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

class Maker {
public:
    Maker(const std::vector<uint8_t>& original, uint32_t seed) : original_(original), random_(seed) {}

    // A number below limit (limit > 0); mt19937's sequence is the same everywhere.
    size_t Below(size_t limit) { return size_t(random_()) % limit; }

    void Cut(size_t at, bool engine = false)
    {
        if (at >= original_.size() || !cuts_.insert(at).second)
            return;
        Add("cut@" + std::to_string(at), "cut", {original_.begin(), original_.begin() + long(at)}, engine);
    }

    void Flip(const std::string& name, size_t from, size_t to, int count, bool engine)
    {
        if (to <= from)
            return;
        std::vector<uint8_t> b = original_;
        for (int i = 0; i < count; ++i)
            b[from + Below(to - from)] ^= uint8_t(1 + Below(255));
        Add(name, "flip", std::move(b), engine);
    }

    void Word(const std::string& name, const std::string& kind, size_t at, uint32_t value, bool engine,
              bool single = false)
    {
        if (at + 4 > original_.size())
            return;
        std::vector<uint8_t> b = original_;
        Put32(b, at, value);
        if (b == original_)
            return;
        Add(name + "=" + Hex(value), kind, std::move(b), engine);
        out.back().single = single;
    }

    void Add(std::string name, std::string kind, std::vector<uint8_t> bytes, bool engine)
    {
        out.push_back({std::move(name), std::move(kind), std::move(bytes), engine});
    }

    std::vector<Damage> out;

private:
    const std::vector<uint8_t>& original_;
    std::mt19937 random_;
    std::set<size_t> cuts_;
};

}  // namespace

std::vector<size_t> StartCodes(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> out;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1)
            out.push_back(i);
    return out;
}

std::vector<Damage> MakeDamagedCopies(const std::vector<uint8_t>& original, uint32_t seed)
{
    Maker m(original, seed);
    const size_t n = original.size();
    const std::vector<size_t> codes = StartCodes(original);
    // The header: everything in front of the first picture (or the first 512 bytes).
    const size_t header = std::min(n, codes.empty() ? size_t(512) : codes.front());

    // Cuts: empty, inside the header, inside frames and their headers, one byte short.
    // A few of each kind (engine = true) go through the engine's steps as well.
    m.Cut(0, true);
    for (size_t at : {1, 2, 4, 8, 12, 16, 24, 32, 40, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024})
        m.Cut(at, at == 16);
    if (!codes.empty()) {
        const size_t picks[] = {0, 1, codes.size() / 2, codes.size() - 1};
        for (size_t k = 0; k < 4; ++k) {
            const size_t p = codes[picks[k]];
            for (size_t back : {16, 8, 4})
                if (p >= back)
                    m.Cut(p - back);
            for (size_t ahead : {0, 3, 5, 40, 700})
                m.Cut(p + ahead, (k == 0 || k == 2) && ahead == 40);
        }
    }
    for (size_t i = 0; i < 12; ++i)
        m.Cut(n * i / 12 + m.Below(n / 12 + 1));
    if (n > 0)
        m.Cut(n - 1, true);

    // Flipped bytes: in the header, and anywhere.
    m.Flip("flip-head", std::min<size_t>(4, header), header, 8, true);
    for (int i = 1; i <= 4; ++i)
        m.Flip("flip-body" + std::to_string(i), 0, n, 24, i == 1);
    if (n > 8192) {
        const size_t at = n / 4 + m.Below(n / 2);
        std::vector<uint8_t> b = original;
        std::fill(b.begin() + long(at), b.begin() + long(std::min(n, at + 4096)), 0);
        m.Add("zero@" + std::to_string(at), "zero", std::move(b), false);
    }

    // Header words: every one of the first 128 bytes behind the first word
    // (a signature), and some further ones, at 0, maximum and negative.
    std::vector<size_t> words;
    for (size_t at = 4; at < std::min<size_t>(header, 128); at += 4)
        words.push_back(at);
    for (int i = 0; i < 8 && header > 136; ++i)
        words.push_back(128 + m.Below((header - 132) / 4) * 4);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    size_t engineWord = words.empty() ? 0 : words[m.Below(words.size())];
    for (size_t at : words)
        for (uint32_t v : kExtremes)
            m.Word("word@" + std::to_string(at), "word", at, v, at == engineWord && v == 0xFFFFFFFFu);

    // Frame headers: the words in front of the second, a middle and the last
    // picture start code. The first two are one damaged record amid others.
    if (codes.size() > 2) {
        const size_t picks[] = {1, codes.size() / 2, codes.size() - 1};
        for (size_t k = 0; k < 3; ++k)
            for (size_t back = 4; back <= 32 && back <= codes[picks[k]]; back += 4)
                for (uint32_t v : kExtremes)
                    m.Word("frame" + std::to_string(picks[k]) + "-" + std::to_string(back), "frame",
                           codes[picks[k]] - back, v, k == 0 && back <= 12 && v == (back == 8 ? 0x80000000u : 0xFFFFFFFFu),
                           k < 2);
    }
    return std::move(m.out);
}
