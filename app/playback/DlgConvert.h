// The conversion dialog: the user ticks channels of one file group, picks a
// time range and the channel whose sound is kept, and the engine writes the
// range into a free file name of the output folder while the bar follows its
// progress. Modeless and long-lived; closing only hides it, so a conversion
// goes on while it is hidden. A job that could not write what was asked says
// why, and its file is removed or kept under a name that says it is partial.
#pragma once
#include <sys/types.h>
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>
#include "AVConvertor.h"
#include "PopupDialog.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgConvert : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 136;
    enum ControlId : int {
        IDC_OUTPUT_FOLDER = 1001, IDC_CHANGE_FOLDER = 1002, IDC_OPEN_FOLDER = 1006, IDC_TARGET = 1009,
        IDC_OPEN_TARGET = 1010, IDC_START = 1011, IDC_PROGRESS = 1014, IDC_CHANNEL_LIST = 1023,
        IDC_GROUP_TIME = 1030, IDC_RANGE_START = 1032, IDC_RANGE_END = 1033, IDC_AUDIO = 1034, IDC_REENCODE = 1035,
    };
    // Texts of the ends that are not a whole file (language store ids), and
    // of an output folder whose name the settings cannot keep.
    enum TextId : int {
        kOpenFailedText = 11081, kFinishedText = 11082, kCannotDecodeText = 11094, kEndedEarlyText = 11095,
        kDiskFullText = 11096, kTooLargeText = 11097, kWriteFailedText = 11098, kScaledText = 11099,
        kFolderNotSavedText = 10692,
    };

    explicit CDlgConvert(QWidget* parent = nullptr);
    ~CDlgConvert() override;

    // Where the plug-in name of the open folder comes from (the main window's).
    void SetPluginSource(std::function<PluginName()> source) { pluginSource_ = std::move(source); }

    // Fills the dialog from a group; refused while a job is open.
    void SetRecord(const FileGroupRecord& record);
    bool IsConverting() const { return convertor_.IsOpen(); }

    // The engine's progress callback (conversion thread): posts only.
    static void ConvertCallback(int state, int value, void* user);

    void OnStart();
    void OnChangeFolder();
    void OnOpenFolder();
    void OnOpenTarget();
    void OnConvertProgress(int state, int value);
    void StopConvert();
    void reject() override;     // the caption bar's close button

    // The first free "<folder><base>[_n].avi": nothing is at its name, and no
    // running job writes its unfinished name. The job writes under the
    // unfinished name, created here empty and exclusively, or taken over
    // emptied from a job that no longer runs (killed, or its machine lost
    // power: the leftover of a running job is locked), and the file takes
    // the target name only once it is whole: what a killed job leaves says
    // that it is unfinished. Empty when no file can be created there. With
    // fd, the unfinished file stays open and locked there for the engine to
    // write through; the number stays the caller's until it closes fd.
    static QString ReserveTargetPath(const QString& folder, const QString& baseName, int* fd = nullptr);
    // The name a target is written under until it is whole: "<target>.part".
    static QString UnfinishedPath(const QString& target);
    // Renames from to the first free "<stem>[_n].avi", never over a file that
    // is there; the name it has afterwards, or empty when it could not be
    // renamed (it, or its folder, is gone).
    static QString MoveToFreeName(const QString& from, const QString& stem);
    // The base name of the target: the first channel's file name without its
    // extension, with the group's start time replaced by the range's start
    // where the path holds it and the range starts later, and the group's end
    // time after it by the range's end where the range ends sooner.
    static QString MakeBaseName(const char* firstPath, const QDateTime& groupStart, const QDateTime& groupEnd,
                                const QDateTime& rangeStart, const QDateTime& rangeEnd);

    // Read back by tests and by the video area.
    QTreeWidget* GetChannelList() const { return channelList_; }
    QComboBox* GetAudioCombo() const { return audioCombo_; }
    QCheckBox* GetReencodeBox() const { return reencodeBox_; }
    QDateTimeEdit* GetStartPicker() const { return startPicker_; }
    QDateTimeEdit* GetEndPicker() const { return endPicker_; }
    QProgressBar* GetProgress() const { return progress_; }
    QPushButton* GetStartButton() const { return startButton_; }
    QLineEdit* GetGroupTimeEdit() const { return groupTime_; }
    QLineEdit* GetTargetEdit() const { return targetEdit_; }
    QLineEdit* GetOutputEdit() const { return outputEdit_; }
    const QString& GetTargetPath() const { return targetPath_; }
    QDateTime GetGroupStart() const { return groupStart_; }
    QDateTime GetGroupEnd() const { return groupEnd_; }

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;
    void OnSizeClient(int type, int width, int height) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    // Every message box goes through here (tests answer it without a modal
    // loop): the text of textId, or text when the caller made it up from that one.
    virtual int ShowMessage(int textId, int type, const QString& text = QString());

private:
    void SetControlTexts();
    void OnListItemChanged();
    void AddAudioChannel(int channel);
    void RemoveAudioChannel(int channel);
    int UpdateReencodeBox();
    void ApplyReencodeRule();
    void EnableControls(bool enable);
    void ShowPictureSizes(const std::vector<int>& rows, const int* widths, const int* heights);
    QString OutputFolder() const;
    void ShowInFileManager(const QString& path);
    // After a job that ended without the whole range: its file removed or
    // marked as partial, and the cause said.
    void ReportUnfinished(int state);
    // After a job that wrote its file whole (to its end, or to a stop): the
    // file takes the target name, or says that it could not be kept.
    void KeepWholeFile(bool toTheEnd);
    // The unfinished name still names the file reserved for the job (nothing was put in its place).
    bool UnfinishedIsReserved() const;
    // Moves the job's file, whole, from its unfinished name to the first free
    // "<target's stem><suffix>[_n].avi"; the name it has, or empty when it is
    // gone. The file is let go.
    QString KeepUnder(const QString& suffix);
    // Removes the job's unfinished file, when it is still the one reserved, and lets it go.
    void RemoveUnfinished();
    // Closes the reserved file, and with it its lock.
    void ReleaseTarget();

    QDateTimeEdit* endPicker_ = nullptr;
    QDateTimeEdit* startPicker_ = nullptr;
    QCheckBox* reencodeBox_ = nullptr;
    QComboBox* audioCombo_ = nullptr;
    QTreeWidget* channelList_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* changeFolder_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QPushButton* openTarget_ = nullptr;
    QLineEdit* groupTime_ = nullptr;
    QLineEdit* outputEdit_ = nullptr;
    QLineEdit* targetEdit_ = nullptr;
    std::vector<QWidget*> labels_;

    QDateTime rangeStart_;
    QDateTime rangeEnd_;
    QString sourcePath_;
    FileGroupRecord record_{};
    QDateTime groupStart_;
    QDateTime groupEnd_;
    QString targetPath_;
    dev_t targetDevice_ = 0;            // the reserved file, to know it again
    ino_t targetInode_ = 0;
    int targetFd_ = -1;                 // held open (and locked) from the reservation until it has its name
    bool scaled_ = false;               // the mosaic was made smaller to fit the codec
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    CAVConvertor convertor_;
    bool filling_ = false;
    int startOffsetSec_ = 0;
    int lengthSec_ = 0;
    std::function<PluginName()> pluginSource_;
};
