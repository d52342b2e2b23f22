// The four lines of text the video area lays over every pane: I/O alarms,
// ignition and flags, driver, plate number. Each is one of the engine's text
// slots, set on every channel; a line whose switch is off is set empty at its
// place, which clears it.
#include <QStringList>
#include <algorithm>
#include "DlgVideo.h"
#include "Language.h"
#include "Setting.h"
#include "TextEncoding.h"
#include "VehicleTexts.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;   // COLORREF: 0x00BBGGRR

}  // namespace

void CDlgVideo::SetOSDLine(int slot, const QString& text, int x, int y, int anchor, uint32_t colour)
{
    // The player refuses the line while no group is open; nothing is kept then.
    if (player_.ShowOSDText(-1, slot, &text, x, y, anchor, colour))
        osdTexts_[slot] = text;
}

QString CDlgVideo::GetOSDText(int slot) const
{
    return slot >= 0 && slot < OSD_SLOT_COUNT ? osdTexts_[slot] : QString();
}

void CDlgVideo::ShowDriverOSD()
{
    if (!player_.IsOpen())
        return;
    const CSetting* setting = CSetting::GetInstance();
    const QString text = setting->IsDriver() ? BuildDriverText(terminalInfo_) : QString();
    SetOSDLine(OSD_DRIVER, text, setting->GetDriverOsdLeft(), setting->GetDriverOsdTop(),
               setting->GetDriverOsdPos(), kWhite);
}

void CDlgVideo::ShowLicenseNumOSD()
{
    if (!player_.IsOpen())
        return;
    const CSetting* setting = CSetting::GetInstance();
    const QString text = setting->IsLicenseNum() ? VehicleTexts::FromTerminal(terminalInfo_).plate : QString();
    SetOSDLine(OSD_LICENSE, text, setting->GetLicenseNumOsdLeft(), setting->GetLicenseNumOsdTop(),
               setting->GetLicenseNumOsdPos(), kWhite);
}

QString CDlgVideo::BuildDriverText(const TerminalInfo& terminal)
{
    return VehicleTexts::FromTerminal(terminal).CompanyAndDriver();
}

QString CDlgVideo::BuildAccText(const StatusRecord& status)
{
    QString text = Text(status.bytes[0] != 0 ? 10027 : 10028);
    const struct {
        bool holds;
        int textId;
    } flags[] = {
        {status.bytes[1] != 0, 10034},
        {(status.bytes[2] & 0x01) != 0, 10029},
        {(status.bytes[2] & 0x02) != 0, 10030},
        {(status.bytes[2] & 0x04) != 0, 10031},
        {(status.bytes[2] & 0x08) != 0, 10032},
    };
    for (const auto& flag : flags)
        if (flag.holds)
            text += Text(10033) + Text(flag.textId);
    return text;
}

// One entry per set input bit, in bit order: the input's name from the
// group's I/O names, or "I/O_n" (as the input view titles an unnamed row)
// when the group names none; entries are separated by a space.
QString CDlgVideo::BuildIoAlarmText(const StatusRecord& status, const IoNames& names)
{
    const int named = std::clamp(names.count, 0, MAX_IO_NAMES);
    QStringList entries;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(status.bytes[7] & (1u << bit)))
            continue;
        QString name = bit < named ? AnsiToWide(names.names[bit], sizeof(names.names[bit])).trimmed() : QString();
        if (name.isEmpty())
            name = QString::asprintf("I/O_%d", bit + 1);
        entries.push_back(name);
    }
    return entries.join(QLatin1Char(' '));
}

void CDlgVideo::ShowAccOSD(const StatusRecord& status)
{
    const CSetting* setting = CSetting::GetInstance();
    const QString text = setting->IsAcc() ? BuildAccText(status) : QString();
    SetOSDLine(OSD_ACC, text, setting->GetAccOsdLeft(), setting->GetAccOsdTop(), setting->GetAccOsdPos(), kWhite);
}

void CDlgVideo::ShowIoAlarmOSD(const StatusRecord& status)
{
    const CSetting* setting = CSetting::GetInstance();
    const QString text = setting->IsIoAlarm() ? BuildIoAlarmText(status, ioNames_) : QString();
    SetOSDLine(OSD_IO_ALARM, text, setting->GetOsdLeft(), setting->GetOsdTop(), setting->GetOsdPos(), kRed);
}
