/*
 * Paints a combo box face from skin images, and keeps a recently-used list of texts in an INI
 * section for a drop-down. In memory the list is a fixed number of slots, newest first, with empty
 * strings in the free ones. AllocNewMRU checks the parameters and sizes the slots, so section and
 * value format must be set before LoadMRU or AddToMRU. ReadEntries fills the slots from a profile
 * and EntryChanges turns them back into profile writes. RefreshCtrl copies the slots into the
 * drop-down; LoadMRU and ClearMRU leave that call to their caller.
 */
#include "ComboBoxes.h"
#include <QDebug>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <utility>
#include "IniFile.h"
#include "PathUtil.h"
#include "UIStyle.h"

CSkinComboBox::CSkinComboBox(QWidget* parent) : QComboBox(parent)
{
    font_.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                       QStringLiteral("WenQuanYi Zen Hei")});
    font_.setPixelSize(12);
}

void CSkinComboBox::SetBitmaps(const QString& left, const QString& right, const QString& middle)
{
    // An empty name gives a null image, which paintEvent counts as zero width, so the face then
    // reaches that edge.
    left_ = left.isEmpty() ? QImage() : QImage(left);
    right_ = right.isEmpty() ? QImage() : QImage(right);
    middle_ = middle.isEmpty() ? QImage() : QImage(middle);
    update();
}

void CSkinComboBox::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const int w = width(), h = height();
    const int leftWidth = left_.isNull() ? 0 : left_.width();
    const int rightWidth = right_.isNull() ? 0 : right_.width();
    if (!left_.isNull())
        dc.drawImage(QRect(0, 0, leftWidth, h), left_);
    if (!right_.isNull())
        dc.drawImage(QRect(w - rightWidth, 0, rightWidth, h), right_);
    if (!middle_.isNull())
        dc.drawImage(QRect(leftWidth, 0, w - leftWidth - rightWidth, h), middle_);
    const COLORREF back = isEnabled() ? 0xFBFAFB : 0xC8D0D4;
    // The back colour covers the middle image except for its top and bottom 2 rows. In a box 200
    // wide with ends of 5 and 20 pixels it runs from x = 5 to 179.
    FillRectColor(&dc, RectLTRB(leftWidth, 2, w - rightWidth, h - 2), back);
    dc.setFont(font_);
    dc.setPen(palette().color(QPalette::Text));
    dc.drawText(RectLTRB(leftWidth + 2, 2, w - rightWidth, h - 2),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
}

CMRUComboBox::CMRUComboBox(QWidget* parent) : CSkinComboBox(parent)
{
}

std::string CMRUComboBox::GetProfilePath() const
{
    // The default is worked out on each call and not stored, so setting an empty path brings it
    // back.
    return profilePath_.empty() ? GetAppDataFolder() + GetExeName() + ".ini" : profilePath_;
}

CMRUComboBox::~CMRUComboBox()
{
    // SaveMRU fails without a list, so a box that never made one only logs here and leaves the
    // profile as it was.
    if (saveOnDestroy_ && !SaveMRU())
        qDebug("CMRUComboBox -- Warning - SaveMRU() in destructor failed. MRU was not saved.\n");
}

void CMRUComboBox::paintEvent(QPaintEvent* event)
{
    // Painted by the style like any combo box; the skin is for CSkinComboBox alone.
    QComboBox::paintEvent(event);
}

void CMRUComboBox::SetMRURegKey(const QString& section)
{
    section_ = section;
    // Only marks the change. The entries stay in memory, and SaveMRU writes them under the new
    // section unless they are read anew first.
    paramsChanged_ = true;
}

bool CMRUComboBox::SetMRUValueFormat(const QString& format)
{
    if (!format.contains(QStringLiteral("%d"))) {
        qDebug("CMRUComboBox -- SetMRUValueFormat() returning FALSE - argument didn't contain \"%%d\"\n");
        return false;
    }
    format_ = format;
    paramsChanged_ = true;
    return true;
}

int CMRUComboBox::SetMaxMRUSize(int count)
{
    if (count <= 0)
        return -1;
    const int previous = maxSize_;
    const bool had = hasList_;
    // The new maximum stays even when the list cannot be made, and the next successful AllocNewMRU
    // uses it. With valid parameters and no list yet, a call with 5 returns 0 and a following one
    // with 8 returns 5.
    maxSize_ = count;
    if (!AllocNewMRU()) {
        qDebug("CMRUComboBox -- SetMaxMRUSize() failed - couldn't allocate new CRecentFileList.\n");
        return -1;
    }
    return had ? previous : 0;
}

bool CMRUComboBox::VerifyMRUParams() const
{
    // The checks go on after a failure, so that one call logs each parameter that is wrong.
    bool ok = true;
    if (section_.isEmpty()) {
        qDebug("CMRUComboBox -- VerifyMRUParams() - registry key name not set.\n");
        ok = false;
    }
    if (format_.isEmpty()) {
        qDebug("CMRUComboBox -- VerifyMRUParams() - registry value format not set.\n");
        ok = false;
    } else if (!format_.contains(QStringLiteral("%d"))) {
        qDebug("CMRUComboBox -- VerifyMRUParams() - registry value format doesn't contain \"%%d\"\n");
        ok = false;
    }
    if (maxSize_ <= 0) {
        qDebug("CMRUComboBox -- VerifyMRUParams() - max MRU size is set to <= 0\n");
        ok = false;
    }
    return ok;
}

bool CMRUComboBox::AllocNewMRU()
{
    if (!VerifyMRUParams()) {
        qDebug("CMRUComboBox -- AllocNewMRU() returning FALSE - MRU list params invalid or not set.\n");
        return false;
    }
    std::vector<QString> kept;
    // Entries are newest first, so shrinking from 10 to 3 keeps the three latest, and growing adds
    // empty slots at the end.
    if (hasList_)
        kept.assign(entries_.begin(), entries_.begin() + std::min<size_t>(maxSize_, entries_.size()));
    // This leaves at least one slot, which PutOnTop needs for writing slot 0.
    entries_.assign(maxSize_, QString());
    std::copy(kept.begin(), kept.end(), entries_.begin());
    hasList_ = true;
    paramsChanged_ = false;
    return true;
}

bool CMRUComboBox::AddToMRU(const QString& text)
{
    if (!hasList_ && !AllocNewMRU()) {
        qDebug("CMRUComboBox -- AllocNewMRU() failed in AddToMRU().\n");
        return false;
    }
    // Set once the text is in the list; the fallback below runs when no save was asked for or the
    // update did not run its callback.
    bool added = false;
    // Unchanged parameters were checked when the list was made.
    if (saveAfterAdd_ && !paramsChanged_) {
        // The list as the profile holds it now, with the text on top, in one
        // write under the profile's lock: another copy of the program may
        // have added a name since this list was read.
        IniUpdate(GetProfilePath(), [&](const CIniFile& now) {
            // Reading replaces the slots in memory, so the text can only be put on top afterwards.
            ReadEntries(now);
            PutOnTop(text);
            added = true;
            return EntryChanges();
        });
    } else if (saveAfterAdd_) {
        // After a parameter change the profile is not read first: SaveMRU resizes the list in
        // memory and writes it under the new parameters.
        PutOnTop(text);
        added = true;
        SaveMRU();
    }
    if (!added)
        PutOnTop(text);     // a profile that cannot be written: this run still lists it
    if (refreshAfterAdd_)
        RefreshCtrl();
    // True means that the text is in the list, not that it reached the profile.
    return true;
}

bool CMRUComboBox::RemoveFromMRU(const QString& text)
{
    if (!hasList_ && !AllocNewMRU())
        return false;
    const bool written = IniUpdate(GetProfilePath(), [&](const CIniFile& now) {
        ReadEntries(now);
        // Runs backwards because RemoveMRUEntry moves later entries down a slot; going forwards
        // would skip the second of two equal neighbours.
        for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
            if (entries_[i] == text)
                RemoveMRUEntry(i);
        }
        return EntryChanges();
    });
    RefreshCtrl();
    return written;
}

void CMRUComboBox::PutOnTop(const QString& text)
{
    // Names are kept as typed. A name already listed (letter case aside) moves
    // to the top; otherwise the oldest falls off.
    const int size = static_cast<int>(entries_.size());
    // The last slot is the default, so the search need not look at it. With [A, B, C], adding "b"
    // finds place 1 and gives [b, A, C]; adding "D" keeps place 2 and gives [D, A, B].
    int place = size - 1;
    for (int i = 0; i < size - 1; ++i) {
        if (entries_[i].compare(text, Qt::CaseInsensitive) == 0) {
            place = i;
            break;
        }
    }
    for (int i = place; i > 0; --i)
        entries_[i] = entries_[i - 1];
    entries_[0] = text;
}

void CMRUComboBox::ReadEntries(const CIniFile& file)
{
    // Each slot is overwritten, so names held only in memory are lost. Slot 0 is value number 1.
    const std::string section = section_.toStdString();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        entries_[i] = QString::fromStdString(file.GetString(section.c_str(), ValueName(i + 1).c_str(), ""));
}

std::vector<IniChange> CMRUComboBox::EntryChanges() const
{
    // The section is written anew: a shorter list leaves no old names behind.
    const std::string section = section_.toStdString();
    // This change names only the section and must come before the entries that fill it again. A
    // skipped slot leaves its number unused: slots 0 and 2 are saved as numbers 1 and 3.
    std::vector<IniChange> changes{{section, std::nullopt, std::nullopt}};
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        IniChange entry{section, ValueName(i + 1), entries_[i].toStdString()};
        // A name the profile cannot keep (a control byte) is not saved, and
        // costs the others nothing.
        if (!entries_[i].isEmpty() && IniCanKeep(entry))
            changes.push_back(std::move(entry));
    }
    return changes;
}

std::string CMRUComboBox::ValueName(int number) const
{
    // The number replaces the first %d; the format is never used as printf's.
    QString name = format_;
    // "Name%d" with number 1 gives "Name1". The position is used unchecked, relying on the "%d"
    // that SetMRUValueFormat and VerifyMRUParams insist on.
    const int at = name.indexOf(QStringLiteral("%d"));
    name.replace(at, 2, QString::number(number));
    return name.toStdString();
}

bool CMRUComboBox::LoadMRU()
{
    // The slots must exist first, as ReadEntries fills only those there are.
    if (!AllocNewMRU()) {
        qDebug("CMRUComboBox -- AllocNewMRU() failed in LoadMRU().\n");
        return false;
    }
    CIniFile file;
    file.Load(GetProfilePath());
    ReadEntries(file);
    return true;
}

bool CMRUComboBox::SaveMRU()
{
    if (!hasList_) {
        qDebug("CMRUComboBox -- SaveMRU failed - no CRecentFileList created.\n");
        return false;
    }
    if (!VerifyMRUParams()) {
        qDebug("CMRUComboBox -- SaveMRU() failed - params not set.\n");
        return false;
    }
    if (paramsChanged_ && !AllocNewMRU()) {
        qDebug("CMRUComboBox -- SaveMRU failed - couldn't reallocate CRecentFileList with new MRU params.\n");
        return false;
    }
    // The list in memory replaces the section without a fresh read, unlike the update in AddToMRU.
    IniWriteChanges(GetProfilePath(), EntryChanges());
    return true;
}

void CMRUComboBox::RefreshCtrl()
{
    // clear() also empties the edit field, so the typed text is kept here and put back at the end.
    const QString editText = currentText();
    clear();
    for (const QString& entry : entries_) {
        // Shown as typed; a name listed twice (letter case aside) shows once.
        if (!entry.isEmpty() && findText(entry, Qt::MatchFixedString) < 0)
            addItem(entry);
    }
    if (isEditable())
        setEditText(editText);
}

void CMRUComboBox::RemoveMRUEntry(int index)
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    entries_.erase(entries_.begin() + index);
    // The empty slot added at the end keeps the list at its full size.
    entries_.push_back(QString());
}

void CMRUComboBox::ClearMRU()
{
    // Empties the slots but keeps their number. The profile and the drop-down stay as they are
    // until SaveMRU and RefreshCtrl.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        it->clear();
}
