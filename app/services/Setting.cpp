#include "Setting.h"
#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "GpsReadings.h"
#include "IniFile.h"
#include "Language.h"
#include "PathUtil.h"
#include "PrivateFile.h"

namespace {
CSetting* g_instance = nullptr;

const char kLanguage[] = "LANGUAGE";
const char kMap[] = "MAP";
const char kVideo[] = "VIDEO";
const char kConfig[] = "CONFIG";
const char kSystem[] = "SYSTEM";
const char kCheckState[] = "CHEAKSTAT";    // spelled as stored
const char kConvert[] = "CONVERT";
const char kPassword[] = "PASSWORD";
const char kPicker[] = "Picker";
const char kApp[] = "APP";
const char kSensor[] = "SENSOR";
const char kUser[] = "USER";

// Says that a folder's name cannot be saved in the settings.
constexpr int kFolderNotSavedText = 10692;

const char kDefaultLongitude[] = "113.93428055555556";
const char kDefaultLatitude[] = "22.553338888888891";
// The built-in administrator's password, kept as a setting so it can be changed.
const char kDefaultAdminPassword[] = "739152";

// The whole numbers a setting may hold: a switch is on when it is not 0, as
// it has always been read, so it may hold any.
constexpr int kAny = INT_MIN, kAll = INT_MAX;

// Text values are read into buffers of this size, as the file has always been read.
constexpr size_t kTextSize = 260;

// Paths are never cut: a cut path names another folder.
constexpr size_t kNoLimit = 0;

// A saved map centre: two whole numbers of degrees at a place on earth.
bool MapCentrePossible(const std::string& longitude, const std::string& latitude)
{
    auto number = [](const std::string& text, double* value) {
        char* end = nullptr;
        errno = 0;
        *value = std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size() && errno == 0;
    };
    double lon = 0, lat = 0;
    return number(longitude, &lon) && number(latitude, &lat) && GpsPositionPossible(lon, lat);
}

// The keys of the four overlay groups, in the order of the groups, with the
// defaults of enabled, x and y.
struct OverlayKeys {
    const char* enabled;
    int enabledDef;
    const char* left;
    int leftDef;
    const char* top;
    int topDef;
    const char* anchor;
};
const OverlayKeys kOverlayKeys[] = {
    {"IOALARM", 1, "OSDLEFT", 10, "OSDTOP", 10, "OSDPOS"},
    {"ACC", 0, "ACCOSDLEFT", 10, "ACCOSDTOP", 50, "ACCOSDPOS"},
    {"DRIVER", 0, "DRIVEROSDLEFT", 10, "DRIVEROSDTOP", 30, "DRIVEROSDPOS"},
    {"LICENSENUM", 0, "LICENSENUMOSDLEFT", 10, "LICENSENUMOSDTOP", 70, "LICENSENUMOSDPOS"},
};

} // namespace

// A number read from the file at every call: its key, its default and the
// whole numbers it may hold.
struct SettingNumber {
    const char* section;
    std::string key;
    int def;
    int low = kAny;
    int high = kAll;
};

namespace {
const SettingNumber kShowMap{kVideo, "ShowMap", 1};
const SettingNumber kShowCurve{kVideo, "ShowCurve", 1};
const SettingNumber kShowAlarmType{kVideo, "ShowAlarmType", 1};
const SettingNumber kShowPicker{kPicker, "ShowPicker", 1};
const SettingNumber kHidePicker{kPicker, "HidePicker", 0};
const SettingNumber kTwoFrameDiffTime{kConvert, "TOWFRAMEDIFTIME", 300000, 0};
const SettingNumber kSavePassword{kPassword, "SAVE", 1};
const SettingNumber kSensorAxes[] = {{kSensor, "X", 1}, {kSensor, "Y", 1}, {kSensor, "Z", 1}, {kSensor, "GY", 1}};
const SettingNumber kLanguageCount{kLanguage, "COUNT", 1, 1};
constexpr int kCheckStates = 12;

SettingNumber CheckStateNumber(int n)
{
    return {kCheckState, "N" + std::to_string(n), 1};
}

// Every number read at every call but LANG, whose range COUNT gives.
std::vector<SettingNumber> FileNumbers()
{
    std::vector<SettingNumber> numbers = {kShowMap,      kShowCurve,    kShowAlarmType,
                                          kShowPicker,   kHidePicker,   kTwoFrameDiffTime,
                                          kSavePassword, kLanguageCount};
    numbers.insert(numbers.end(), std::begin(kSensorAxes), std::end(kSensorAxes));
    for (int n = 1; n <= kCheckStates; ++n)
        numbers.push_back(CheckStateNumber(n));
    return numbers;
}

// A whole number written as the program writes one: an optional sign and
// digits, nothing else ("1e308" and "12abc" are none), within int.
std::optional<int> WholeNumber(const std::string& text)
{
    const size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return std::nullopt;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || number < INT_MIN || number > INT_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}

// The settings file holds the built-in administrator's password: it is
// created readable by the user alone, whole or not at all.
bool CopySeedFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes;
    char buffer[4096];
    while (in && bytes.size() <= kMaxIniFileBytes) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (!in.eof() || bytes.size() > kMaxIniFileBytes) {
        fprintf(stderr, "tramvue: cannot read the seed settings %s\n", from.c_str());
        return false;
    }
    // Written in full under another name, then linked into place: a copy of
    // the program starting at the same moment may have seeded and written
    // the file already, and its file is kept.
    const std::string staged = to + ".seed";
    bool ok = WritePrivateFile(staged, bytes);
    if (ok && link(staged.c_str(), to.c_str()) != 0 && errno != EEXIST)
        ok = rename(staged.c_str(), to.c_str()) == 0;   // a file system without links
    const int error = errno;
    unlink(staged.c_str());
    if (!ok)
        fprintf(stderr, "tramvue: cannot create %s: %s\n", to.c_str(), strerror(error));
    return ok;
}

std::string EnsureSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}
}

CSetting* CSetting::GetInstance()
{
    // Created on the interface thread during start-up, before any worker.
    if (!g_instance)
        g_instance = new CSetting;
    return g_instance;
}

void CSetting::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

CSetting::CSetting() = default;
CSetting::~CSetting() = default;

void CSetting::SetFolders(const std::string& programPath, const std::string& dataFolder,
                          const std::string& configFolder)
{
    programPath_ = programPath;
    programFolder_ = programPath.empty() ? std::string() : FolderOf(programPath);
    dataFolder_ = EnsureSlash(dataFolder);
    configFolder_ = EnsureSlash(configFolder);
}

void CSetting::Load(const std::vector<std::string>& args)
{
    // 1. The program and its folders.
    if (programPath_.empty()) {
        programFolder_ = GetModuleFolder();
        programPath_ = programFolder_ + GetExeName();
    }
    if (dataFolder_.empty())
        dataFolder_ = ::GetDataFolder();
    if (configFolder_.empty())
        configFolder_ = GetAppDataFolder();
    CreateFolderTree(configFolder_);

    // 2, 3. Player.ini in the config folder, seeded from the data folder's copy.
    iniPath_ = configFolder_ + "Player.ini";
    const std::string seed = dataFolder_ + "Player.ini";
    if (!FileExists(iniPath_) && FileExists(seed))
        CopySeedFile(seed, iniPath_);
    // An older copy left readable to others is tightened (rewrites keep the mode).
    struct stat info {};
    if (stat(iniPath_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077))
        chmod(iniPath_.c_str(), info.st_mode & 0700);

    // What the file lacks, a fresh one would hold: the seed's values.
    seed_.Load(seed);

    // The whole file is read once; a damaged one gives the seed's values and the defaults.
    const Stored file = ReadFile();
    damaged_ = file.IsDamaged();
    if (damaged_)
        fprintf(stderr, "tramvue: the settings file %s is damaged; the defaults serve\n", iniPath_.c_str());

    // 4. Language.
    std::string languagePath;
    ResolveLanguagePathIn(file, languagePath, {});
    CLanguage::GetInstance()->Load(languagePath);

    // 5. The cached keys; the file keeps what it holds. The numbers read at
    // every call are noted here, once.
    ReadCachedInts(file, true);
    NoteStrayNumbers(file);
    ApplyRgb16();
    ApplyWaterMark();

    // 6, 7. Output and last folder.
    ResolveOutputFolder(file);
    lastFolder_ = file.GetText(kConfig, "LAST_FOLDER", "", kNoLimit);

    // 8. The recording named on the command line.
    NoteCommandLineTarget(args);

    // 9. Association check, only when nothing was named.
    if (openFolder_.empty() && openFile_.empty() && autoCheck_ && associationCheck_)
        associationCheck_();

    // 10.
    LoadPasswordFile();
}

void CSetting::Refresh()
{
    const Stored file = ReadFile();
    damaged_ = file.IsDamaged();
    if (damaged_)
        return;
    const int mapType = mapType_, rgb16 = rgb16_, waterMark = waterMark_;
    ReadCachedInts(file, false);
    mapType_ = mapType;
    if (rgb16_ != rgb16)
        ApplyRgb16();
    if (waterMark_ != waterMark)
        ApplyWaterMark();
}

void CSetting::ReadCachedInts(const Stored& file, bool report)
{
    for (const CachedInt& cached : CachedInts()) {
        bool stray = false;
        *cached.field = file.GetInt(cached.section, cached.key, cached.def, cached.low, cached.high, &stray);
        if (stray && report)
            NoteStray(cached.section, cached.key, cached.low, cached.high, cached.def);
    }
    if (mapType_ != 0 && mapType_ != 1 && mapType_ != 3) {
        // A kind no map knows (a damaged file) opens the built-in page.
        if (report)
            fprintf(stderr, "tramvue: [%s] TYPE in %s is no map kind (0, 1 or 3); 0 serves\n", kMap,
                    iniPath_.c_str());
        mapType_ = 0;
    }
}

void CSetting::NoteStrayNumbers(const Stored& file) const
{
    for (const SettingNumber& number : FileNumbers()) {
        bool stray = false;
        file.GetInt(number.section, number.key, number.def, number.low, number.high, &stray);
        if (stray)
            NoteStray(number.section, number.key, number.low, number.high, number.def);
    }
    bool stray = false;
    const int language = LanguageIn(file, &stray);
    if (stray)
        NoteStray(kLanguage, "LANG", 1, file.GetInt(kLanguageCount.section, kLanguageCount.key, kLanguageCount.def,
                                                     kLanguageCount.low, kLanguageCount.high),
                  language);
}

void CSetting::NoteStray(const char* section, const std::string& key, int low, int high, int serving) const
{
    fprintf(stderr, "tramvue: [%s] %s in %s is no whole number from %d to %d; %d serves\n", section, key.c_str(),
            iniPath_.c_str(), low, high, serving);
}

std::vector<CSetting::CachedInt> CSetting::CachedInts()
{
    // In the order the file has always been read.
    std::vector<CachedInt> keys = {
        {kMap, "TYPE", 0, &mapType_, kAny, kAll},
        {kMap, "FIXGPS", 0, &fixGps_, kAny, kAll},
        {kMap, "CARTIMEOUT", 2000, &carTimeout_, 0, kAll},
        {kMap, "TRACKGPS", 0, &trackGps_, kAny, kAll},
        {kVideo, "RGB16", 0, &rgb16_, kAny, kAll},
        {kVideo, "WATERMARK", 0, &waterMark_, kAny, kAll},
    };
    for (int group = 0; group < kOverlayCount; ++group) {
        const OverlayKeys& k = kOverlayKeys[group];
        Overlay& overlay = overlays_[group];
        // The settings dialog keeps the I/O alarm and ACC lines on the
        // picture; the driver and plate lines take any place it stores.
        const bool onPicture = group == kIoAlarm || group == kAcc;
        keys.insert(keys.end(), {{kVideo, k.enabled, k.enabledDef, &overlay.enabled, kAny, kAll},
                                 {kVideo, k.left, k.leftDef, &overlay.left, onPicture ? 0 : kAny,
                                  onPicture ? kMaxOverlayX : kAll},
                                 {kVideo, k.top, k.topDef, &overlay.top, onPicture ? 0 : kAny,
                                  onPicture ? kMaxOverlayY : kAll},
                                 {kVideo, k.anchor, 0, &overlay.anchor, 0, 1}});
    }
    keys.insert(keys.end(), {{kVideo, "FILMMODE", 1, &filmMode_, 0, 3},
                             {kVideo, "WNDNUM", 2, &wndNum_, 1, 3},
                             {kSystem, "AUTOCHK", 1, &autoCheck_, kAny, kAll}});
    return keys;
}

bool CSetting::SetValues(const std::map<std::string, int>& values)
{
    const std::vector<CachedInt> cached = CachedInts();
    std::vector<IniChange> changes;
    std::vector<std::pair<int*, int>> fields;
    for (const auto& value : values) {
        const auto found =
            std::find_if(cached.begin(), cached.end(), [&](const CachedInt& c) { return c.key == value.first; });
        if (found == cached.end())
            return false;
        changes.push_back({found->section, value.first, std::to_string(value.second)});
        fields.emplace_back(found->field, value.second);
    }
    if (changes.empty())
        return true;
    if (iniPath_.empty())
        return false;
    PrepareFile();
    if (!IniWriteChanges(iniPath_, changes))
        return false;
    const int rgb16 = rgb16_, waterMark = waterMark_;
    for (const auto& [field, value] : fields)
        *field = value;
    if (rgb16_ != rgb16)
        ApplyRgb16();
    if (waterMark_ != waterMark)
        ApplyWaterMark();
    return true;
}

int CSetting::GetValue(const std::string& key, int def) const
{
    for (const CachedInt& cached : const_cast<CSetting*>(this)->CachedInts()) {
        if (cached.key == key)
            return *cached.field;
    }
    return def;
}

void CSetting::ResolveOutputFolder(const Stored& file)
{
    const std::string stored = file.GetText(kConfig, "PATH", "", kNoLimit);
    if (!stored.empty() && IsFolder(stored)) {
        outputFolder_ = stored;
        return;
    }
    // Written files go to the user's videos folder, never beside the program;
    // the file keeps what it holds.
    outputFolder_ = EnsureSlash(GetVideosFolder()) + "Tramvue/";
    CreateFolderTree(outputFolder_);
}

void CSetting::NoteCommandLineTarget(const std::vector<std::string>& args)
{
    openFolder_.clear();
    openFile_.clear();
    // argv keeps every path whole: the second argument is the target, the
    // rest are ignored.
    if (args.size() < 2 || args[1].empty())
        return;
    const std::string& target = args[1];
    if (IsFolder(target))
        openFolder_ = EnsureSlash(target);
    else
        openFile_ = target;     // a missing path fails later, when it is opened
}

std::string CSetting::GetThemeFolder() const
{
    return dataFolder_ + "Theme/";
}

std::string CSetting::GetLogoPath() const
{
    return dataFolder_ + "Theme/logo/logo.png";
}

bool CSetting::SetOutputPath(const std::string& path)
{
    outputFolder_ = path;
    return WriteText(kConfig, "PATH", path);
}

bool CSetting::SetLastFolder(const std::string& path)
{
    lastFolder_ = path;
    return WriteText(kConfig, "LAST_FOLDER", path);
}

QString CSetting::FolderNotSavedNotice(const std::string& folder)
{
    if (!toldNotSaved_.insert(folder).second)
        return QString();
    // A control byte draws nothing of its own: the replacement mark shows where it stands.
    std::string shown;
    for (const char c : folder) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    return TextNamingFile(kFolderNotSavedText, shown);
}

CSetting::Stored CSetting::ReadFile() const
{
    CIniFile file;
    if (!iniPath_.empty())
        file.Load(iniPath_);
    return Stored(std::move(file), seed_);
}

std::optional<std::string> CSetting::Stored::Lookup(const char* section, const std::string& key) const
{
    if (std::optional<std::string> value = file_.Lookup(section, key.c_str()))
        return value;
    return seed_.Lookup(section, key.c_str());
}

std::string CSetting::Stored::GetText(const char* section, const std::string& key, const char* def,
                                      size_t size) const
{
    // As the file has always been read: cut to size - 1 characters.
    std::string value = Lookup(section, key).value_or(def);
    if (size > 0 && value.size() > size - 1)
        value.resize(size - 1);
    return value;
}

int CSetting::Stored::GetInt(const char* section, const std::string& key, int def, int low, int high,
                             bool* stray) const
{
    const std::optional<std::string> text = Lookup(section, key);
    if (!text || text->empty())
        return def;
    const std::optional<int> number = WholeNumber(*text);
    const bool inRange = number && *number >= low && *number <= high;
    if (stray)
        *stray = !inRange;
    return inRange ? *number : def;
}

int CSetting::GetLanguage() const
{
    return LanguageIn(ReadFile());
}

int CSetting::LanguageIn(const Stored& file, bool* stray) const
{
    // A language the list does not offer reads as the locale's, when the
    // list offers that one, as a missing LANG does.
    const int count = file.GetInt(kLanguageCount.section, kLanguageCount.key, kLanguageCount.def,
                                  kLanguageCount.low, kLanguageCount.high);
    const int locale = GetLocaleLanguage();
    return file.GetInt(kLanguage, "LANG", locale <= count ? locale : 1, 1, count, stray);
}

int CSetting::GetLocaleLanguage()
{
    // The first of these that is set names the language of messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value)
            continue;
        const std::string locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
            break;      // no language named: the program's own default, Chinese
        return strncasecmp(locale.c_str(), "zh", 2) == 0 ? 1 : 2;
    }
    return 1;
}

int CSetting::SetLanguage(int n)
{
    if (n == GetLanguage())
        return 0;
    WriteInt(kLanguage, "LANG", n);
    return 1;
}

std::string CSetting::GetLanguageFilePath(int n) const
{
    return LanguagePathIn(ReadFile(), n);
}

std::string CSetting::LanguagePathIn(const Stored& file, int n) const
{
    const std::string name = LanguageFileIn(file, n);
    // A file name only: a value that climbs out of the folder is not taken.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return dataFolder_ + "language/chinese";
    return dataFolder_ + "language/" + name;
}

std::string CSetting::LanguageFileIn(const Stored& file, int n) const
{
    return file.GetText(kLanguage, "FILE" + std::to_string(n), "chinese", kTextSize);
}

std::string CSetting::GetLanguageFile() const
{
    const Stored file = ReadFile();
    return LanguageFileIn(file, LanguageIn(file));
}

bool CSetting::IsEnglish() const
{
    return GetLanguageFile() == "english";
}

void CSetting::ResolveLanguagePath(std::string& path, const std::string& languageFile)
{
    ResolveLanguagePathIn(ReadFile(), path, languageFile);
}

void CSetting::ResolveLanguagePathIn(const Stored& file, std::string& path, const std::string& languageFile)
{
    int n = LanguageIn(file);
    const bool fromFile = !languageFile.empty() && FileExists(languageFile);
    if (fromFile) {
        const std::string lang = IniGetString(languageFile, kLanguage, "LANG", "chinese", kTextSize);
        n = strcasecmp(lang.c_str(), "chinese") == 0 ? 1 : 2;
    }
    path = LanguagePathIn(file, n);
    if (fromFile)
        SetLanguage(n);
}

std::vector<std::string> CSetting::GetLanguageNames(int* selected) const
{
    const Stored file = ReadFile();
    // A damaged COUNT (2147483647) would list names for ever.
    const int count = std::min(file.GetInt(kLanguageCount.section, kLanguageCount.key, kLanguageCount.def,
                                           kLanguageCount.low, kLanguageCount.high),
                               CountLanguageFiles());
    const int current = LanguageIn(file);
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(
            file.GetText(kLanguage, "NAME" + std::to_string(current) + std::to_string(i), "chinese", kTextSize));
    if (selected)
        *selected = current >= 1 && current <= count ? current - 1 : -1;
    return names;
}

int CSetting::CountLanguageFiles() const
{
    std::vector<DirEntry> entries;
    ListDirectory(dataFolder_ + "language/", entries);
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [](const DirEntry& e) { return e.isFile || e.isLink; }));
}

void CSetting::SetMapSettings(int type, int track, int fix)
{
    WriteInt(kMap, "TYPE", type);
    WriteInt(kMap, "FIXGPS", fix);
    WriteInt(kMap, "TRACKGPS", track);
    mapType_ = type;
    trackGps_ = track;
    fixGps_ = fix;
}

void CSetting::GetMapConfig(int* type, std::string& page, std::string& longitude, std::string& latitude) const
{
    if (type)
        *type = mapType_;
    page = ReadText(kMap, "ADDR", "", kNoLimit);
    if (page.empty() || !FileExists(page) || IsFolder(page)) {
        page = programFolder_;
        if (mapType_ == 0)
            page += "Map/google/gmap.html";
    }
    longitude = ReadText(kMap, "LONGITUDE", kDefaultLongitude, kTextSize);
    latitude = ReadText(kMap, "LATITUDE", kDefaultLatitude, kTextSize);
    // A centre that is no place on earth (a damaged file, or one saved from an
    // impossible reading by an earlier version) gives way to the default one.
    if (!MapCentrePossible(longitude, latitude)) {
        longitude = kDefaultLongitude;
        latitude = kDefaultLatitude;
    }
}

void CSetting::SetMapCenter(const std::string& longitude, const std::string& latitude)
{
    WriteText(kMap, "LONGITUDE", longitude);
    WriteText(kMap, "LATITUDE", latitude);
}

void CSetting::SetRgb16(int v)
{
    WriteInt(kVideo, "RGB16", v);
    rgb16_ = v;
    ApplyRgb16();
}

void CSetting::SetWaterMark(int v)
{
    WriteInt(kVideo, "WATERMARK", v);
    waterMark_ = v;
    ApplyWaterMark();
}

void CSetting::SetOverlayEnabled(OverlayGroup group, int v)
{
    WriteInt(kVideo, kOverlayKeys[group].enabled, v);
    overlays_[group].enabled = v;
}

void CSetting::SetOverlayPlace(OverlayGroup group, int x, int y, int anchor)
{
    WriteInt(kVideo, kOverlayKeys[group].left, x);
    WriteInt(kVideo, kOverlayKeys[group].top, y);
    WriteInt(kVideo, kOverlayKeys[group].anchor, anchor);
    overlays_[group].left = x;
    overlays_[group].top = y;
    overlays_[group].anchor = anchor;
}

void CSetting::SetIoAlarm(int v) { SetOverlayEnabled(kIoAlarm, v); }
void CSetting::SetOsd(int x, int y, int anchor) { SetOverlayPlace(kIoAlarm, x, y, anchor); }
void CSetting::SetAcc(int v) { SetOverlayEnabled(kAcc, v); }
void CSetting::SetAccOsd(int x, int y, int anchor) { SetOverlayPlace(kAcc, x, y, anchor); }
void CSetting::SetDriver(int v) { SetOverlayEnabled(kDriver, v); }
void CSetting::SetDriverOsd(int x, int y, int anchor) { SetOverlayPlace(kDriver, x, y, anchor); }
void CSetting::SetLicenseNum(int v) { SetOverlayEnabled(kLicense, v); }
void CSetting::SetLicenseNumOsd(int x, int y, int anchor) { SetOverlayPlace(kLicense, x, y, anchor); }

void CSetting::SetFilmMode(int v)
{
    filmMode_ = v;
    WriteInt(kVideo, "FILMMODE", v);
}

void CSetting::SetWndNum(int v)
{
    wndNum_ = v;
    WriteInt(kVideo, "WNDNUM", v);
}

int CSetting::GetShowMap() const { return ReadInt(kShowMap); }
int CSetting::GetShowCurve() const { return ReadInt(kShowCurve); }
int CSetting::GetShowAlarmType() const { return ReadInt(kShowAlarmType); }
int CSetting::GetShowPicker() const { return ReadInt(kShowPicker); }
void CSetting::SetShowPicker(int v) { WriteInt(kPicker, "ShowPicker", v); }
int CSetting::GetHidePicker() const { return ReadInt(kHidePicker); }

void CSetting::LoadAutoCheck()
{
    autoCheck_ = ReadInt({kSystem, "AUTOCHK", 1});
}

void CSetting::SetAutoCheck(int v)
{
    autoCheck_ = v;
    WriteInt(kSystem, "AUTOCHK", v);
}

int CSetting::GetCheckState(int n) const
{
    return ReadInt(CheckStateNumber(n));
}

void CSetting::SetCheckState(int n, int v)
{
    const std::string key = "N" + std::to_string(n);
    WriteInt(kCheckState, key.c_str(), v);
}

int CSetting::GetTwoFrameDiffTime() const { return ReadInt(kTwoFrameDiffTime); }
int CSetting::GetSavePassword() const { return ReadInt(kSavePassword); }
void CSetting::SetSavePassword(int v) { WriteInt(kPassword, "SAVE", v); }
std::string CSetting::GetAppTitle() const { return ReadText(kApp, "title", "", kTextSize); }
void CSetting::SetAppTitle(const std::string& text) { WriteText(kApp, "title", text); }

void CSetting::GetSensorAxes(int* x, int* y, int* z, int* gy) const
{
    const Stored file = ReadFile();
    int* const axes[] = {x, y, z, gy};
    for (size_t i = 0; i < std::size(axes); ++i) {
        const SettingNumber& axis = kSensorAxes[i];
        if (axes[i])
            *axes[i] = file.GetInt(axis.section, axis.key, axis.def, axis.low, axis.high);
    }
}

void CSetting::SetSensorAxes(int x, int y, int z, int gy)
{
    WriteInt(kSensor, "X", x);
    WriteInt(kSensor, "Y", y);
    WriteInt(kSensor, "Z", z);
    WriteInt(kSensor, "GY", gy);
}

std::string CSetting::GetAdminPassword() const
{
    return ReadText(kUser, "ADMIN_PASSWORD", kDefaultAdminPassword, kTextSize);
}

void CSetting::SplitCommandLine(const std::string& text, std::vector<std::string>& tokens)
{
    if (text.empty())
        return;
    std::vector<std::string> raw;
    size_t start = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ' ' && text[i - 1] == '"') {
            raw.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    raw.push_back(text.substr(start));
    for (std::string token : raw) {
        size_t b = token.find_first_not_of('"');
        token = b == std::string::npos ? std::string() : token.substr(b);
        size_t e = token.find_last_not_of('"');
        token = e == std::string::npos ? std::string() : token.substr(0, e + 1);
        b = token.find_first_not_of(' ');
        token = b == std::string::npos ? std::string() : token.substr(b);
        e = token.find_last_not_of(' ');
        token = e == std::string::npos ? std::string() : token.substr(0, e + 1);
        if (!token.empty())
            tokens.push_back(token);
    }
}

int CSetting::ReadInt(const SettingNumber& number) const
{
    return ReadFile().GetInt(number.section, number.key, number.def, number.low, number.high);
}

std::string CSetting::ReadText(const char* section, const char* key, const char* def, size_t size) const
{
    return ReadFile().GetText(section, key, def, size);
}

void CSetting::WriteInt(const char* section, const char* key, int value) const
{
    WriteText(section, key, std::to_string(value));
}

bool CSetting::WriteText(const char* section, const char* key, const std::string& value) const
{
    // A failed write is not reported; the cached field changes all the same.
    if (iniPath_.empty())
        return true;
    // A value that no line of the file can keep (a folder named with a
    // control byte) is not written: the file keeps the value before and
    // stays readable.
    if (!IniCanKeep({section, key, value})) {
        fprintf(stderr, "tramvue: [%s] %s is not saved in %s: its value holds a control character\n", section, key,
                iniPath_.c_str());
        return false;
    }
    PrepareFile();
    IniWriteString(iniPath_, section, key, value.c_str());
    return true;
}

void CSetting::PrepareFile() const
{
    // Without a seed the first write makes the file. It may come to hold the
    // administrator's password, as the seed's copy does: for the user alone.
    const int fd = open(iniPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        close(fd);
}
