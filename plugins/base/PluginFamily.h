// What each recorder family provides to the shared export layer: its name,
// its manager and whether its frames carry the watermark. A family folder
// defines ThisPluginFamily() once; the export layer does the rest.
#pragma once
#include <cstdint>

class CFormatManager;

struct PluginFamily {
    const char* moduleName;                 // "fendra_cobalt": the logger's name when the file name is unknown
    CFormatManager* (*createManager)();
    bool hasWaterMark;                      // false: every frame passes the watermark test
};

const PluginFamily& ThisPluginFamily();

// The plug-in's one manager, created on first use; null only when creation fails.
CFormatManager* GetFormatManager();
void ReleaseFormatManager();
// 1 when the frame carries the watermark tag, 0 when not (also for frames too
// short to carry one).
int MatchWaterMark(const uint8_t* data, int length);
