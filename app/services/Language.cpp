/*
 * Serves interface texts by number from the current language file. LookupString answers from the
 * cache or reads the file and caches what it finds; Load and SetString drop cached texts that no
 * longer match the file. One lock covers the file name and the cache, so the two change together.
 */
#include "Language.h"
#include <cstdlib>
#include <fstream>
#include "IniFile.h"

namespace {
const char kSection[] = "STRING";
CLanguage* g_instance = nullptr;
}

CLanguage* CLanguage::GetInstance()
{
    // Created on the interface thread during start-up, before any worker.
    if (!g_instance)
        g_instance = new CLanguage;
    return g_instance;
}

void CLanguage::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

int CLanguage::Load(const std::string& path)
{
    CScopedLock guard(&lock_);
    if (path == currentFile_)
        return 0;
    std::ifstream probe(path, std::ios::binary);
    if (!probe.is_open())
        return 0;
    probe.close();
    currentFile_ = path;
    // The same ids name other texts in the new file.
    cache_.clear();
    return 1;
}

QString CLanguage::GetString(int id)
{
    QString text;
    // LookupString takes the lock itself; when it finds nothing, text stays empty.
    LookupString(id, text);
    return text;
}

bool CLanguage::LookupString(int id, QString& text)
{
    CScopedLock guard(&lock_);
    auto cached = cache_.find(id);
    if (cached != cache_.end()) {
        text = cached->second;
        return true;
    }
    if (currentFile_.empty())
        return false;
    const std::string key = std::to_string(id);
    QString value = QString::fromStdString(IniGetString(currentFile_, kSection, key.c_str(), ""));
    if (value.isEmpty())
        return false;   // not cached: a missing text is read again next time
    value.truncate(kMaxTextLength);
    cache_[id] = value;
    text = value;
    return true;
}

int CLanguage::SetString(const QString& key, const QString& text)
{
    CScopedLock guard(&lock_);
    if (currentFile_.empty())
        return 0;
    const std::string keyText = key.toStdString();
    if (!IniWriteString(currentFile_, kSection, keyText.c_str(), text.toStdString().c_str()))
        return 0;
    // The cache is keyed by the key's decimal value, as the file is.
    const int id = std::atoi(keyText.c_str());
    // Dropping the entry makes the next lookup read the text back from the file.
    return cache_.erase(id) > 0 ? 1 : 0;
}

std::string CLanguage::GetCurrentFile()
{
    CScopedLock guard(&lock_);
    return currentFile_;
}

QString TextNamingFile(int id, const std::string& path)
{
    // The path is inserted in a single arg call, so a "%1" inside it is not replaced.
    return CLanguage::GetInstance()->GetString(id).arg(QLatin1Char('\n') + QString::fromStdString(path));
}
