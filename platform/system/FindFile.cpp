#include "platform/system/FindFile.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {

bool FileNameRoundTrips(const char* name, size_t n)
{
    const QByteArray bytes = QByteArray::fromRawData(name, qsizetype(n));
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
    return true;  // plain ASCII
}
namespace {

inline unsigned char AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Length of the UTF-8 sequence that starts at s[i] (at least 1, never past n).
inline size_t Utf8Length(const char* s, size_t i, size_t n)
{
    size_t len = 1;
    while (i + len < n && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
    return len;
}

// Wildcard match of a name (bytes) against a pattern in lower-case ASCII: "*" any run, "?" one
// character. Letters of the name are compared in lower case.
bool AsciiGlob(const std::string& pat, const char* name, size_t n)
{
    size_t p = 0, s = 0, starP = std::string::npos, starS = 0;
    while (s < n) {
        if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starS = s;
        } else if (p < pat.size() && pat[p] == '?') {
            ++p;
            s += Utf8Length(name, s, n);
        } else if (p < pat.size() && static_cast<unsigned char>(pat[p]) == AsciiLower(name[s])) {
            ++p;
            ++s;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            s = starS + Utf8Length(name, starS, n);
            starS = s;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

// The same on case-folded texts, for masks with letters beyond ASCII.
bool WideGlob(const QString& pat, const QString& name)
{
    qsizetype p = 0, s = 0, starP = -1, starS = 0;
    const qsizetype n = name.size();
    while (s < n) {
        if (p < pat.size() && pat[p] == u'*') {
            starP = p++;
            starS = s;
        } else if (p < pat.size() && (pat[p] == u'?' || pat[p] == name[s])) {
            ++p;
            ++s;
        } else if (starP >= 0) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == u'*') ++p;
    return p == pat.size();
}

struct Mask {
    enum Kind { All, Suffix, Ascii, Wide } kind = All;
    std::string text;  // Suffix: the lower-case ending; Ascii: the lower-case pattern
    QString wide;      // Wide: the case-folded pattern
};

std::vector<Mask> ParseMasks(const QString& masks)
{
    std::vector<Mask> out;
    for (const QString& part : masks.split(u';', Qt::SkipEmptyParts)) {
        const QString m = part.trimmed();
        if (m.isEmpty())
            continue;
        Mask mask;
        if (m == u"*" || m == u"*.*") {
            mask.kind = Mask::All;
        } else {
            bool ascii = true;
            for (QChar c : m) ascii = ascii && c.unicode() < 0x80;
            if (!ascii) {
                mask.kind = Mask::Wide;
                mask.wide = m.toCaseFolded();
            } else {
                const std::string lower = m.toLower().toStdString();
                const bool suffix =
                    lower.size() > 1 && lower[0] == '*' && lower.find_first_of("*?", 1) == std::string::npos;
                mask.kind = suffix ? Mask::Suffix : Mask::Ascii;
                mask.text = suffix ? lower.substr(1) : lower;
            }
        }
        out.push_back(std::move(mask));
    }
    return out;
}

bool Matches(const std::vector<Mask>& masks, const char* name, size_t n)
{
    for (const Mask& m : masks) {
        switch (m.kind) {
            case Mask::All:
                return true;
            case Mask::Suffix: {
                const size_t k = m.text.size();
                if (n < k)
                    break;
                const char* tail = name + (n - k);
                size_t i = 0;
                while (i < k && AsciiLower(tail[i]) == static_cast<unsigned char>(m.text[i])) ++i;
                if (i == k)
                    return true;
                break;
            }
            case Mask::Ascii:
                if (AsciiGlob(m.text, name, n))
                    return true;
                break;
            case Mask::Wide:
                if (WideGlob(m.wide, QFile::decodeName(QByteArray::fromRawData(name, int(n))).toCaseFolded()))
                    return true;
                break;
        }
    }
    return false;
}

// Name order: without regard to ASCII letter case, then by bytes, so that it is total and stable.
bool NameLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Closes a descriptor at the end of its scope, also when a match handler raises.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct DevIno {
    dev_t dev;
    ino_t ino;
    bool operator==(const DevIno& o) const { return dev == o.dev && ino == o.ino; }
};
struct DevInoHash {
    size_t operator()(const DevIno& d) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(d.ino) * 1000003ULL ^
                                               static_cast<unsigned long long>(d.dev));
    }
};

// One search: walks folders through directory descriptors, classifying entries by the type the
// directory reports and asking the file system only for links and unknown types.
class Walker {
public:
    Walker(const std::vector<Mask>& masks, bool subfolders, const FindFile::FileMatchEvent& onMatch,
           const std::atomic<bool>& abort)
        : masks_(masks), subfolders_(subfolders), onMatch_(onMatch), abort_(abort)
    {
    }

    void Run(const QString& location)
    {
        std::string path = QFile::encodeName(location).toStdString();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path.empty())
            return;
        const Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0)
            return;
        struct stat st;
        if (::fstat(fd.get(), &st) == 0)
            visited_.insert({st.st_dev, st.st_ino});
        if (path.back() != '/')
            path += '/';
        Walk(fd.get(), path);
    }

private:
    void Walk(int fd, std::string& path)
    {
        std::vector<std::string> files, folders;
        if (!ReadFolder(fd, files, folders))
            return;
        if (!files.empty() && !Searchable(fd))
            files.clear();  // listed, but no path reaches them
        // Nor does a path longer than the system takes.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&path](const std::string& f) { return path.size() + f.size() >= PATH_MAX; }),
                    files.end());
        if (!files.empty() && onMatch_) {
            std::sort(files.begin(), files.end(), NameLess);
            const QString folder = QFile::decodeName(QByteArray::fromRawData(path.data(), int(path.size())));
            for (const std::string& f : files) {
                if (abort_)
                    return;
                onMatch_(folder, QFile::decodeName(QByteArray::fromRawData(f.data(), int(f.size()))));
            }
        }
        std::sort(folders.begin(), folders.end(), NameLess);
        for (const std::string& name : folders) {
            if (abort_)
                return;
            const Fd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (sub.get() < 0)
                continue;  // unreadable or gone: passed over
            struct stat st;
            if (::fstat(sub.get(), &st) == 0 && visited_.insert({st.st_dev, st.st_ino}).second) {
                const size_t keep = path.size();
                path.append(name).push_back('/');
                Walk(sub.get(), path);
                path.resize(keep);
            }
        }
    }

    // The matching files and the sub-folders of the open folder fd; false when it cannot be read.
    bool ReadFolder(int fd, std::vector<std::string>& files, std::vector<std::string>& folders)
    {
        const int own = ::dup(fd);  // closedir closes the descriptor it was given
        if (own < 0)
            return false;
        DIR* dir = ::fdopendir(own);
        if (!dir) {
            ::close(own);
            return false;
        }
        while (const dirent* e = ::readdir(dir)) {
            if (abort_)
                break;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const size_t n = std::strlen(name);
            if (!FileNameRoundTrips(name, n))
                continue;  // a name that is not valid in the file name encoding: no path reaches it
            unsigned char type = e->d_type;
            if (type == DT_LNK || type == DT_UNKNOWN) {
                if (!subfolders_ && !Matches(masks_, name, n))
                    continue;
                struct stat st;
                if (::fstatat(fd, name, &st, 0) != 0)
                    continue;  // a dangling link
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_REG) {
                if (Matches(masks_, name, n))
                    files.emplace_back(name, n);
            } else if (type == DT_DIR && subfolders_) {
                folders.emplace_back(name, n);
            }
        }
        ::closedir(dir);
        return true;
    }

    // True when names in the open folder fd can be looked up (a folder that may be read but not
    // searched lists its files, and none of them can be opened).
    static bool Searchable(int fd)
    {
        struct stat st;
        return ::fstatat(fd, ".", &st, 0) == 0;
    }

    const std::vector<Mask>& masks_;
    const bool subfolders_;
    const FindFile::FileMatchEvent& onMatch_;
    const std::atomic<bool>& abort_;
    std::unordered_set<DevIno, DevInoHash> visited_;
};

}  // namespace

FindFile::~FindFile()
{
    abort_ = true;
    if (worker_.joinable())
        worker_.join();
}

void FindFile::Execute()
{
    Wait();
    abort_ = false;
    if (!threaded_) {
        Run();
        return;
    }
    worker_ = std::thread([this] {
        try {
            Run();
        } catch (...) {
            error_ = std::current_exception();
        }
    });
}

void FindFile::Wait()
{
    if (worker_.joinable())
        worker_.join();
    if (error_) {
        std::exception_ptr e = error_;
        error_ = nullptr;
        std::rethrow_exception(e);
    }
}

void FindFile::Run()
{
    if (onBegin_)
        onBegin_();
    const std::vector<Mask> masks = ParseMasks(fileName_);
    if (!masks.empty())
        Walker(masks, subfolders_, onMatch_, abort_).Run(location_);
    if (onFinish_)
        onFinish_();
}

}  // namespace platform
