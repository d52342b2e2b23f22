#include "PreviewCapture.h"
#include <QFile>
#include "AVPlayer.h"
#include "FileSizeSignal.h"
#include "WindowHandle.h"
#include "UITool.h"

namespace {

// The window the engine draws the first picture into: on no screen, it takes
// no messages and drops what it is shown; the capture takes the decoded
// picture at its own size.
constexpr int32_t kDrawWidth = 352;
constexpr int32_t kDrawHeight = 288;

int RefuseMessage(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

void OffscreenSize(void*, int32_t* width, int32_t* height)
{
    *width = kDrawWidth;
    *height = kDrawHeight;
}

void DropPicture(void*, const uint8_t*, int32_t, int32_t, int32_t) {}

} // namespace

bool CapturePreviewPicture(const FileRecord& record, const PluginName& plugin, QString& picture)
{
    picture.clear();
    if (record.count < 1)
        return false;
    WindowHandle offscreen{nullptr, &RefuseMessage, &OffscreenSize, &DropPicture};
    WindowHandle* windows[1] = {&offscreen};
    CAVPlayer player;
    player.SetPluginName(plugin);
    if (player.OpenFile(record.paths, record.channels, windows, 1, 0) != 0)
        return false;
    player.PlayFirstFrame();
    picture = MakeTempFilePath(QStringLiteral("preview"), QStringLiteral(".bmp"));
    // A picture past the file-size limit fails to be written, as on a full
    // disk, instead of ending the program (the preview threads write many).
    const CFileSizeSignalBlock fileSizeSignal;
    if (!picture.isEmpty() && !player.CaptureBMP(0, picture))
        QFile::remove(picture);   // the path still counts; the cell keeps its background
    player.CloseFile();
    return true;
}
