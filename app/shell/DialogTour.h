// Every dialog and popup of the program, one stop at a time, made as the
// program makes it and filled with sample content, so that a test or the
// gallery can show each in turn and look at it.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

struct DialogTourStop {
    QString name;
    // Makes the window, not yet shown; the caller shows and destroys it.
    std::function<std::unique_ptr<QWidget>()> make;
};

// The stops in the order a person meets them. The settings store, the
// language store and the theme must be loaded.
std::vector<DialogTourStop> DialogTourStops();
// The panes of the main window that carry texts of their own (the preview
// page's pager, the control bar, the curve panel), each alone at the size it
// has in the main window, filled with sample content.
std::vector<DialogTourStop> PanelTourStops();
