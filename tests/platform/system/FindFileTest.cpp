/*
 * Tests platform::FindFile, a search that walks a folder, matches file names against
 * semicolon-separated masks and reports each match through a callback as a folder ending in '/'
 * plus a name. Most tests build a tree in a QTemporaryDir with MakeTree and go through Search,
 * which sets up one finder, runs it synchronously and turns each match into a path relative to the
 * tree's root, in the order reported. The expected lists fix both which files match and the walk
 * order: a folder's own files, sorted by name ignoring case, come before its subfolders. Other
 * tests cover link loops, the begin, match and finish events, aborting, threaded runs, exceptions
 * thrown by handlers, and folders or names the system cannot read, open or decode.
 */
#include "platform/system/FindFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>
#include <thread>

using kvtest::MakeTree;

namespace {

// The target is stored as given, so a relative target such as ".." resolves against the folder
// holding the link. ASSERT_EQ can only be used in a function returning void, and a failure returns
// from this helper, not from the calling test.
void Link(const QString& target, const QString& linkPath)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()), 0)
        << linkPath.toStdString();
}

// Runs a search and gives the matches as paths relative to root (folder + name).
QStringList Search(const QString& location, const QString& masks, const QString& root, bool subfolders = true)
{
    platform::FindFile finder;
    QStringList found;
    finder.SetFileName(masks);
    finder.SetLocation(location);
    finder.SetSubfolders(subfolders);
    // Every folder must end in '/', so folder + name is a full path, and cutting root.size() + 1
    // characters drops the root and its separator: root "/tmp/x" with the match "/tmp/x/A/" +
    // "a2.bmp" gives "A/a2.bmp".
    finder.SetOnFileMatch([&](const QString& folder, const QString& name) {
        EXPECT_TRUE(folder.endsWith('/')) << folder.toStdString();
        found << (folder + name).mid(root.size() + 1);
    });
    finder.Execute();
    return found;
}

// Semicolons separate the masks.
const QString kPictures = QStringLiteral("*.jpg;*.jpeg;*.bmp;*.gif");

}  // namespace

TEST(FindFile, FolderFilesInNameOrderBeforeSubFolders)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"b.JPG", "a.jpg", "c.txt", "Z/z1.gif", "A/a2.bmp", "A/B/deep.jpeg", "A/B/skip.png",
                          "m.jpg/inner.gif", "empty/"});
    // a.jpg before b.JPG shows names are sorted ignoring case. The subfolders A, m.jpg and Z
    // follow in that order, each walked down fully before the next (A/B/deep.jpeg comes before
    // m.jpg/inner.gif). The folder m.jpg is not reported although its name matches, c.txt and
    // skip.png match no mask, and the empty folder adds nothing.
    EXPECT_EQ(Search(tmp.path(), kPictures, tmp.path()),
              QStringList({"a.jpg", "b.JPG", "A/a2.bmp", "A/B/deep.jpeg", "m.jpg/inner.gif", "Z/z1.gif"}));
    // With subfolders off, only the root's own files are searched.
    EXPECT_EQ(Search(tmp.path(), kPictures, tmp.path(), false), QStringList({"a.jpg", "b.JPG"}));
}

TEST(FindFile, MasksIgnoreCase)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"x.JPG", "y.jpeg", "z.Bmp", "w.gif", ".gif", "a.jpg.txt", "b.jpgx", "c.png", "noext",
                          "Saver.SCR", "movie.swf",
                          QString::fromUtf8("\xC3\xA4"
                                            "bc.txt")});
    const QString abc = QString::fromUtf8(
        "\xC3\xA4"
        "bc.txt");
    struct Row {
        QString masks;
        QStringList want;
    } rows[] = {
        {kPictures, {".gif", "w.gif", "x.JPG", "y.jpeg", "z.Bmp"}},
        {"*.scr", {"Saver.SCR"}},
        {" *.swf ; *.SCR ", {"movie.swf", "Saver.SCR"}},
        {"?.gif", {"w.gif"}},
        {"*.jp*g", {"x.JPG", "y.jpeg"}},
        {"NOEXT", {"noext"}},
        {"?bc.*", {abc}},
        {QString::fromUtf8("\xC3\x84"
                           "BC*"),
         {abc}},
        {"", {}},
        {";;", {}},
        {"*.*",
         {".gif", "a.jpg.txt", "b.jpgx", "c.png", "movie.swf", "noext", "Saver.SCR", "w.gif", "x.JPG", "y.jpeg",
          "z.Bmp", abc}},
    };
    // From the rows: "" and ";;" match nothing, so an empty mask list does not mean every file.
    // Blanks around masks are dropped. "*" may match no characters, so ".gif" matches "*.gif",
    // while "?" needs exactly one, so "?.gif" gives only w.gif. "*.*" also matches "noext", a name
    // with no dot. The result order again ignores case, with "Saver.SCR" after "noext".
    for (const Row& r : rows) EXPECT_EQ(Search(tmp.path(), r.masks, tmp.path()), r.want) << r.masks.toStdString();
    // "*" and "*.*" are expected to select exactly the same files.
    EXPECT_EQ(Search(tmp.path(), "*", tmp.path()), Search(tmp.path(), "*.*", tmp.path()));
}

TEST(FindFile, LinkLoopsEndAndFoldersAreSearchedOnce)
{
    QTemporaryDir tmp, outside;
    MakeTree(tmp.path(), {"F/x.jpg", "F/S/y.gif"});
    MakeTree(outside.path(), {"E/e.jpg"});
    Link("..", tmp.path() + "/F/S/up");          // back to F
    Link(".", tmp.path() + "/F/self");           // F itself
    Link(tmp.path() + "/F", tmp.path() + "/L");  // F again, beside it
    Link(outside.path() + "/E", tmp.path() + "/F/ext");
    // F is searched once. The link L beside it and the links "self" and "S/up" inside it all lead
    // back to F, so none of them is walked again. The link "ext" leads to a folder not yet
    // searched, so it is walked and reported under the link's path, before S by name order.
    EXPECT_EQ(Search(tmp.path(), kPictures, tmp.path()), QStringList({"F/x.jpg", "F/ext/e.jpg", "F/S/y.gif"}));
    // Starting inside the loop ends as well.
    EXPECT_EQ(Search(tmp.path() + "/F/S", kPictures, tmp.path()),
              QStringList({"F/S/y.gif", "F/S/up/x.jpg", "F/S/up/ext/e.jpg"}));
}

TEST(FindFile, LinksToFilesCountButDanglingLinksAndSpecialFilesDoNot)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"r.txt"});
    Link(tmp.path() + "/r.txt", tmp.path() + "/l.jpg");
    Link(tmp.path() + "/nothing", tmp.path() + "/gone.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.path() + "/p.jpg").constData(), 0600), 0);
    // l.jpg counts by its own name even though its target is r.txt. The dangling gone.jpg and the
    // FIFO p.jpg are left out, although both names match.
    EXPECT_EQ(Search(tmp.path(), kPictures, tmp.path()), QStringList({"l.jpg"}));
}

TEST(FindFile, LocationForms)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"F/x.jpg"});
    // Trailing slashes do not double the separator in the reported folder. A missing location, a
    // file given as the location and an empty location all yield nothing, without failing.
    EXPECT_EQ(Search(tmp.path() + "/F///", kPictures, tmp.path()), QStringList({"F/x.jpg"}));
    EXPECT_EQ(Search(tmp.path() + "/missing", kPictures, tmp.path()), QStringList());
    EXPECT_EQ(Search(tmp.path() + "/F/x.jpg", kPictures, tmp.path()), QStringList());  // a file
    EXPECT_EQ(Search("", kPictures, tmp.path()), QStringList());
}

TEST(FindFile, EventsBeginOnceThenMatchesThenFinish)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"a.jpg", "S/b.jpg"});
    for (const QString& location : {tmp.path(), tmp.path() + "/missing"}) {
        platform::FindFile finder;
        QStringList events;
        finder.SetFileName(kPictures);
        finder.SetLocation(location);
        finder.SetOnSearchBegin([&] { events << "begin"; });
        finder.SetOnFileMatch([&](const QString&, const QString& name) { events << name; });
        finder.SetOnSearchFinish([&] { events << "finish"; });
        finder.Execute();
        finder.Execute();  // a second run reports everything again
        // begin and finish arrive once per Execute even when the location is missing. A second
        // Execute on the same finder repeats the whole sequence, so one finder can be run again.
        const QStringList once = location == tmp.path() ? QStringList({"begin", "a.jpg", "b.jpg", "finish"})
                                                        : QStringList({"begin", "finish"});
        EXPECT_EQ(events, once + once);
    }
}

TEST(FindFile, AbortStopsTheMatches)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"a.jpg", "b.jpg", "c.jpg", "S/d.jpg"});
    platform::FindFile finder;
    int matches = 0;
    finder.SetFileName(kPictures);
    finder.SetLocation(tmp.path());
    finder.SetOnFileMatch([&](const QString&, const QString&) {
        ++matches;
        // Abort called from inside the match callback stops the walk before the next match, so
        // only one of the four files is counted.
        finder.Abort();
    });
    finder.Execute();
    EXPECT_EQ(matches, 1);
}

TEST(FindFile, ThreadedSearchReportsTheSameOnItsOwnThread)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"a.jpg", "S/b.gif", "S/T/c.bmp", "d.txt"});
    platform::FindFile finder;
    QStringList found;
    std::thread::id matchThread;
    finder.SetFileName(kPictures);
    finder.SetLocation(tmp.path());
    finder.SetThreaded(true);
    finder.SetOnFileMatch([&](const QString& folder, const QString& name) {
        matchThread = std::this_thread::get_id();
        found << (folder + name).mid(tmp.path().size() + 1);
    });
    // With threading on, Execute starts the search, and Wait blocks until it ends. found is read
    // only after Wait, because the worker thread appends to it.
    finder.Execute();
    finder.Wait();
    EXPECT_EQ(found, QStringList({"a.jpg", "S/b.gif", "S/T/c.bmp"}));
    EXPECT_NE(matchThread, std::this_thread::get_id());
}

TEST(FindFile, HandlerErrorsReachTheCaller)
{
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"S/T/a.jpg"});
    // /proc/self/fd has one entry per descriptor this process holds open, so comparing the counts
    // shows whether the search closed the folders it opened.
    const auto openFiles = [] {
        return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    const auto before = openFiles();
    for (bool threaded : {false, true}) {
        platform::FindFile finder;
        finder.SetFileName(kPictures);
        finder.SetLocation(tmp.path());
        finder.SetThreaded(threaded);
        finder.SetOnFileMatch([](const QString&, const QString&) { throw std::runtime_error("disk"); });
        // In both modes the exception thrown by the handler reaches this thread through Execute or
        // Wait. Both calls sit inside one EXPECT_THROW, so the test does not fix which of them
        // throws.
        EXPECT_THROW(
            {
                finder.Execute();
                finder.Wait();
            },
            std::runtime_error)
            << threaded;
    }
    // Folders opened before the handler threw must be closed while the exception leaves the
    // search.
    EXPECT_EQ(openFiles(), before);  // no folder left open
}

// Root opens every folder, so as root the test runs again in a copy of this program as an
// unprivileged user (uid and gid 65534).
TEST(FindFile, UnreadableSubFolderIsPassedOver)
{
    // As root, a copy of this executable is placed in a new folder opened up with 0755 so the
    // lowered user can reach it. Only this test is run in the copy. HOME, TMPDIR and the working
    // folder point to /tmp, and XDG_RUNTIME_DIR is removed, so the child uses no folder of root's.
    if (::geteuid() == 0) {
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        const QString copy = bin.path() + "/findfile-test";
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        ASSERT_EQ(::chmod(QFile::encodeName(bin.path()).constData(), 0755), 0);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", "/tmp");
        env.insert("HOME", "/tmp");
        child.setProcessEnvironment(env);
        child.setWorkingDirectory("/tmp");
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Groups and the group ID are dropped before the user ID, because once setuid succeeds the
        // process may no longer change them. Any failure exits with 125, so the child never runs
        // as root.
        child.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(125);
        });
        child.start(copy, {"--gtest_filter=FindFile.UnreadableSubFolderIsPassedOver"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The output must show one passed test, so a filter that ran nothing, which also exits
        // with 0, does not count as a pass.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    QTemporaryDir tmp;
    MakeTree(tmp.path(), {"a.jpg", "B/hidden.jpg", "C/c.jpg", "D/d.jpg", "E/e.jpg", "E/F/f.jpg"});
    const QByteArray locked = QFile::encodeName(tmp.path() + "/B"), noRead = QFile::encodeName(tmp.path() + "/D"),
                     noSearch = QFile::encodeName(tmp.path() + "/E");
    // B allows nothing, D (0300) can be entered but not listed, and E (0400) can be listed but its
    // entries cannot be opened or checked.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    ASSERT_EQ(::chmod(noRead.constData(), 0300), 0);    // can pass through, cannot list
    ASSERT_EQ(::chmod(noSearch.constData(), 0400), 0);  // can list, cannot pass through
    const QStringList found = Search(tmp.path(), kPictures, tmp.path());
    // Existence is checked before the permissions are restored, to confirm that E/e.jpg cannot be
    // reached while E is 0400.
    const bool eListed = QFileInfo::exists(tmp.path() + "/E/e.jpg");
    ::chmod(locked.constData(), 0700);
    ::chmod(noRead.constData(), 0700);
    ::chmod(noSearch.constData(), 0700);
    // The permissions are restored before any assertion, so QTemporaryDir can remove the tree even
    // if an assertion ends the test.
    ASSERT_FALSE(eListed);  // as the changes see it: the file cannot be found
    // Only files in fully usable folders are found: nothing from B, D or E, and not E/F/f.jpg
    // either.
    EXPECT_EQ(found, QStringList({"a.jpg", "C/c.jpg"}));
}

TEST(FindFile, FilesWhosePathIsTooLongToOpenAreLeftOut)
{
    // A chain of folders walked level by level reaches files that no path names: each level
    // holds x.jpg, and only those the system can open by their path are listed.
    QTemporaryDir tmp;
    // Eighteen levels of 250-character names make a path of over 4500 bytes, beyond PATH_MAX.
    // mkdirat and openat therefore work relative to the previous level's descriptor, which is kept
    // in fds.
    const std::string level(250, 'd');
    std::vector<int> fds{::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < 18; ++i) {
        ASSERT_EQ(::mkdirat(fds.back(), level.c_str(), 0755), 0);
        fds.push_back(::openat(fds.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(fds.back(), 0);
        const int f = ::openat(fds.back(), "x.jpg", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(f, 0);
        ::close(f);
    }
    const QStringList found = Search(tmp.path(), kPictures, tmp.path());
    // Clean-up runs from the deepest level up: remove that level's x.jpg, close its descriptor,
    // then remove the level from its parent's descriptor.
    for (size_t i = fds.size() - 1; i > 0; --i) {  // QTemporaryDir cannot remove what no path names
        ::unlinkat(fds[i], "x.jpg", 0);
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], level.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);

    // PATH_MAX counts the terminating NUL, hence the -1; "/x.jpg" is 6 characters; each level adds
    // 251 (a slash plus 250). With PATH_MAX 4096 and a 20-character root, the calculation is (4096
    // - 1 - 20 - 6) / 251 = 16 listed files.
    const int reachable = int((PATH_MAX - 1 - QFile::encodeName(tmp.path()).size() - 6) / (level.size() + 1));
    // Some levels must lie beyond reach, or the test would not exercise the cut-off.
    ASSERT_LT(reachable, 18);
    ASSERT_EQ(found.size(), reachable);
    // The files arrive in depth order, the i-th lying i + 1 levels down.
    for (int i = 0; i < reachable; ++i)
        EXPECT_EQ(found[i], (QString::fromStdString(level) + "/").repeated(i + 1) + "x.jpg");
}

TEST(FindFile, NamesThatAreNotValidInTheFileNameEncodingAreLeftOut)
{
    // Linux allows any bytes in a name: "caf\xE9.jpg" (Latin-1) and a folder named so cannot
    // be reached through a decoded text, so they are not listed; a valid UTF-8 name is.
    QTemporaryDir tmp;
    const QByteArray root = QFile::encodeName(tmp.path());
    // The names are written as raw bytes through open, so no text conversion touches them. Only
    // the last of the three is valid UTF-8.
    for (const QByteArray& file : {QByteArray("/a.jpg"), QByteArray("/caf\xE9.jpg"), QByteArray("/z\xC3\xA9.jpg")}) {
        const int fd = ::open((root + file).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << file.toStdString();
        ::close(fd);
    }
    // A folder whose name is not valid in the encoding, holding a matching file that therefore has
    // no decodable path.
    ASSERT_EQ(::mkdir((root + "/bad\xFF").constData(), 0755), 0);
    const int fd = ::open((root + "/bad\xFF/in.jpg").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QStringList found = Search(tmp.path(), kPictures, tmp.path());
    EXPECT_EQ(found, QStringList({"a.jpg", QString::fromUtf8("z\xC3\xA9.jpg")}));
    // Each reported name, converted back to a path, must name an existing file.
    for (const QString& name : found) EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/" + name)) << name.toStdString();
}
