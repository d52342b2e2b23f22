#include "OsdText.h"
#include <cairo.h>
#include <cstring>
#include <glib.h>
#include <pango/pangocairo.h>

namespace {

// The panes' text size; the CJK font of the program's default language is
// found through fontconfig when "Sans" lacks a glyph.
PangoLayout* CreateLayout(cairo_t* cr)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    return layout;
}

int LayoutHeight(PangoLayout* layout)
{
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    return height;
}

// Whether the laid-out line at (x, y) reaches into the picture or near it
// (a line height around it, for glyphs that stand out of their line).
bool MayTouchPicture(PangoLayout* layout, double x, double y, int width, int height)
{
    int lineWidth = 0, lineHeight = 0;
    pango_layout_get_pixel_size(layout, &lineWidth, &lineHeight);
    const double margin = lineHeight;
    return x < width + margin && x + lineWidth > -margin && y < height + margin && y + lineHeight > -margin;
}

} // namespace

COsdTexts::COsdTexts()
{
    std::memset(slots_, 0, sizeof(slots_));
}

void COsdTexts::SetText(int slot, const char* text, int x, int y, int anchor, uint32_t colour)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    OsdTextSlot& target = slots_[slot];
    std::memset(target.text, 0, sizeof(target.text));
    if (text)
        std::strncpy(target.text, text, kMaxTextBytes);
    target.anchor = anchor;
    target.x = x;
    target.y = y;
    target.colour = colour;
}

bool COsdTexts::IsEmpty() const
{
    for (const OsdTextSlot& slot : slots_)
        if (slot.text[0])
            return false;
    return true;
}

int COsdTexts::LineHeight(cairo_t* cr)
{
    PangoLayout* layout = CreateLayout(cr);
    pango_layout_set_text(layout, "Ag", -1);
    const int height = LayoutHeight(layout);
    g_object_unref(layout);
    return height;
}

void COsdTexts::Draw(cairo_t* cr, int width, int height) const
{
    if (IsEmpty())
        return;
    cairo_save(cr);
    PangoLayout* layout = CreateLayout(cr);
    for (const OsdTextSlot& slot : slots_) {
        if (!slot.text[0])
            continue;
        // Texts from recordings may be cut inside a character or carry bytes
        // of another code page: draw them as valid UTF-8 all the same.
        gchar* valid = g_utf8_make_valid(slot.text, -1);
        cairo_set_source_rgb(cr, (slot.colour & 0xFF) / 255.0, ((slot.colour >> 8) & 0xFF) / 255.0,
                             ((slot.colour >> 16) & 0xFF) / 255.0);
        // One line's height, measured on the whole text as a single line.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, valid, -1);
        const int lineHeight = LayoutHeight(layout);
        pango_layout_set_single_paragraph_mode(layout, FALSE);

        // Any point the caller gives: worked out in doubles, and a line that
        // cannot touch the picture is not handed to cairo at all.
        double y = slot.anchor == 1 ? double(height) - slot.y : double(slot.y);
        const char* piece = valid;
        while (true) {
            const char* end = std::strchr(piece, '\n');
            const int length = end ? int(end - piece) : int(std::strlen(piece));
            pango_layout_set_text(layout, piece, length);
            if (MayTouchPicture(layout, slot.x, y, width, height)) {
                cairo_move_to(cr, slot.x, y);
                pango_cairo_show_layout(cr, layout);
            }
            if (!end)
                break;
            piece = end + 1;
            y += lineHeight;
        }
        g_free(valid);
    }
    g_object_unref(layout);
    cairo_restore(cr);
}
