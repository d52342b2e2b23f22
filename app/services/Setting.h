// The process-wide settings store over Player.ini, the only reader and writer
// of that file. It also knows the program's folders, the output folder, the
// file or folder named on the command line, the restart flag and the saved
// passwords of protected recordings. Texts and paths are UTF-8.
//
// Player.ini lives in the user's config folder and is seeded from the copy in
// the data folder. Values marked "cached" below are read once by Load (one
// read of the whole file); the others are read from the file at every call.
// Every change is written at once, and reads back as written: a text the
// file cannot keep (a folder named with a control byte) is not written, and
// is noted with its key (a window that saves a folder says so to the user).
// A key the file lacks reads as the seed holds it (a fresh settings file),
// then as its built-in default; a number that is no whole number within its
// range reads as its default too, and is noted at the start. A line that is neither a section nor a key is skipped. A file
// that is not a settings file (larger than kMaxIniFileBytes, unreadable,
// bytes that are no text) is damaged: the seed's values and the defaults
// serve, and nothing is written to it.
#pragma once
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "IniFile.h"
#include "RecordTypes.h"

class QComboBox;
class QString;
struct SettingNumber;

class CSetting {
public:
    // The on-screen lines are drawn on the recorders' pictures, at most 720 x
    // 576: the I/O alarm and ACC lines stay on them. The driver and plate
    // lines take any place.
    static constexpr int kMaxOverlayX = 720;
    static constexpr int kMaxOverlayY = 576;

    static CSetting* GetInstance();
    static void ReleaseInstance();

    CSetting();
    virtual ~CSetting();

    // Where the store looks; Load fills what is still empty from the program's
    // own folders (the program, its read-only data, $XDG_CONFIG_HOME/tramvue/).
    void SetFolders(const std::string& programPath, const std::string& dataFolder,
                    const std::string& configFolder);
    // Builds the store. args is the program's argv as given: args[1], when
    // present, names the recording file or folder to open.
    void Load(const std::vector<std::string>& args);
    // Reads the settings that Load keeps again, as the file holds them now
    // (another copy of the program may have saved some): a window that shows
    // them calls it as it opens. The map kind stays the one this run's map
    // was made with, and a file damaged since keeps the values in use.
    void Refresh();
    // Runs at start-up when nothing was named and the association check is on.
    void SetAssociationCheck(std::function<void()> check) { associationCheck_ = std::move(check); }

    // Paths and start-up values. Folders end with '/'.
    const std::string& GetIniPath() const { return iniPath_; }
    // Player.ini, as last read by Load or Refresh, is damaged.
    bool IsFileDamaged() const { return damaged_; }
    const std::string& GetExeFolder() const { return programFolder_; }
    const std::string& GetExePath() const { return programPath_; }
    const std::string& GetDataFolder() const { return dataFolder_; }
    const std::string& GetConfigFolder() const { return configFolder_; }
    std::string GetThemeFolder() const;
    std::string GetLogoPath() const;
    // The setters change the folder for this run and save it; false when the
    // file cannot keep its name (a control byte), which a window then tells
    // the user with FolderNotSavedNotice.
    const std::string& GetOutputPath() const { return outputFolder_; }
    bool SetOutputPath(const std::string& path);
    const std::string& GetLastFolder() const { return lastFolder_; }
    bool SetLastFolder(const std::string& path);
    // The message that says a folder's name cannot be saved in the settings,
    // once in a run for each name: empty when it was said for that name.
    QString FolderNotSavedNotice(const std::string& folder);
    const std::string& GetOpenFolder() const { return openFolder_; }
    const std::string& GetOpenFile() const { return openFile_; }
    void RequestRestart() { restart_ = 1; }
    int IsRestartRequested() const { return restart_; }

    // Language: LANG once the user chose one of the COUNT languages, else
    // the locale's.
    int GetLanguage() const;
    // 1 (Chinese) for a zh* locale, 2 (English) for a locale of any other
    // language; a locale that names no language (unset, C, C.UTF-8, POSIX)
    // keeps the program's own default, 1 (Chinese).
    static int GetLocaleLanguage();
    int SetLanguage(int n);
    std::string GetLanguageFilePath(int n) const;
    std::string GetLanguageFile() const;
    bool IsEnglish() const;
    void ResolveLanguagePath(std::string& path, const std::string& languageFile = {});
    // The display names of the languages as the current one names them, and
    // the index of the current one (-1 only when the language folder holds
    // fewer files than it). There are never more than the language folder
    // holds files, whatever COUNT says.
    std::vector<std::string> GetLanguageNames(int* selected) const;
    void FillLanguageCombo(QComboBox* combo) const;   // defined with the dialogs

    // Map.
    int GetMapType() const { return mapType_; }
    int IsFixGps() const { return fixGps_; }
    int IsTrackGps() const { return trackGps_; }
    int GetCarTimeout() const { return carTimeout_; }
    void SetMapSettings(int type, int track, int fix);
    void GetMapConfig(int* type, std::string& page, std::string& longitude, std::string& latitude) const;
    void SetMapCenter(const std::string& longitude, const std::string& latitude);

    // Video switches and the overlays over the video.
    int IsRgb16() const { return rgb16_; }
    void SetRgb16(int v);
    void ApplyRgb16();
    int IsWaterMark() const { return waterMark_; }
    void SetWaterMark(int v);
    void ApplyWaterMark();

    int IsIoAlarm() const { return overlays_[kIoAlarm].enabled; }
    int GetOsdLeft() const { return overlays_[kIoAlarm].left; }
    int GetOsdTop() const { return overlays_[kIoAlarm].top; }
    int GetOsdPos() const { return overlays_[kIoAlarm].anchor; }
    void SetIoAlarm(int v);
    void SetOsd(int x, int y, int anchor);
    int IsAcc() const { return overlays_[kAcc].enabled; }
    int GetAccOsdLeft() const { return overlays_[kAcc].left; }
    int GetAccOsdTop() const { return overlays_[kAcc].top; }
    int GetAccOsdPos() const { return overlays_[kAcc].anchor; }
    void SetAcc(int v);
    void SetAccOsd(int x, int y, int anchor);
    int IsDriver() const { return overlays_[kDriver].enabled; }
    int GetDriverOsdLeft() const { return overlays_[kDriver].left; }
    int GetDriverOsdTop() const { return overlays_[kDriver].top; }
    int GetDriverOsdPos() const { return overlays_[kDriver].anchor; }
    void SetDriver(int v);
    void SetDriverOsd(int x, int y, int anchor);
    int IsLicenseNum() const { return overlays_[kLicense].enabled; }
    int GetLicenseNumOsdLeft() const { return overlays_[kLicense].left; }
    int GetLicenseNumOsdTop() const { return overlays_[kLicense].top; }
    int GetLicenseNumOsdPos() const { return overlays_[kLicense].anchor; }
    void SetLicenseNum(int v);
    void SetLicenseNumOsd(int x, int y, int anchor);

    int GetFilmMode() const { return filmMode_; }
    void SetFilmMode(int v);
    int GetWndNum() const { return wndNum_; }
    void SetWndNum(int v);
    int GetShowMap() const;
    int GetShowCurve() const;
    int GetShowAlarmType() const;
    int GetShowPicker() const;
    void SetShowPicker(int v);
    int GetHidePicker() const;

    // The cached settings by their keys ("WATERMARK", "OSDLEFT", "TYPE" ...).
    // SetValues writes several at once, as the settings dialog's OK writes
    // what the user changed in it: one write under the file's lock over the
    // file as it stands then, so that what another copy of the program wrote
    // to any other key stays. The fields take the values only when the file
    // took them; false (nothing changed) when it could not be written or a
    // key is not one of the cached ones.
    bool SetValues(const std::map<std::string, int>& values);
    // The cached value of a key; def for a key that is not one of them.
    int GetValue(const std::string& key, int def = 0) const;

    // Other settings.
    void LoadAutoCheck();
    int IsAutoCheck() const { return autoCheck_; }
    void SetAutoCheck(int v);
    int GetCheckState(int n) const;
    void SetCheckState(int n, int v);
    int GetTwoFrameDiffTime() const;
    int GetSavePassword() const;
    void SetSavePassword(int v);
    std::string GetAppTitle() const;
    void SetAppTitle(const std::string& text);
    void GetSensorAxes(int* x, int* y, int* z, int* gy) const;
    void SetSensorAxes(int x, int y, int z, int gy);
    // The password of the built-in administrator account (see CUserMgr).
    std::string GetAdminPassword() const;

    // Splits a whole command-line text into its tokens (quoted paths kept
    // whole). Load takes argv instead; this serves callers that hold a text.
    static void SplitCommandLine(const std::string& text, std::vector<std::string>& tokens);

    // Saved passwords of protected recordings (file authz.dat in the config
    // folder, readable by the user alone). The list is guarded by a lock:
    // GetPasswords hands out a copy, so other threads never see it change.
    void LoadPasswordFile();
    bool SavePasswordFile();
    // The password joins the list. Kept (the prompt's "Remember the password"
    // ticked), it also becomes the saved password and is written to the file;
    // otherwise it serves this run of the program only and never reaches the
    // disk. False, keeping nothing, for a password that does not fit
    // PasswordEntry (39 bytes and its terminating zero); the caller tells the user.
    bool AddPassword(const PasswordEntry* password, bool keep = true);
    bool AddPassword(const std::string& password, bool keep = true);
    // Makes a password already in the list the saved one and writes the file
    // (the prompt's, once it has opened the recording). False when it does
    // not fit PasswordEntry or the file could not be written.
    bool KeepPassword(const PasswordEntry* password);
    static bool FitsPasswordEntry(const std::string& password);
    // Forgets the saved password and every one given in this run. False when
    // the file could not be rewritten, so the saved one may still be on disk.
    bool ClearPasswords();
    void RebuildPasswordList();
    std::vector<PasswordEntry> GetPasswords() const;
    int GetPasswordCount() const;
    int HasSavedPassword() const;
    const std::string& GetPasswordFilePath() const { return passwordFile_; }

private:
    enum OverlayGroup { kIoAlarm = 0, kAcc, kDriver, kLicense, kOverlayCount };
    struct Overlay {
        int enabled = 0;
        int anchor = 0;
        int top = 70;
        int left = 60;
    };
    // A setting that Load reads into a field, and the whole numbers it may hold.
    struct CachedInt {
        const char* section;
        std::string key;
        int def;
        int* field;
        int low;
        int high;
    };
    std::vector<CachedInt> CachedInts();

    // The settings as stored: the user's file, and for what it lacks (all of
    // it, when it is damaged) the seed.
    class Stored {
    public:
        Stored(CIniFile file, const CIniFile& seed) : file_(std::move(file)), seed_(seed) {}
        bool IsDamaged() const { return file_.IsDamaged(); }
        std::optional<std::string> Lookup(const char* section, const std::string& key) const;
        // At most size - 1 characters (0: no limit).
        std::string GetText(const char* section, const std::string& key, const char* def, size_t size) const;
        // A whole number within low..high, else def; stray notes whether a
        // stored value was not one.
        int GetInt(const char* section, const std::string& key, int def, int low = INT_MIN, int high = INT_MAX,
                   bool* stray = nullptr) const;

    private:
        CIniFile file_;
        const CIniFile& seed_;
    };
    // The whole file, read once (nothing when there is no path yet).
    Stored ReadFile() const;
    // Fills the fields of the cached settings; report names on stderr the
    // stored values that are no whole number within their range.
    void ReadCachedInts(const Stored& file, bool report);
    // Names on stderr the stored numbers read at every call that are no
    // whole number within their range.
    void NoteStrayNumbers(const Stored& file) const;
    void NoteStray(const char* section, const std::string& key, int low, int high, int serving) const;
    // LANG within 1..COUNT, else the locale's language; stray notes whether
    // the stored value was not one.
    int LanguageIn(const Stored& file, bool* stray = nullptr) const;
    std::string LanguageFileIn(const Stored& file, int n) const;
    std::string LanguagePathIn(const Stored& file, int n) const;
    void ResolveLanguagePathIn(const Stored& file, std::string& path, const std::string& languageFile);
    int CountLanguageFiles() const;
    // Creates a missing file readable by the user alone before its first write.
    void PrepareFile() const;
    // A whole number within the number's range, else its default.
    int ReadInt(const SettingNumber& number) const;
    std::string ReadText(const char* section, const char* key, const char* def, size_t size) const;
    void WriteInt(const char* section, const char* key, int value) const;
    // False only when the file cannot keep the value (a write that fails is
    // not reported).
    bool WriteText(const char* section, const char* key, const std::string& value) const;
    void SetOverlayEnabled(OverlayGroup group, int v);
    void SetOverlayPlace(OverlayGroup group, int x, int y, int anchor);
    void ResolveOutputFolder(const Stored& file);
    void NoteCommandLineTarget(const std::vector<std::string>& args);

    std::string iniPath_;
    bool damaged_ = false;
    CIniFile seed_;                 // the data folder's Player.ini, read once
    std::string programFolder_;
    std::string programPath_;
    std::string dataFolder_;
    std::string configFolder_;
    int carTimeout_ = 1000;
    int mapType_ = 0;
    int fixGps_ = 0;
    int trackGps_ = 0;
    int rgb16_ = 0;
    int waterMark_ = 0;
    std::string outputFolder_;
    Overlay overlays_[kOverlayCount];
    std::string lastFolder_;
    std::string openFolder_;
    std::string openFile_;
    int autoCheck_ = 0;
    std::string passwordFile_;
    mutable std::mutex passwordLock_;   // guards the saved password and the list
    int savedFlag_ = 0;
    PasswordEntry savedPassword_{};
    std::vector<PasswordEntry> passwords_;
    int filmMode_ = 1;
    int wndNum_ = 2;
    int restart_ = 0;
    std::function<void()> associationCheck_;
    std::set<std::string> toldNotSaved_;    // folders whose notice this run has given
};
