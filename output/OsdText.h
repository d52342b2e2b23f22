// The six on-screen text slots of a drawing object and how their texts are
// drawn on a picture. Not locked: the drawing object's lock guards them.
#pragma once
#include <cstddef>
#include <cstdint>

typedef struct _cairo cairo_t;

struct OsdTextSlot {
    char text[512];         // zero-terminated; may hold line feeds
    int32_t anchor;         // 1: y counts up from the bottom edge
    int32_t x;
    int32_t y;
    uint32_t colour;        // 0x00BBGGRR
};

class COsdTexts {
public:
    static constexpr int kSlotCount = 6;
    static constexpr size_t kMaxTextBytes = sizeof(OsdTextSlot::text) - 1;

    COsdTexts();

    // Slots outside 0..5 are ignored; a null or empty text empties the slot.
    void SetText(int slot, const char* text, int x, int y, int anchor, uint32_t colour);
    const OsdTextSlot& GetSlot(int slot) const { return slots_[slot]; }
    bool IsEmpty() const;

    // Draws the slots in picture pixels (cr's matrix maps them onto the
    // target) on a picture of width x height; lines that lie wholly outside
    // it, wherever the slot's point is, are skipped. Leaves cr's state as it was.
    void Draw(cairo_t* cr, int width, int height) const;

    // The height of one line of text in picture pixels.
    static int LineHeight(cairo_t* cr);

private:
    OsdTextSlot slots_[kSlotCount];
};
