// One row of on/off levels over time (a square wave) with a dotted middle
// line and a title left of the row; the I/O view draws one per input. Used
// on the interface thread only, so it holds no lock.
#pragma once
#include <QPoint>
#include <QString>
#include <vector>
#include "ViewRect.h"

class QPainter;

#pragma pack(push, 4)
struct PulseSample {
    int32_t level;    // low byte non-zero = high
    uint32_t time;    // seconds of the day
    int32_t value;    // carried, not drawn
};
#pragma pack(pop)
static_assert(sizeof(PulseSample) == 12);

struct PulseGeometry {
    int mid = 0;                      // the dotted middle line
    ViewRect titleRect;               // empty without a title
    std::vector<QPoint> line;         // the square wave, point to point
    bool hasMarker = false;
    ViewRect marker;
};

class CDrawPulse {
public:
    CDrawPulse() = default;
    virtual ~CDrawPulse() = default;

    void SetRange(uint32_t min, uint32_t max);
    uint32_t GetMin() const { return min_; }
    uint32_t GetMax() const { return max_; }
    void AddSample(const PulseSample& sample) { samples_.push_back(sample); }
    void RemoveAll() { samples_.clear(); }
    void RemoveAfter(uint32_t t);
    const std::vector<PulseSample>& GetSamples() const { return samples_; }
    void SetTitle(const QString* title);
    // The recorder's 8-bit text, at most maxBytes bytes of it.
    void SetTitleA(const char* title, size_t maxBytes = 260);
    QString GetTitle() const { return title_; }

    // Nothing (an empty geometry) when max <= min or the row is empty.
    PulseGeometry Layout(const ViewRect& row, int from, int to) const;
    void Draw(QPainter* dc, const ViewRect& row, int from, int to) const;

private:
    std::vector<PulseSample> samples_;
    uint32_t min_ = 0;
    uint32_t max_ = 100;
    QString title_;
};
