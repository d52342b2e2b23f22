// Dialog templates are built in code; their sizes stay in dialog units and
// become pixels here (two pixels a unit at the interface font's size).
#pragma once
#include <QSize>

inline int DluX(int units) { return units * 2; }
inline int DluY(int units) { return units * 2; }
inline QSize DluSize(int width, int height) { return QSize(DluX(width), DluY(height)); }
