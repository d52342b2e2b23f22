#include "Setting.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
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

const char kDefaultLongitude[] = "113.93428055555556";
const char kDefaultLatitude[] = "22.553338888888891";
// The built-in administrator's password, kept as a setting so it can be changed.
const char kDefaultAdminPassword[] = "739152";

// Text values are read into buffers of this size, as the file has always been read.
constexpr size_t kTextSize = 260;

// Paths are never cut: a cut path names another folder.
constexpr size_t kNoLimit = 0;

// The seed settings file is a few kilobytes; anything far larger is not it.
constexpr size_t kSeedLimit = 1 << 20;

// The settings file holds the built-in administrator's password: it is
// created readable by the user alone, whole or not at all.
bool CopySeedFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes;
    char buffer[4096];
    while (in && bytes.size() <= kSeedLimit) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (!in.eof() || bytes.size() > kSeedLimit) {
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

    // 4. Language.
    std::string languagePath;
    ResolveLanguagePath(languagePath);
    CLanguage::GetInstance()->Load(languagePath);

    // 5. The cached keys, in the order the file has always been read.
    mapType_ = ReadInt(kMap, "TYPE", 0);
    if (mapType_ != 0 && mapType_ != 1 && mapType_ != 3)
        mapType_ = 0;   // a kind no map knows (a damaged file) opens the built-in page
    fixGps_ = ReadInt(kMap, "FIXGPS", 0);
    carTimeout_ = ReadInt(kMap, "CARTIMEOUT", 2000);
    trackGps_ = ReadInt(kMap, "TRACKGPS", 0);
    rgb16_ = ReadInt(kVideo, "RGB16", 0);
    ApplyRgb16();
    waterMark_ = ReadInt(kVideo, "WATERMARK", 0);
    ApplyWaterMark();
    LoadOverlay(kIoAlarm, "IOALARM", 1, "OSD", 10, 10);
    LoadOverlay(kAcc, "ACC", 0, "ACCOSD", 10, 50);
    LoadOverlay(kDriver, "DRIVER", 0, "DRIVEROSD", 10, 30);
    LoadOverlay(kLicense, "LICENSENUM", 0, "LICENSENUMOSD", 10, 70);
    filmMode_ = ReadInt(kVideo, "FILMMODE", 1);
    wndNum_ = ReadInt(kVideo, "WNDNUM", 2);
    if (wndNum_ <= 0 || wndNum_ > 3)
        wndNum_ = 2;            // the file keeps what it holds
    LoadAutoCheck();

    // 6, 7. Output and last folder.
    ResolveOutputFolder();
    lastFolder_ = ReadText(kConfig, "LAST_FOLDER", "", kNoLimit);

    // 8. The recording named on the command line.
    NoteCommandLineTarget(args);

    // 9. Association check, only when nothing was named.
    if (openFolder_.empty() && openFile_.empty() && autoCheck_ && associationCheck_)
        associationCheck_();

    // 10.
    LoadPasswordFile();
}

void CSetting::LoadOverlay(OverlayGroup group, const char* enabledKey, int enabledDef, const char* prefix, int left,
                           int top)
{
    Overlay& overlay = overlays_[group];
    const std::string base = prefix;
    overlay.enabled = ReadInt(kVideo, enabledKey, enabledDef);
    overlay.left = ReadInt(kVideo, (base + "LEFT").c_str(), left);
    overlay.top = ReadInt(kVideo, (base + "TOP").c_str(), top);
    overlay.anchor = ReadInt(kVideo, (base + "POS").c_str(), 0);
}

void CSetting::ResolveOutputFolder()
{
    const std::string stored = ReadText(kConfig, "PATH", "", kNoLimit);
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

void CSetting::SetOutputPath(const std::string& path)
{
    outputFolder_ = path;
    WriteText(kConfig, "PATH", path);
}

void CSetting::SetLastFolder(const std::string& path)
{
    lastFolder_ = path;
    WriteText(kConfig, "LAST_FOLDER", path);
}

int CSetting::GetLanguage() const
{
    return ReadInt(kLanguage, "LANG", GetLocaleLanguage());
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
            break;      // no language named: the program's own default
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
    const std::string key = "FILE" + std::to_string(n);
    const std::string name = ReadText(kLanguage, key.c_str(), "chinese", kTextSize);
    // A file name only: a value that climbs out of the folder is not taken.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return dataFolder_ + "language/chinese";
    return dataFolder_ + "language/" + name;
}

std::string CSetting::GetLanguageFile() const
{
    const std::string key = "FILE" + std::to_string(GetLanguage());
    return ReadText(kLanguage, key.c_str(), "chinese", kTextSize);
}

bool CSetting::IsEnglish() const
{
    return GetLanguageFile() == "english";
}

void CSetting::ResolveLanguagePath(std::string& path, const std::string& languageFile)
{
    int n = GetLanguage();
    const bool fromFile = !languageFile.empty() && FileExists(languageFile);
    if (fromFile) {
        const std::string lang = IniGetString(languageFile, kLanguage, "LANG", "chinese", kTextSize);
        n = strcasecmp(lang.c_str(), "chinese") == 0 ? 1 : 2;
    }
    path = GetLanguageFilePath(n);
    if (fromFile)
        SetLanguage(n);
}

std::vector<std::string> CSetting::GetLanguageNames(int* selected) const
{
    const int count = ReadInt(kLanguage, "COUNT", 1);
    const int current = GetLanguage();
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        const std::string key = "NAME" + std::to_string(current) + std::to_string(i);
        names.push_back(ReadText(kLanguage, key.c_str(), "chinese", kTextSize));
    }
    if (selected)
        *selected = current >= 1 && current <= count ? current - 1 : -1;
    return names;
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

void CSetting::SetOverlayEnabled(OverlayGroup group, const char* key, int v)
{
    WriteInt(kVideo, key, v);
    overlays_[group].enabled = v;
}

void CSetting::SetOverlayPlace(OverlayGroup group, const char* prefix, int x, int y, int anchor)
{
    const std::string base = prefix;
    WriteInt(kVideo, (base + "LEFT").c_str(), x);
    WriteInt(kVideo, (base + "TOP").c_str(), y);
    WriteInt(kVideo, (base + "POS").c_str(), anchor);
    overlays_[group].left = x;
    overlays_[group].top = y;
    overlays_[group].anchor = anchor;
}

void CSetting::SetIoAlarm(int v) { SetOverlayEnabled(kIoAlarm, "IOALARM", v); }
void CSetting::SetOsd(int x, int y, int anchor) { SetOverlayPlace(kIoAlarm, "OSD", x, y, anchor); }
void CSetting::SetAcc(int v) { SetOverlayEnabled(kAcc, "ACC", v); }
void CSetting::SetAccOsd(int x, int y, int anchor) { SetOverlayPlace(kAcc, "ACCOSD", x, y, anchor); }
void CSetting::SetDriver(int v) { SetOverlayEnabled(kDriver, "DRIVER", v); }
void CSetting::SetDriverOsd(int x, int y, int anchor) { SetOverlayPlace(kDriver, "DRIVEROSD", x, y, anchor); }
void CSetting::SetLicenseNum(int v) { SetOverlayEnabled(kLicense, "LICENSENUM", v); }
void CSetting::SetLicenseNumOsd(int x, int y, int anchor)
{
    SetOverlayPlace(kLicense, "LICENSENUMOSD", x, y, anchor);
}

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

int CSetting::GetShowMap() const { return ReadInt(kVideo, "ShowMap", 1); }
int CSetting::GetShowCurve() const { return ReadInt(kVideo, "ShowCurve", 1); }
int CSetting::GetShowAlarmType() const { return ReadInt(kVideo, "ShowAlarmType", 1); }
int CSetting::GetShowPicker() const { return ReadInt(kPicker, "ShowPicker", 1); }
void CSetting::SetShowPicker(int v) { WriteInt(kPicker, "ShowPicker", v); }
int CSetting::GetHidePicker() const { return ReadInt(kPicker, "HidePicker", 0); }

void CSetting::LoadAutoCheck()
{
    autoCheck_ = ReadInt(kSystem, "AUTOCHK", 1);
}

void CSetting::SetAutoCheck(int v)
{
    autoCheck_ = v;
    WriteInt(kSystem, "AUTOCHK", v);
}

int CSetting::GetCheckState(int n) const
{
    const std::string key = "N" + std::to_string(n);
    return ReadInt(kCheckState, key.c_str(), 1);
}

void CSetting::SetCheckState(int n, int v)
{
    const std::string key = "N" + std::to_string(n);
    WriteInt(kCheckState, key.c_str(), v);
}

int CSetting::GetTwoFrameDiffTime() const { return ReadInt(kConvert, "TOWFRAMEDIFTIME", 300000); }
int CSetting::GetSavePassword() const { return ReadInt(kPassword, "SAVE", 1); }
void CSetting::SetSavePassword(int v) { WriteInt(kPassword, "SAVE", v); }
std::string CSetting::GetAppTitle() const { return ReadText(kApp, "title", "", kTextSize); }
void CSetting::SetAppTitle(const std::string& text) { WriteText(kApp, "title", text); }

void CSetting::GetSensorAxes(int* x, int* y, int* z, int* gy) const
{
    if (x) *x = ReadInt(kSensor, "X", 1);
    if (y) *y = ReadInt(kSensor, "Y", 1);
    if (z) *z = ReadInt(kSensor, "Z", 1);
    if (gy) *gy = ReadInt(kSensor, "GY", 1);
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

int CSetting::ReadInt(const char* section, const char* key, int def) const
{
    return iniPath_.empty() ? def : IniGetInt(iniPath_, section, key, def);
}

std::string CSetting::ReadText(const char* section, const char* key, const char* def, size_t size) const
{
    return iniPath_.empty() ? std::string(def) : IniGetString(iniPath_, section, key, def, size);
}

void CSetting::WriteInt(const char* section, const char* key, int value) const
{
    WriteText(section, key, std::to_string(value));
}

void CSetting::WriteText(const char* section, const char* key, const std::string& value) const
{
    // A failed write is not reported; the cached field changes all the same.
    if (iniPath_.empty())
        return;
    // Without a seed the first write makes the file. It may come to hold the
    // administrator's password, as the seed's copy does: for the user alone.
    const int fd = open(iniPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        close(fd);
    IniWriteString(iniPath_, section, key, value.c_str());
}
