/*
 * Provides a Windows-style registry API backed by two text files, one for each of the
 * local-machine and current-user trees. Each file is loaded whole into an ordered map keyed by
 * case-folded path. The Reg* functions turn a handle into a tree, a key path and access rights
 * through resolve. Reads load the file without locking. Changes go through modifyTree, which holds
 * an exclusive file lock while it loads, edits and atomically replaces the file. Handles are heap
 * objects tracked in a mutex-guarded set, so a closed or foreign pointer is rejected.
 */
#include "dshow/winreg.h"

#include "dshow/wstring.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Tree { LocalMachine, CurrentUser };

// Stamped into every handle by newHandle and zeroed by RegCloseKey; resolve accepts a handle only
// if the live set holds it and this stamp is intact.
constexpr std::uint32_t kHandleMagic = 0x52454B59; // "REKY"
// Limit in UTF-8 bytes for each path component, enforced by joinPath.
constexpr std::size_t kMaxKeyNameLength = 255;
// Limit on a value name in the units WideLength counts, checked by RegSetValueExW.
constexpr std::size_t kMaxValueNameLength = 16383;
// Must be the exact first line of a tree file, or parseTree rejects the whole file.
constexpr std::string_view kFileHeader = "TAVRO-REGISTRY 1";

// Name is UTF-8 in its first-stored spelling; data holds the raw bytes the caller passed, whatever
// the type.
struct Value
{
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// Within one key, value names are unique ignoring ASCII case: parseTree refuses duplicates and
// RegSetValueExW replaces in place.
struct Key
{
    std::string path; // as first created, components separated by '\'
    std::vector<Value> values;
};

// Keys by their case-folded full path; the root key has the empty path.
using TreeData = std::map<std::string, Key>;

// Optional callback run before each tree file is written; a nonzero return is treated as an errno
// and aborts the write.
std::atomic<tavro::dshow::RegistryWriteHook> g_writeHook{nullptr};

// Lowers only ASCII letters, so UTF-8 bytes of other scripts stay as they are and match
// case-sensitively.
std::string fold(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Checks for a strict descendant on a component boundary: "a\b" is under "a", but "ab" and "a"
// itself are not. An empty parent means the root, so every path is under it, including the empty
// one.
bool isUnder(const std::string &folded, const std::string &foldedParent)
{
    if (foldedParent.empty())
        return true;
    return folded.size() > foldedParent.size() && folded.compare(0, foldedParent.size(), foldedParent) == 0
        && folded[foldedParent.size()] == '\\';
}

// Maps common errno values to registry statuses; any errno not listed yields the caller's
// fallback.
LSTATUS errnoToStatus(int error, LSTATUS fallback)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return fallback;
    }
}

// Whether the keys named in TAVRO_REGISTRY_DENY refuse a change of the key
// at `folded` (a folded path) in `tree`.
bool changeDenied(Tree tree, const std::string &folded)
{
    // The variable is read on every call, so changing it takes effect at once. Unset or empty
    // denies nothing.
    const char *denied = std::getenv(tavro::dshow::kRegistryDenyVariable);
    if (!denied || !*denied)
        return false;
    const std::string_view list(denied);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string_view::npos)
            end = list.size();
        // Entries are ';'-separated and matched ignoring ASCII case. An empty entry from a doubled
        // or trailing ';' matches neither prefix and is skipped.
        const std::string entry = fold(list.substr(start, end - start));
        start = end + 1;
        static constexpr std::string_view kMachine = "hkey_local_machine\\";
        static constexpr std::string_view kUser = "hkey_current_user\\";
        std::string_view key;
        if (tree == Tree::LocalMachine && entry.starts_with(kMachine))
            key = std::string_view(entry).substr(kMachine.size());
        else if (tree == Tree::CurrentUser && entry.starts_with(kUser))
            key = std::string_view(entry).substr(kUser.size());
        else
            continue;
        // An entry naming only the tree prefix leaves an empty key and denies nothing. Example:
        // "HKEY_CURRENT_USER\Software\X" denies "software\x" and "software\x\y", but not
        // "software\xy".
        if (!key.empty() && (folded == key || isUnder(folded, std::string(key))))
            return true;
    }
    return false;
}

// ---- handles ---------------------------------------------------------------

} // namespace

// The object an HKEY points to for keys opened or created here. Path uses the caller's spelling
// and is folded on each lookup.
struct HKEY__
{
    std::uint32_t magic = kHandleMagic;
    Tree tree = Tree::LocalMachine;
    std::string path;
    REGSAM access = 0;
};

namespace {

std::mutex g_handleMutex;
// Live handles. resolve dereferences a pointer only after finding it here, so a closed handle
// returns ERROR_INVALID_HANDLE.
std::unordered_set<HKEY> g_handles;

struct KeyRef
{
    Tree tree;
    std::string path;
    REGSAM access;
};

// The two predefined roots map to the empty path with full access and are never in the handle set.
// Other handles are copied out under the mutex, so callers never touch the handle object
// afterwards.
std::optional<KeyRef> resolve(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return KeyRef{Tree::LocalMachine, {}, KEY_ALL_ACCESS};
    if (key == HKEY_CURRENT_USER)
        return KeyRef{Tree::CurrentUser, {}, KEY_ALL_ACCESS};
    std::lock_guard lock(g_handleMutex);
    if (!g_handles.count(key) || key->magic != kHandleMagic)
        return std::nullopt;
    return KeyRef{key->tree, key->path, key->access};
}

// The access recorded is whatever the caller asked for; later calls check it bit by bit against
// the operation.
HKEY newHandle(Tree tree, std::string path, REGSAM access)
{
    auto *handle = new HKEY__;
    handle->tree = tree;
    handle->path = std::move(path);
    handle->access = access;
    std::lock_guard lock(g_handleMutex);
    g_handles.insert(handle);
    return handle;
}

// Joins a sub-key given by the caller to a key path; false for an empty
// component or an over-long name.
bool joinPath(const std::string &base, LPCWSTR subKey, std::string *out)
{
    // A null or empty sub-key leaves the loop unentered, so the result is the base path unchanged.
    const std::string sub = tavro::dshow::Utf16ToUtf8(tavro::dshow::WideView(subKey));
    std::string path = base;
    std::size_t start = 0;
    while (start < sub.size()) {
        std::size_t end = sub.find('\\', start);
        if (end == std::string::npos)
            end = sub.size();
        const std::size_t length = end - start;
        // Rejects a leading '\' and doubled separators, because each produces a zero-length
        // component.
        if (length == 0 || length > kMaxKeyNameLength)
            return false;
        if (!path.empty())
            path.push_back('\\');
        // Example: base "Software" with sub-key "A\B" becomes "Software\A\B"; an empty base gives
        // "A\B".
        path.append(sub, start, length);
        start = end + 1;
        if (end + 1 == sub.size())
            return false; // trailing separator
    }
    *out = std::move(path);
    return true;
}

// ---- storage ---------------------------------------------------------------

std::string homeDirectory()
{
    // HOME is used only when it is absolute. Otherwise the password database entry for the
    // effective user is tried, and an empty result means no location.
    if (const char *home = std::getenv("HOME"); home && *home == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::string treeFile(const std::string &directory, Tree tree)
{
    return directory + (tree == Tree::LocalMachine ? "/HKEY_LOCAL_MACHINE.reg" : "/HKEY_CURRENT_USER.reg");
}

// Percent-encodes control bytes, DEL and '%' itself, so tabs and newlines never appear raw in the
// tab- and line-delimited file. Example: a tab becomes "%09" and "%" becomes "%25".
std::string escape(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '%' || byte == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses escape, accepting either hex case. A '%' without two hex digits after it fails the
// whole line.
bool unescape(std::string_view text, std::string *out)
{
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// Odd length or any non-hex digit fails; the empty string decodes to empty data.
bool decodeHex(std::string_view text, std::string *out)
{
    if (text.size() % 2 != 0)
        return false;
    out->clear();
    out->reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// Keeps empty fields and always returns at least one, so fields[0] is safe to read for any line.
std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find('\t', start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

// Inserts every prefix of the path so no key exists without its parents. Example: "A\B\C" adds
// "a", "a\b" and "a\b\c", keeping the first spelling seen for each.
void addKeyWithParents(TreeData &tree, const std::string &path)
{
    std::size_t at = 0;
    while (true) {
        const std::size_t end = path.find('\\', at);
        const std::string prefix = path.substr(0, end);
        auto [it, inserted] = tree.try_emplace(fold(prefix));
        if (inserted)
            it->second.path = prefix;
        if (end == std::string::npos)
            return;
        at = end + 1;
    }
}

// Lines are either "K<tab>path" or "V<tab>path<tab>name<tab>type<tab>hexdata". Any malformed line
// fails the whole parse, and so does content without even the header line.
bool parseTree(const std::string &content, TreeData *tree)
{
    tree->clear();
    (*tree)[std::string()].path.clear();
    std::size_t start = 0;
    bool first = true;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (first) {
            if (line != kFileHeader)
                return false;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        const auto fields = splitTabs(line);
        std::string path;
        if (fields[0] == "K" && fields.size() == 2) {
            if (!unescape(fields[1], &path))
                return false;
            // The root is always present already, so an empty path needs no insertion.
            if (!path.empty())
                addKeyWithParents(*tree, path);
        } else if (fields[0] == "V" && fields.size() == 5) {
            Value value;
            if (!unescape(fields[1], &path) || !unescape(fields[2], &value.name) || !decodeHex(fields[4], &value.data))
                return false;
            const std::string type(fields[3]);
            // The type must be 1 to 10 decimal digits and fit in 32 bits. This check leaves
            // strtoull nothing to reject.
            if (type.empty() || type.size() > 10 || type.find_first_not_of("0123456789") != std::string::npos)
                return false;
            const unsigned long long number = std::strtoull(type.c_str(), nullptr, 10);
            if (number > 0xFFFFFFFFull)
                return false;
            value.type = static_cast<DWORD>(number);
            if (!path.empty())
                addKeyWithParents(*tree, path);
            Key &key = (*tree)[fold(path)];
            const std::string folded = fold(value.name);
            // Two values whose names differ only in ASCII case count as duplicates and make the
            // file invalid.
            for (const Value &existing : key.values) {
                if (fold(existing.name) == folded)
                    return false;
            }
            key.values.push_back(std::move(value));
        } else {
            return false;
        }
    }
    return !first;
}

// Map order sorts a parent before its children, since a prefix sorts first. The root gets no K
// line; its values are written as V lines with an empty path.
std::string serialiseTree(const TreeData &tree)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(kFileHeader);
    out.push_back('\n');
    for (const auto &[folded, key] : tree) {
        if (!folded.empty())
            out += "K\t" + escape(key.path) + "\n";
        for (const Value &value : key.values) {
            out += "V\t" + escape(key.path) + "\t" + escape(value.name) + "\t" + std::to_string(value.type) + "\t";
            for (char c : value.data) {
                const auto byte = static_cast<unsigned char>(c);
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 0xF]);
            }
            out.push_back('\n');
        }
    }
    return out;
}

LSTATUS loadTree(const std::string &file, TreeData *tree)
{
    tree->clear();
    (*tree)[std::string()].path.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is a valid empty tree holding only the root. Other open errors are mapped
    // through errnoToStatus.
    if (fd < 0)
        return errno == ENOENT ? ERROR_SUCCESS : errnoToStatus(errno, ERROR_CANTREAD);
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return errnoToStatus(error, ERROR_CANTREAD);
        }
        if (n == 0)
            break;
        // Reads the whole file into memory before parsing; a read interrupted by a signal is
        // retried.
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A file that exists but fails to parse, including an empty one, reports ERROR_BADDB and
    // leaves the tree partly filled.
    return parseTree(content, tree) ? ERROR_SUCCESS : ERROR_BADDB;
}

// Loops because write may accept fewer bytes than asked; EINTR retries, and any other error stops
// with errno still set for the caller.
bool writeAll(int fd, const std::string &content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

LSTATUS saveTree(const std::string &file, const TreeData &tree)
{
    // The hook runs before any file is touched, so a refusal leaves the old file as it was.
    if (const auto hook = g_writeHook.load()) {
        if (const int error = hook(file))
            return errnoToStatus(error, ERROR_CANTWRITE);
    }
    std::string temporary = file + ".XXXXXX";
    // The temporary file sits in the same directory as the target, so the rename below stays on
    // one file system and replaces the file atomically.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoToStatus(errno, ERROR_CANTWRITE);
    const std::string content = serialiseTree(tree);
    // fsync runs before the rename so the new contents are on disk before they replace the old
    // file. On failure the temporary is removed.
    if (!writeAll(fd, content) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return errnoToStatus(error, ERROR_CANTWRITE);
    }
    ::close(fd);
    // Readers see either the old file or the new one whole, which lets readTree skip the lock.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return errnoToStatus(error, ERROR_CANTWRITE);
    }
    return ERROR_SUCCESS;
}

// Creates each component with mode 0700, starting after the leading '/'. Example: "/a/b" tries
// "/a" and then "/a/b".
LSTATUS makeDirectory(const std::string &directory)
{
    std::size_t at = 1;
    while (true) {
        const std::size_t end = directory.find('/', at);
        const std::string prefix = directory.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errnoToStatus(errno, ERROR_CANTWRITE);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    struct stat info = {};
    // EEXIST is tolerated above, so this confirms the final path is really a directory and not
    // some other file.
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_SUCCESS;
}

// Runs `change` on the tree under the registry's exclusive lock and writes
// the tree back when `change` reports that it changed it.
template<typename Change>
LSTATUS modifyTree(Tree which, Change &&change)
{
    const std::string directory = tavro::dshow::RegistryDirectory();
    if (directory.empty())
        return ERROR_PATH_NOT_FOUND;
    if (const LSTATUS status = makeDirectory(directory))
        return status;
    const std::string lockPath = directory + "/registry.lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return errnoToStatus(errno, ERROR_CANTWRITE);
    // Blocks until the exclusive lock is held, retrying only when a signal interrupts the wait.
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) { }
    const std::string file = treeFile(directory, which);
    TreeData tree;
    LSTATUS status = loadTree(file, &tree);
    if (status == ERROR_SUCCESS) {
        bool changed = false;
        // The change sets `changed` only when it edited the tree, so lookups that find nothing to
        // do avoid a rewrite.
        status = change(tree, changed);
        if (status == ERROR_SUCCESS && changed)
            status = saveTree(file, tree);
    }
    ::close(lockFd); // releases the lock
    return status;
}

// Reads the tree without the lock: writers replace the file atomically.
LSTATUS readTree(Tree which, TreeData *tree)
{
    const std::string directory = tavro::dshow::RegistryDirectory();
    // With no registry location at all, reads see an empty tree holding only the root rather than
    // an error.
    if (directory.empty()) {
        tree->clear();
        (*tree)[std::string()].path.clear();
        return ERROR_SUCCESS;
    }
    return loadTree(treeFile(directory, which), tree);
}

// Linear search comparing ASCII-folded names.
const Value *findValue(const Key &key, const std::string &name)
{
    const std::string folded = fold(name);
    for (const Value &value : key.values) {
        if (fold(value.name) == folded)
            return &value;
    }
    return nullptr;
}

// Looks a value up for the two query functions.
LSTATUS queryValue(const KeyRef &ref, LPCWSTR valueName, Value *out)
{
    // Rights are checked against the handle before any file is read.
    if (!(ref.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    TreeData tree;
    if (const LSTATUS status = readTree(ref.tree, &tree))
        return status;
    const auto key = tree.find(fold(ref.path));
    // The handle's key may have been removed by another handle or process after it was opened.
    if (key == tree.end())
        return ERROR_KEY_DELETED;
    const Value *value = findValue(key->second, tavro::dshow::Utf16ToUtf8(tavro::dshow::WideView(valueName)));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    *out = *value;
    return ERROR_SUCCESS;
}

// Hands a found value to the caller of the two query functions: its type,
// and its bytes when the buffer holds them, or ERROR_MORE_DATA and the size
// it needs.
LSTATUS copyValueOut(const Value &value, LPDWORD type, void *data, LPDWORD cbData)
{
    // The type is reported even when the buffer is too small. With no buffer this is a size query:
    // only the size is written.
    if (type)
        *type = value.type;
    const auto size = static_cast<DWORD>(value.data.size());
    if (data) {
        // Callers guarantee cbData is non-null whenever data is.
        if (*cbData < size) {
            *cbData = size;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, value.data.data(), size);
    }
    if (cbData)
        *cbData = size;
    return ERROR_SUCCESS;
}

bool isStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Maps a stored type to its RRF_RT_ filter bit. Unknown types map to 0, so no flag combination
// accepts them.
DWORD typeFlag(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return RRF_RT_REG_NONE;
    case REG_SZ:
        return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ:
        return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY:
        return RRF_RT_REG_BINARY;
    case REG_DWORD:
        return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ:
        return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD:
        return RRF_RT_REG_QWORD;
    default:
        return 0;
    }
}

} // namespace

namespace tavro::dshow {

// Chooses, in order, an absolute override variable, an absolute XDG_CONFIG_HOME, then the home
// directory's .config, each with a fixed sub-directory appended. An empty result means no location
// could be found.
std::string RegistryDirectory()
{
    if (const char *overridden = std::getenv("TAVRO_REGISTRY_DIR"); overridden && *overridden == '/')
        return overridden;
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/TAVRO STUDIO/registry";
    const std::string home = homeDirectory();
    if (home.empty())
        return {};
    return home + "/.config/TAVRO STUDIO/registry";
}

// The hook is stored atomically, so it can be set while other threads write.
void SetRegistryWriteHook(RegistryWriteHook hook)
{
    g_writeHook.store(hook);
}

} // namespace tavro::dshow

extern "C" {

// Class, options and security attributes are ignored. The path is validated before the lock is
// taken, and the new handle is created only after the tree is saved.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/, DWORD /*dwOptions*/,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES * /*lpSecurityAttributes*/, PHKEY phkResult,
                        LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    const auto parent = resolve(hKey);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    std::string path;
    if (!joinPath(parent->path, lpSubKey, &path))
        return ERROR_INVALID_PARAMETER;
    bool created = false;
    const LSTATUS status = modifyTree(parent->tree, [&](TreeData &tree, bool &changed) -> LSTATUS {
        // The parent handle's own key must still exist in the freshly loaded tree.
        if (!tree.count(fold(parent->path)))
            return ERROR_KEY_DELETED;
        // An existing key is opened without needing KEY_CREATE_SUB_KEY on the parent and without a
        // write.
        if (tree.count(fold(path)))
            return ERROR_SUCCESS;
        // Creation needs create rights on the parent, and the deny list is checked against the new
        // key's full path.
        if (!(parent->access & KEY_CREATE_SUB_KEY) || changeDenied(parent->tree, fold(path)))
            return ERROR_ACCESS_DENIED;
        addKeyWithParents(tree, path);
        created = changed = true;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    *phkResult = newHandle(parent->tree, path, samDesired);
    // The handle is issued with samDesired, whichever branch ran inside the lock.
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Checks existence from an unlocked read, so the key can vanish before the handle is used; later
// calls then report ERROR_KEY_DELETED.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    const auto parent = resolve(hKey);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    std::string path;
    if (!joinPath(parent->path, lpSubKey, &path))
        return ERROR_INVALID_PARAMETER;
    TreeData tree;
    if (const LSTATUS status = readTree(parent->tree, &tree))
        return status;
    if (!tree.count(fold(path)))
        return ERROR_FILE_NOT_FOUND;
    *phkResult = newHandle(parent->tree, path, samDesired);
    return ERROR_SUCCESS;
}

// The predefined roots are never allocated, so closing them always succeeds and frees nothing.
LSTATUS RegCloseKey(HKEY hKey)
{
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    {
        std::lock_guard lock(g_handleMutex);
        if (!g_handles.erase(hKey))
            return ERROR_INVALID_HANDLE;
    }
    // The handle leaves the set before it is freed, so no other thread can resolve it in between.
    hKey->magic = 0;
    delete hKey;
    return ERROR_SUCCESS;
}

// Rights and the deny list are checked before the lock is taken, against the key the handle names.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE *lpData,
                       DWORD cbData)
{
    const auto ref = resolve(hKey);
    if (!ref)
        return ERROR_INVALID_HANDLE;
    if (!(ref->access & KEY_SET_VALUE) || changeDenied(ref->tree, fold(ref->path)))
        return ERROR_ACCESS_DENIED;
    // A null buffer is allowed only with zero size, which stores a value with empty data.
    if (!lpData && cbData != 0)
        return ERROR_INVALID_PARAMETER;
    if (tavro::dshow::WideLength(lpValueName) > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    Value value;
    value.name = tavro::dshow::Utf16ToUtf8(tavro::dshow::WideView(lpValueName));
    value.type = dwType;
    if (cbData)
        value.data.assign(reinterpret_cast<const char *>(lpData), cbData);
    return modifyTree(ref->tree, [&](TreeData &tree, bool &changed) -> LSTATUS {
        const auto key = tree.find(fold(ref->path));
        if (key == tree.end())
            return ERROR_KEY_DELETED;
        const std::string folded = fold(value.name);
        auto &values = key->second.values;
        bool replaced = false;
        for (Value &existing : values) {
            // A matching name keeps its stored spelling; only the type and data are replaced.
            if (fold(existing.name) == folded) {
                existing.type = value.type;
                existing.data = value.data;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            values.push_back(value);
        // Always marks the tree changed, so every call rewrites the file even when the value is
        // identical.
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData)
{
    // lpReserved must be null, and a buffer requires a size pointer to bound it.
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    const auto ref = resolve(hKey);
    if (!ref)
        return ERROR_INVALID_HANDLE;
    Value value;
    if (const LSTATUS status = queryValue(*ref, lpValueName, &value))
        return status;
    return copyValueOut(value, lpType, lpData, lpcbData);
}

// Unlike RegQueryValueExW, it can read through a sub-key and filter by type. String types come
// back with a terminator added when one is missing.
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, LPVOID pvData,
                     LPDWORD pcbData)
{
    // At least one RRF_RT_ type bit must be set, or no value could ever pass the type filter.
    if ((pvData && !pcbData) || (dwFlags & RRF_RT_ANY) == 0)
        return ERROR_INVALID_PARAMETER;
    const auto parent = resolve(hkey);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    KeyRef ref = *parent;
    if (lpSubKey && *lpSubKey) {
        if (!joinPath(parent->path, lpSubKey, &ref.path))
            return ERROR_INVALID_PARAMETER;
        // Reading through a sub-key needs only query rights, not the parent handle's access.
        ref.access = KEY_QUERY_VALUE;
    }
    Value value;
    if (const LSTATUS status = queryValue(ref, lpValue, &value))
        return status == ERROR_KEY_DELETED && ref.path != parent->path ? ERROR_FILE_NOT_FOUND : status;
    if (!(typeFlag(value.type) & dwFlags))
        return ERROR_UNSUPPORTED_TYPE;
    // Strings come back terminated even when they were stored without the
    // terminating null.
    if (isStringType(value.type)) {
        if (value.data.size() % 2 != 0)
            value.data.push_back('\0');
        const std::size_t n = value.data.size();
        // Example: "ab" stored as 4 UTF-16 bytes ends in 'b',0, so two zero bytes are added,
        // giving 6. A 5-byte value is first padded to 6 and then tested.
        if (n < 2 || value.data[n - 1] != '\0' || value.data[n - 2] != '\0')
            value.data.append(2, '\0');
    }
    return copyValueOut(value, pdwType, pvData, pcbData);
}

// A null or empty sub-key empties the handle's own key of sub-keys and values but keeps it.
// Otherwise the named key and its whole subtree are removed.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    const auto parent = resolve(hKey);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    std::string path;
    if (!joinPath(parent->path, lpSubKey, &path))
        return ERROR_INVALID_PARAMETER;
    // Computed outside the lambda because joinPath turns an empty sub-key into the parent path
    // itself.
    const bool keepKey = !lpSubKey || !*lpSubKey;
    return modifyTree(parent->tree, [&](TreeData &tree, bool &changed) -> LSTATUS {
        const std::string folded = fold(path);
        const auto key = tree.find(folded);
        if (key == tree.end())
            return keepKey ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        // The deny check covers the whole subtree before anything is erased, so a denied
        // descendant makes the call change nothing.
        for (const auto &entry : tree) {
            const std::string &name = entry.first;
            if ((name == folded || isUnder(name, folded)) && changeDenied(parent->tree, name))
                return ERROR_ACCESS_DENIED;
        }
        // Descendants are erased first; the key itself is skipped so the iterator `key` stays
        // valid for the step below.
        for (auto it = tree.begin(); it != tree.end();) {
            if (isUnder(it->first, folded) && it->first != folded)
                it = tree.erase(it);
            else
                ++it;
        }
        // The root, with its empty path, is never erased, only emptied of values.
        if (keepKey || folded.empty())
            key->second.values.clear();
        else
            tree.erase(key);
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // extern "C"
