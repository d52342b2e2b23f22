// Combo boxes of the control library. CSkinComboBox paints its closed face
// from three skin images (left end, stretched middle, right end).
// CMRUComboBox keeps a most-recently-used list of texts in a profile (INI)
// file and fills its drop-down list from it (the login name history); it is
// painted as a plain combo box.
#pragma once
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QString>
#include <string>
#include <utility>
#include <vector>

class CIniFile;
struct IniChange;

class CSkinComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CSkinComboBox(QWidget* parent = nullptr);
    // Image files of the left end, right end and middle; empty for none.
    void SetBitmaps(const QString& left, const QString& right, const QString& middle);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage left_, right_, middle_;
    QFont font_;
};

class CMRUComboBox : public CSkinComboBox {
    Q_OBJECT
public:
    explicit CMRUComboBox(QWidget* parent = nullptr);
    ~CMRUComboBox() override;

    // The profile file that holds the list; by default the program's own
    // INI file in its config folder, found when first needed.
    void SetProfilePath(const std::string& path) { profilePath_ = path; }
    std::string GetProfilePath() const;

    void SetMRURegKey(const QString& section);
    QString GetMRURegKey() const { return section_; }
    // False, keeping the old format, when it holds no "%d".
    bool SetMRUValueFormat(const QString& format);
    QString GetMRUValueFormat() const { return format_; }
    // -1 for a count below 1 or a failed list; else the previous maximum when
    // a list existed, 0 when none did.
    int SetMaxMRUSize(int count);
    int GetMaxMRUSize() const { return maxSize_; }
    bool SetAutoSaveOnDestroy(bool on) { return std::exchange(saveOnDestroy_, on); }
    bool SetAutoSaveAfterAdd(bool on) { return std::exchange(saveAfterAdd_, on); }
    bool SetAutoRefreshAfterAdd(bool on) { return std::exchange(refreshAfterAdd_, on); }

    // With save after add, the list is read from the profile again and
    // written with the text on top in one go, keeping the names that another
    // copy of the program added meanwhile.
    bool AddToMRU(const QString& text);
    // Takes the text (exactly as given) out of the list as the profile holds
    // it now, in one write under the profile's lock; false when the profile
    // could not be written.
    bool RemoveFromMRU(const QString& text);
    bool LoadMRU();
    bool SaveMRU();
    void RefreshCtrl();
    void RemoveMRUEntry(int index);
    void ClearMRU();
    bool VerifyMRUParams() const;
    bool AllocNewMRU();

    // The entries, newest first (empty entries included).
    const std::vector<QString>& GetEntries() const { return entries_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string ValueName(int number) const;
    void PutOnTop(const QString& text);
    void ReadEntries(const CIniFile& file);
    std::vector<IniChange> EntryChanges() const;

    bool hasList_ = false;
    std::vector<QString> entries_;
    QString section_;
    QString format_;
    std::string profilePath_;
    int maxSize_ = 10;
    bool saveOnDestroy_ = true;
    bool saveAfterAdd_ = false;
    bool refreshAfterAdd_ = false;
    bool paramsChanged_ = false;
};
