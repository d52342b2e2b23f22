#include "DlgConvert.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>
#include <cstring>
#include "BrowseFolder.h"
#include "DialogUnits.h"
#include "DlgMsgTip.h"
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

QDateTime FromSystemTime(const SYSTEMTIME& t)
{
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

// Whole seconds from a to b (the pickers edit seconds; milliseconds never count).
int SecondsBetween(const QDateTime& a, const QDateTime& b)
{
    return int(a.secsTo(b));
}

QString ChannelText(int channel) { return QString::asprintf(" %d", channel + 1); }

constexpr int kPathColumn = 2;

}  // namespace

CDlgConvert::CDlgConvert(QWidget* parent) : CDlgPopupBase(kTemplateId, parent)
{
    rangeStart_ = rangeEnd_ = QDateTime::currentDateTime();
    resize(DluSize(394, 356));
    // A child of the video area in ownership, a window of its own on screen.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(false);
}

CDlgConvert::~CDlgConvert()
{
    // A job still running is stopped, and what it wrote is kept as a stop keeps it.
    if (convertor_.IsOpen()) {
        convertor_.CloseConvert();
        KeepUnder(QString());
    }
    ReleaseTarget();
}

int CDlgConvert::OnCreateClient()
{
    auto place = [this](QWidget* w, int x, int y, int width, int height) {
        w->setParent(this);
        w->setGeometry(DluX(x), DluY(y), DluX(width), DluY(height));
    };
    auto label = [&](int textId, int x, int y, int width, int height, bool right) {
        auto* l = new QLabel(Text(textId));
        if (right)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else
            l->setWordWrap(true);   // as the template's static text: the re-encoding note takes two lines
        l->setProperty("textId", textId);
        place(l, x, y, width, height);
        labels_.push_back(l);
    };
    auto readOnlyEdit = [&](int id, int x, int y, int width, int height) {
        auto* e = new QLineEdit;
        e->setReadOnly(true);
        e->setProperty("controlId", id);
        place(e, x, y, width, height);
        return e;
    };
    auto button = [&](int id, int x, int y) {
        auto* b = new QPushButton;
        b->setProperty("controlId", id);
        b->setAutoDefault(false);
        place(b, x, y, 50, 14);
        return b;
    };

    label(11051, 29, 51, 58, 8, true);
    channelList_ = new QTreeWidget;
    channelList_->setColumnCount(3);
    channelList_->setRootIsDecorated(false);
    channelList_->setSelectionMode(QAbstractItemView::SingleSelection);
    channelList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    place(channelList_, 93, 49, 238, 110);
    label(11086, 29, 169, 58, 8, true);
    groupTime_ = readOnlyEdit(IDC_GROUP_TIME, 93, 166, 238, 14);
    label(11089, 29, 190, 58, 8, true);
    startPicker_ = new QDateTimeEdit;
    startPicker_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    place(startPicker_, 93, 187, 62, 15);
    label(11093, 161, 190, 13, 8, false);
    endPicker_ = new QDateTimeEdit;
    endPicker_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    place(endPicker_, 177, 187, 62, 15);
    label(11091, 29, 211, 58, 8, true);
    audioCombo_ = new QComboBox;
    place(audioCombo_, 93, 209, 238, 14);
    reencodeBox_ = new QCheckBox;
    place(reencodeBox_, 93, 228, 9, 10);
    label(11090, 107, 229, 221, 19, false);
    label(11055, 29, 254, 58, 8, true);
    progress_ = new QProgressBar;
    progress_->setTextVisible(false);
    place(progress_, 93, 252, 186, 14);
    startButton_ = button(IDC_START, 281, 252);
    label(11054, 29, 281, 58, 8, true);
    outputEdit_ = readOnlyEdit(IDC_OUTPUT_FOLDER, 93, 279, 131, 14);
    changeFolder_ = button(IDC_CHANGE_FOLDER, 227, 279);
    openFolder_ = button(IDC_OPEN_FOLDER, 281, 279);
    label(11061, 29, 301, 58, 8, true);
    targetEdit_ = readOnlyEdit(IDC_TARGET, 93, 299, 186, 14);
    openTarget_ = button(IDC_OPEN_TARGET, 281, 299);

    connect(channelList_, &QTreeWidget::itemChanged, this, [this] { OnListItemChanged(); });
    connect(channelList_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !item->text(kPathColumn).isEmpty())
            ShowInFileManager(item->text(kPathColumn));
    });
    connect(startButton_, &QPushButton::clicked, this, &CDlgConvert::OnStart);
    connect(changeFolder_, &QPushButton::clicked, this, &CDlgConvert::OnChangeFolder);
    connect(openFolder_, &QPushButton::clicked, this, &CDlgConvert::OnOpenFolder);
    connect(openTarget_, &QPushButton::clicked, this, &CDlgConvert::OnOpenTarget);
    return 0;
}

bool CDlgConvert::OnInitDialog()
{
    channelList_->setHeaderLabels({Text(10004), Text(10023), Text(11087)});
    channelList_->setColumnWidth(0, 60);
    channelList_->setColumnWidth(1, 80);
    channelList_->setColumnWidth(2, 360);
    outputEdit_->setText(OutputFolder());
    progress_->setRange(0, 100);
    progress_->setValue(0);
    SetControlTexts();
    return true;
}

void CDlgConvert::OnSizeClient(int, int, int) {}

void CDlgConvert::SetControlTexts()
{
    setWindowTitle(Text(11004));
    for (QWidget* w : labels_)
        static_cast<QLabel*>(w)->setText(Text(w->property("textId").toInt()));
    startButton_->setText(Text(IsConverting() ? 11060 : 11059));
    changeFolder_->setText(Text(11057));
    openFolder_->setText(Text(11058));
    openTarget_->setText(Text(11058));
}

QString CDlgConvert::OutputFolder() const
{
    QString folder = QString::fromStdString(CSetting::GetInstance()->GetOutputPath());
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder;
}

void CDlgConvert::SetRecord(const FileGroupRecord& record)
{
    EnsureInitialized();
    if (convertor_.IsOpen())
        return;
    filling_ = true;
    record_ = record;
    channelList_->clear();
    audioCombo_->clear();
    const int count = std::clamp(record.count, 0, MAX_GROUP_CHANNELS);
    for (int i = 0; i < count; ++i) {
        auto* item = new QTreeWidgetItem(channelList_);
        item->setText(0, ChannelText(record.channels[i]));
        item->setText(kPathColumn, QString::fromUtf8(record.paths[i], int(strnlen(record.paths[i], MAX_PATH_LEN))));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
        audioCombo_->addItem(Text(10004) + ChannelText(record.channels[i]), record.channels[i]);
    }
    audioCombo_->setCurrentIndex(audioCombo_->count() > 0 ? 0 : -1);
    groupStart_ = FromSystemTime(record.start);
    groupEnd_ = groupStart_.addSecs(std::max(record.durationMs, 0) / 1000);
    groupTime_->setText(groupStart_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" - ") +
                        groupEnd_.toString(QStringLiteral("HH:mm:ss")));
    startPicker_->setDateTime(groupStart_);
    endPicker_->setDateTime(groupEnd_);
    progress_->setValue(0);
    ApplyReencodeRule();
    filling_ = false;
}

int CDlgConvert::UpdateReencodeBox()
{
    int ticked = 0;
    for (int i = 0; i < channelList_->topLevelItemCount(); ++i)
        ticked += channelList_->topLevelItem(i)->checkState(0) == Qt::Checked;
    return ticked;
}

// Several channels are always converted as one re-encoded picture; only a
// single channel may be written with its own frames.
void CDlgConvert::ApplyReencodeRule()
{
    if (UpdateReencodeBox() == 1) {
        reencodeBox_->setEnabled(true);
        return;
    }
    reencodeBox_->setEnabled(false);
    reencodeBox_->setChecked(true);
}

void CDlgConvert::OnListItemChanged()
{
    if (filling_)
        return;
    for (int i = 0; i < channelList_->topLevelItemCount(); ++i) {
        const int channel = record_.channels[std::min(i, MAX_GROUP_CHANNELS - 1)];
        if (channelList_->topLevelItem(i)->checkState(0) == Qt::Checked)
            AddAudioChannel(channel);
        else
            RemoveAudioChannel(channel);
    }
    if (audioCombo_->currentIndex() < 0 && audioCombo_->count() > 0)
        audioCombo_->setCurrentIndex(0);
    ApplyReencodeRule();
}

void CDlgConvert::AddAudioChannel(int channel)
{
    int at = audioCombo_->count();
    for (int i = 0; i < audioCombo_->count(); ++i) {
        const int existing = audioCombo_->itemData(i).toInt();
        if (existing == channel)
            return;
        if (existing > channel && at == audioCombo_->count())
            at = i;
    }
    audioCombo_->insertItem(at, Text(10004) + QString::asprintf("%d", channel + 1), channel);
}

void CDlgConvert::RemoveAudioChannel(int channel)
{
    for (int i = 0; i < audioCombo_->count(); ++i) {
        const int existing = audioCombo_->itemData(i).toInt();
        if (existing == channel) {
            audioCombo_->removeItem(i);
            return;
        }
        if (existing > channel)
            return;
    }
}

QString CDlgConvert::MakeBaseName(const char* firstPath, const QDateTime& groupStart, const QDateTime& groupEnd,
                                  const QDateTime& rangeStart, const QDateTime& rangeEnd)
{
    std::string path(firstPath, strnlen(firstPath, MAX_PATH_LEN));
    // The six digits "hhmmss" of `from`, from `at` on, overwritten by those of
    // `to`; where they were, or npos.
    auto replaceTime = [&path](const QDateTime& from, const QDateTime& to, size_t at) {
        const QByteArray fromText = from.toString(QStringLiteral("HHmmss")).toLatin1();
        at = path.find(fromText.constData(), at);
        if (at != std::string::npos)
            path.replace(at, 6, to.toString(QStringLiteral("HHmmss")).toLatin1().constData());
        return at;
    };
    size_t startAt = std::string::npos;
    if (rangeStart > groupStart)
        startAt = replaceTime(groupStart, rangeStart, 0);
    // Recorders name a file by its start and then its end.
    if (rangeEnd.isValid() && rangeEnd < groupEnd)
        replaceTime(groupEnd, rangeEnd, startAt == std::string::npos ? 0 : startAt + 6);
    // The name is cut with the path functions: the file name, less its extension.
    const QString fileName = QFileInfo(QString::fromUtf8(path.c_str())).fileName();
    const int dot = fileName.lastIndexOf('.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString CDlgConvert::UnfinishedPath(const QString& target)
{
    return target + QStringLiteral(".part");
}

namespace {

// The unfinished file a job that no longer runs left at path (killed, or
// its machine lost power), opened and emptied for a new job: -1 when a
// running job holds it (in this copy of the program or another: it keeps a
// lock on the open file, which the system drops when the process dies), or
// when it is not a regular file of this user's with no other name. In a
// shared folder the name may hold anything another user left there: it is
// opened without waiting (a FIFO would hold the open until something read
// it) and looked at through the descriptor before anything is changed.
int TakeOverLeftover(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // A file system without such locks cannot tell a running job's file: it is
    // left alone. The engine gets the descriptor as a plain open gives it
    // (F_SETFL clears O_NONBLOCK; it takes no access mode).
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

QString CDlgConvert::ReserveTargetPath(const QString& folder, const QString& baseName, int* fd)
{
    if (fd)
        *fd = -1;
    if (baseName.isEmpty())
        return {};
    const QDir dir(folder);
    for (int n = 0; n < 100000; ++n) {
        const QString name = baseName + (n > 0 ? QString::asprintf("_%d", n) : QString()) + QStringLiteral(".avi");
        const QString path = dir.filePath(name);
        // A number is taken by anything at its name, and by a job that is
        // writing under its unfinished name.
        struct stat st {};
        if (::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT)
            return {};
        const QByteArray unfinished = QFile::encodeName(UnfinishedPath(path));
        int held = ::open(unfinished.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (held >= 0) {
            // Locked at once: taken over in the moment between, it is another job's
            // (a file system without locks holds the number by the name alone).
            if (::flock(held, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(held);
                continue;
            }
        } else if (errno != EEXIST) {
            return {};
        } else if ((held = TakeOverLeftover(unfinished)) < 0) {
            continue;
        }
        if (fd)
            *fd = held;
        else
            ::close(held);
        return path;
    }
    return {};
}

namespace {

// Renames from to to unless something is there: 0, or an errno value.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system that cannot rename without replacing (NFS): the name is
    // looked at first.
    struct stat st {};
    if (::fstatat(AT_FDCWD, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

}  // namespace

QString CDlgConvert::MoveToFreeName(const QString& from, const QString& stem)
{
    const QByteArray source = QFile::encodeName(from);
    for (int n = 0; n < 100000; ++n) {
        const QString name = stem + (n > 0 ? QString::asprintf("_%d", n) : QString()) + QStringLiteral(".avi");
        const int error = RenameNoReplace(source, QFile::encodeName(name));
        if (error == 0)
            return name;
        if (error != EEXIST)
            return {};
    }
    return {};
}

bool CDlgConvert::UnfinishedIsReserved() const
{
    struct stat st {};
    return !targetPath_.isEmpty() &&
           ::fstatat(AT_FDCWD, QFile::encodeName(UnfinishedPath(targetPath_)).constData(), &st,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && st.st_dev == targetDevice_ && st.st_ino == targetInode_;
}

QString CDlgConvert::KeepUnder(const QString& suffix)
{
    QString kept;
    // The target's own name less ".avi", and the number it has.
    if (UnfinishedIsReserved())
        kept = MoveToFreeName(UnfinishedPath(targetPath_), targetPath_.left(targetPath_.size() - 4) + suffix);
    ReleaseTarget();
    return kept;
}

void CDlgConvert::RemoveUnfinished()
{
    if (UnfinishedIsReserved())
        QFile::remove(UnfinishedPath(targetPath_));
    ReleaseTarget();
}

void CDlgConvert::ReleaseTarget()
{
    if (targetFd_ >= 0)
        ::close(targetFd_);
    targetFd_ = -1;
}

void CDlgConvert::OnStart()
{
    if (convertor_.IsOpen()) {
        StopConvert();
        KeepWholeFile(false);
        return;
    }
    rangeStart_ = startPicker_->dateTime();
    rangeEnd_ = endPicker_->dateTime();
    const int audioChannel = audioCombo_->currentIndex() >= 0 ? audioCombo_->currentData().toInt() : -1;

    char paths[MAX_GROUP_CHANNELS][MAX_PATH_LEN] = {};
    int channels[MAX_GROUP_CHANNELS] = {};
    std::vector<int> rows;
    int audioIndex = 0;
    const int rowCount = std::min(channelList_->topLevelItemCount(), MAX_GROUP_CHANNELS);
    for (int row = 0; row < rowCount; ++row) {
        if (channelList_->topLevelItem(row)->checkState(0) != Qt::Checked)
            continue;
        const int k = int(rows.size());
        std::memcpy(paths[k], record_.paths[row], MAX_PATH_LEN);
        paths[k][MAX_PATH_LEN - 1] = '\0';
        channels[k] = record_.channels[row];
        if (channels[k] == audioChannel)
            audioIndex = k;
        rows.push_back(row);
    }
    if (rows.empty()) {
        ShowMessage(11088, MB_OK);
        channelList_->setFocus();
        return;
    }
    const QDateTime start = rangeStart_.addMSecs(-rangeStart_.time().msec());
    const QDateTime end = rangeEnd_.addMSecs(-rangeEnd_.time().msec());
    if (start > end || start < groupStart_ || end > groupEnd_) {
        ShowMessage(11092, MB_OK);
        startPicker_->setFocus();
        return;
    }

    const PluginName plugin = pluginSource_ ? pluginSource_() : PluginName{};
    int widths[MAX_GROUP_CHANNELS] = {};
    int heights[MAX_GROUP_CHANNELS] = {};
    const int status = convertor_.OpenConvert(&plugin, paths, channels, int(rows.size()),
                                              reencodeBox_->isChecked() ? 1 : 0, audioIndex, widths, heights);
    ShowPictureSizes(rows, widths, heights);
    if (!convertor_.IsOpen()) {
        if (status == CONVERT_RESULT_CANNOT_DECODE)
            ShowMessage(kCannotDecodeText, MB_OK);
        else if (status != 2)
            ShowMessage(kOpenFailedText, MB_OK);
        return;
    }
    scaled_ = false;
    convertor_.GetPictureSize(pictureWidth_, pictureHeight_, scaled_);

    startOffsetSec_ = SecondsBetween(groupStart_, start);
    lengthSec_ = SecondsBetween(start, end);
    const QString baseName = MakeBaseName(paths[0], groupStart_, groupEnd_, start, end);
    sourcePath_ = QString::fromUtf8(paths[0]);
    convertor_.SetConvertCallBack(this, &CDlgConvert::ConvertCallback);

    // The engine writes through the file reserved here: a name swapped for a
    // link in a shared folder in the meantime changes nothing. The file stays
    // held (and locked) until it has its name, so no other job takes it over.
    ReleaseTarget();
    targetPath_ = ReserveTargetPath(OutputFolder(), baseName, &targetFd_);
    struct stat reserved {};
    if (targetFd_ >= 0 && ::fstat(targetFd_, &reserved) == 0) {
        targetDevice_ = reserved.st_dev;
        targetInode_ = reserved.st_ino;
    }
    const int maxGap = std::max(CSetting::GetInstance()->GetTwoFrameDiffTime(), 0);
    const bool started = targetFd_ >= 0 && convertor_.StartConvert(startOffsetSec_ * 1000,
                                                                   SecondsBetween(groupStart_, end) * 1000,
                                                                   targetFd_, maxGap);
    // A start the engine refuses (or no free name) is an error, never a run.
    if (!started) {
        RemoveUnfinished();
        convertor_.CloseConvert();
        targetPath_.clear();
        ShowMessage(kOpenFailedText, MB_OK);
        return;
    }
    progress_->setValue(0);
    startButton_->setText(Text(11060));
    targetEdit_->setText(targetPath_);
    EnableControls(false);
}

void CDlgConvert::ShowPictureSizes(const std::vector<int>& rows, const int* widths, const int* heights)
{
    for (size_t k = 0; k < rows.size(); ++k)
        channelList_->topLevelItem(rows[k])->setText(1, QString::asprintf("%d X %d", widths[k], heights[k]));
}

void CDlgConvert::EnableControls(bool enable)
{
    changeFolder_->setEnabled(enable);
    startPicker_->setEnabled(enable);
    endPicker_->setEnabled(enable);
    audioCombo_->setEnabled(enable);
    reencodeBox_->setEnabled(enable);
}

void CDlgConvert::ConvertCallback(int state, int value, void* user)
{
    PostMessage(static_cast<CDlgConvert*>(user), WM_CONVERT_PROGRESS, WPARAM(state), LPARAM(value));
}

bool CDlgConvert::event(QEvent* e)
{
    if (e->type() == CMessageEvent::EventType()) {
        auto* m = static_cast<CMessageEvent*>(e);
        if (m->Message() == WM_CONVERT_PROGRESS)
            OnConvertProgress(int(m->WParam()), int(m->LParam()));
        return true;
    }
    return CDlgPopupBase::event(e);
}

void CDlgConvert::OnConvertProgress(int state, int value)
{
    if (!convertor_.IsOpen())
        return;   // a late message after a stop
    if (state == CONVERT_STATE_END) {
        StopConvert();
        KeepWholeFile(true);
        return;
    }
    if (state != CONVERT_STATE_PROGRESS) {
        StopConvert();
        ReportUnfinished(state);
        return;
    }
    if (lengthSec_ <= 0)
        return;   // an empty range shows 0 until its end
    const double percent = (double(value) - startOffsetSec_ * 1000.0) / (lengthSec_ * 1000.0) * 100.0;
    progress_->setValue(int(std::clamp(std::trunc(percent), 0.0, 100.0)));
}

void CDlgConvert::KeepWholeFile(bool toTheEnd)
{
    const QString kept = KeepUnder(QString());
    // The file is not there to take its name (its folder was removed): it is lost.
    if (kept.isEmpty()) {
        ReportUnfinished(CONVERT_STATE_WRITE_FAILED);
        return;
    }
    targetPath_ = kept;
    targetEdit_->setText(kept);
    if (!toTheEnd)
        return;     // stopped by the user, who needs no word
    progress_->setValue(100);
    if (scaled_)
        ShowMessage(kFinishedText, MB_OK,
                    Text(kFinishedText) + '\n' +
                        Text(kScaledText).arg(QString::number(pictureWidth_), QString::number(pictureHeight_)));
    else
        ShowMessage(kFinishedText, MB_OK);
}

void CDlgConvert::ReportUnfinished(int state)
{
    switch (state) {
    case CONVERT_STATE_ENDED_EARLY:
    case CONVERT_STATE_TOO_LARGE: {
        // Whole and readable, but only part of the range: kept under a name that says so.
        const QString kept = KeepUnder(QStringLiteral("_partial"));
        if (kept.isEmpty()) {
            ReportUnfinished(CONVERT_STATE_WRITE_FAILED);
            return;
        }
        targetPath_ = kept;
        targetEdit_->setText(targetPath_);
        const int textId = state == CONVERT_STATE_ENDED_EARLY ? kEndedEarlyText : kTooLargeText;
        ShowMessage(textId, MB_OK, Text(textId).arg(QDir::toNativeSeparators(targetPath_)));
        return;
    }
    default:
        // Incomplete (a full disk, a write error): removed, which also gives the room back.
        RemoveUnfinished();
        targetEdit_->clear();
        ShowMessage(state == CONVERT_STATE_DISK_FULL ? kDiskFullText : kWriteFailedText, MB_OK);
        return;
    }
}

void CDlgConvert::StopConvert()
{
    convertor_.StopConvert();
    startButton_->setText(Text(11059));
    EnableControls(true);
    convertor_.CloseConvert();
    ApplyReencodeRule();
}

void CDlgConvert::reject()
{
    if (!convertor_.IsOpen()) {
        hide();
        return;
    }
    if (ShowMessage(11084, MB_OKCANCEL) != IDOK)
        return;
    StopConvert();
    KeepWholeFile(false);
    hide();
}

void CDlgConvert::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Escape:
        // Escape hides without a question; a conversion goes on.
        hide();
        event->accept();
        return;
    default:
        CDlgPopupBase::keyPressEvent(event);
    }
}

void CDlgConvert::OnChangeFolder()
{
    CBrowseFolder browse;
    QString folder = browse.Browse(OutputFolder(), this);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith('/'))
        folder += '/';
    outputEdit_->setText(folder);
    CSetting* setting = CSetting::GetInstance();
    const std::string chosen = folder.toStdString();
    if (setting->SetOutputPath(chosen))
        return;
    if (const QString notice = setting->FolderNotSavedNotice(chosen); !notice.isEmpty())
        ShowMessage(kFolderNotSavedText, MB_OK, notice);
}

void CDlgConvert::OnOpenFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(OutputFolder()));
}

void CDlgConvert::OnOpenTarget()
{
    if (!targetEdit_->text().isEmpty())
        ShowInFileManager(targetEdit_->text());
}

// Without a portable "select this file", the file manager opens its folder.
void CDlgConvert::ShowInFileManager(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

int CDlgConvert::ShowMessage(int textId, int type, const QString& text)
{
    return text.isEmpty() ? ShowMessageBoxText(textId, type, this) : ShowMessageBox(text, type, this);
}
