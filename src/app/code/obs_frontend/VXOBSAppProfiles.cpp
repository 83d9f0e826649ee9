// Profiles: folders of engine output settings, each with its basic.ini, and
// the file names shared with the scene collections.

#include "VXOBSApp.h"

#include "EnginePaths.h"

#include <util/base.h>
#include <util/platform.h>

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringDecoder>

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Every config_save_safe call in this file passes this as its temporary-file suffix.
constexpr const char *kTempSuffix = "tmp";
constexpr const char *kProfileRoot = "basic/profiles";
constexpr const char *kSceneCollectionRoot = "basic/scenes";

} // namespace

// Decodes the name as UTF-8 and returns false for invalid UTF-8 or an empty name, leaving safe
// untouched. Each whitespace character becomes '_', while underscores, letters and digits are kept
// and everything else is dropped. For example, "My Show!" becomes "My_Show", and "!!!" keeps
// nothing, so it becomes "characters_only".
bool MakeSafeFileName(const std::string &name, std::string &safe)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(name.data(), qsizetype(name.size())));
    if (decoder.hasError() || text.isEmpty())
        return false;

    QString kept;
    // Walking UCS-4 code points means a letter outside the BMP is tested and kept as one
    // character, not as two surrogate halves.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c))
            kept += QLatin1Char('_');
        else if (c == U'_' || QChar::isLetter(c) || QChar::isDigit(c))
            kept += QString::fromUcs4(&c, 1);
    }
    if (kept.isEmpty())
        kept = QStringLiteral("characters_only");

    const QByteArray utf8 = kept.toUtf8();
    if (utf8.isEmpty())
        return false;
    safe = utf8.toStdString();
    return true;
}

// Takes the base path without its extension and appends ".extension" when one is given. While that
// path exists, it retries with a counter starting at 2, placed right after the base. For example,
// if "Show" and "Show2" exist, "Show" with no extension ends as "Show3". The loop has no upper
// bound.
void NextFreeFileName(std::string &path, const char *extension)
{
    const size_t base = path.size();
    const auto appendExtension = [&] {
        if (extension && *extension) {
            path += '.';
            path += extension;
        }
    };
    appendExtension();
    for (int counter = 2; os_file_exists(path.c_str()); ++counter) {
        path.resize(base);
        path += std::to_string(counter);
        appendExtension();
    }
}

// Rebuilds the profile map from each subfolder whose basic.ini opens as an existing file; other
// folders are skipped. The key is General.Name, or the folder name when Name is unset. If two
// folders carry the same name, try_emplace keeps whichever the directory iteration yields first. A
// missing root only warns and leaves profiles as it was.
void VXOBSApp::ScanProfiles()
{
    const fs::path root = profilesDir / kProfileRoot;
    if (!fs::exists(root)) {
        blog(LOG_WARNING, "Failed to get profiles config path");
        return;
    }

    std::map<std::string, ProfileInfo> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(root)) {
        if (!entry.is_directory())
            continue;
        const fs::path settings = entry.path() / "basic.ini";
        config_t *ini = nullptr;
        if (config_open(&ini, settings.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS)
            continue;
        const std::string folderName = entry.path().filename().string();
        const char *configured = config_get_string(ini, "General", "Name");
        const std::string name = configured ? configured : folderName;
        found.try_emplace(name, ProfileInfo{name, folderName, entry.path(), settings});
        config_close(ini);
    }
    // Replacing the map as a whole drops profiles whose folders are gone, and invalidates
    // references that AddProfile returned.
    profiles = std::move(found);
}

// Returns a copy, so the result stays usable after the map is rescanned or changed.
std::optional<ProfileInfo> VXOBSApp::FindProfile(const std::string &name) const
{
    const auto found = profiles.find(name);
    if (found == profiles.end())
        return std::nullopt;
    return found->second;
}

// Throws invalid_argument for a name already in the map or one with no safe form, and logic_error
// when the folder cannot be made. The folder can differ from the safe name: with "Show" taken, it
// becomes "Show2". The returned reference points into profiles.
ProfileInfo &VXOBSApp::AddProfile(const std::string &name)
{
    if (profiles.count(name))
        throw std::invalid_argument("Profile already exists: " + name);
    std::string safeName;
    if (!MakeSafeFileName(name, safeName))
        throw std::invalid_argument("Failed to create safe directory for new profile: " + name);

    std::string folder = profilesDir.string() + "/basic/profiles/" + safeName;
    NextFreeFileName(folder, nullptr);
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing.
    fs::create_directory(folder, error);
    if (error)
        throw std::logic_error("Failed to create directory for new profile: " + folder);

    const fs::path folderPath(folder);
    return profiles
        .insert_or_assign(name, ProfileInfo{name, folderPath.filename().string(), folderPath,
                                            folderPath / "basic.ini"})
        .first->second;
}

// If opening or creating the file fails, this throws before basicIni is touched. The previous
// config is saved before the swap so its unsaved changes persist, and it is closed only after
// applyBasicIniDefaults has run on the new one. userIni records both the profile name and the
// folder, so the choice is kept for the next start.
void VXOBSApp::SwitchToProfile(ProfileInfo profile)
{
    config_t *opened = nullptr;
    if (config_open(&opened, profile.settingsFile.c_str(), CONFIG_OPEN_ALWAYS) != CONFIG_SUCCESS)
        throw std::logic_error("failed to open configuration file of new profile: "
                               + profile.settingsFile.string());
    config_set_string(opened, "General", "Name", profile.name.c_str());
    config_save_safe(opened, kTempSuffix, nullptr);

    config_t *previous = basicIni;
    if (previous)
        config_save_safe(previous, kTempSuffix, nullptr);
    basicIni = opened;

    if (userIni) {
        config_set_string(userIni, "Basic", "Profile", profile.name.c_str());
        config_set_string(userIni, "Basic", "ProfileDir", profile.folderName.c_str());
        config_save_safe(userIni, kTempSuffix, nullptr);
    }
    applyBasicIniDefaults();
    config_close(previous);
}

// Creates each missing root in turn. The first failure is logged with its path and error, and
// false is returned without trying the second root.
bool EnsureProfileFolders(const fs::path &profilesDir, const fs::path &sceneCollectionsDir)
{
    const struct
    {
        fs::path root;
        const char *failure;
    } roots[] = {
        {profilesDir / kProfileRoot, "Failed to create user profile directory '%s'\n%s"},
        {sceneCollectionsDir / kSceneCollectionRoot,
         "Failed to create user scene collection directory '%s'\n%s"},
    };
    for (const auto &root : roots) {
        if (fs::exists(root.root))
            continue;
        try {
            fs::create_directories(root.root);
        } catch (const fs::filesystem_error &error) {
            blog(LOG_ERROR, root.failure, root.root.c_str(), error.what());
            return false;
        }
    }
    return true;
}

// Runs only when the old "basic" folder exists and the profile root does not. It copies the
// top-level files, except scenes.json, into profiles/Untitled, overwriting any there, and skips
// subfolders. Untitled is made only when a first file is copied. Any error stops the copy where it
// is, and later runs skip the migration because the root then exists.
void MigrateBasicProfile(const fs::path &profilesDir)
{
    const fs::path oldFolder = engineConfigRootPath() / "basic";
    if (!fs::exists(oldFolder))
        return;
    const fs::path profileRoot = profilesDir / kProfileRoot;
    if (fs::exists(profileRoot))
        return;
    try {
        fs::create_directories(profileRoot);
    } catch (const fs::filesystem_error &error) {
        blog(LOG_ERROR, "Failed to create profiles directory for migration from basic profile\n%s",
             error.what());
        return;
    }

    const fs::path profile = profileRoot / "Untitled";
    for (const fs::directory_entry &entry : fs::directory_iterator(oldFolder)) {
        if (entry.is_directory() || entry.path().filename() == "scenes.json")
            continue;
        try {
            if (!fs::exists(profile))
                fs::create_directory(profile);
        } catch (const fs::filesystem_error &error) {
            blog(LOG_ERROR, "Failed to create profile directory for 'Untitled'\n%s",
                 error.what());
            return;
        }
        try {
            fs::copy_file(entry.path(), profile / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        } catch (const fs::filesystem_error &error) {
            blog(LOG_ERROR, "Failed to copy basic profile file '%s' to new profile 'Untitled'\n%s",
                 entry.path().filename().c_str(), error.what());
            return;
        }
    }
}
