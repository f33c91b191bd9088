/*
 * Tests the file helpers of ioLib against real files in temporary folders. The helpers cover
 * titles for list entries, display and type names, sizes and dates, the folder filter for
 * directory walks, the properties window, and an image size reader that reads only headers. Files
 * are written on the spot with WriteFile or copied from fixtures with CopyFixture. The check on an
 * unreadable file runs in a forked child without root rights, which passes its outcome back as the
 * exit code.
 */
#include "platform/KvError.h"
#include "core/ioLib.h"
#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QWidget>

namespace {

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // This uses EXPECT, not ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value. Returning the path lets calls sit inside the row tables.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QString CopyFixture(const QString& fixture, const QString& to)
{
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(kvtest::DataPath(fixture), to));
    return to;
}

// Runs f in a child process without root's right to read every file; its result is the
// child's exit code.
int RunUnprivileged(const std::function<int()>& f)
{
    // The child runs f and exits with its result. The parent waits and decodes the status.
    const pid_t pid = fork();
    if (pid == 0) {
        // Only a root process switches ids. The group is changed before the user, because after
        // setuid the process could no longer change its group. Exit code 100 marks a failed
        // switch.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 101 stands for a child that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace

TEST(ItemTitle, ScreenSaverDescriptionFileNameOrPath)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QDir(d).mkpath("folder.scr");
    struct Row {
        QString path;
        QString title;
    } rows[] = {
        {CopyFixture("pe/stars.scr", d + "/Stars.scr"), "Starry Night"},
        {CopyFixture("pe/stars.scr", d + "/Stars.SCR"), "Stars.SCR"},  // the extension is compared in its case
        {CopyFixture("pe/nostring1.scr", d + "/Plain.scr"), "Plain.scr"},
        {CopyFixture("pe/noresources.scr", d + "/Bare.scr"), "Bare.scr"},
        {CopyFixture("pe/notpe.scr", d + "/Text.scr"), "Text.scr"},
        {CopyFixture("pe/truncated-tail.scr", d + "/Cut.scr"), "Cut.scr"},
        {WriteFile(d + "/sea.jpg", "x"), "sea.jpg"},
        {d + "/folder.scr", d + "/folder.scr"},
        {"/nowhere/Stars.scr", "/nowhere/Stars.scr"},
        {"/nowhere/sea.jpg", "/nowhere/sea.jpg"},
    };
    // Only an existing screen saver with a readable description and the lower-case .scr extension
    // gives that description. Other existing files give their file name, while a folder or a
    // missing path gives the whole path.
    for (const Row& r : rows) EXPECT_EQ(ItemTitle(r.path), r.title) << r.path.toStdString();
}

TEST(ShellDisplayName, NameOfAnExistingPathOnly)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("Holiday Pictures");
    // Only an existing path gets a name. A folder's trailing slash is dropped, and a missing or
    // empty path gives an empty string.
    EXPECT_EQ(ShellDisplayName(WriteFile(tmp.path() + "/a b.txt", "1")), "a b.txt");
    EXPECT_EQ(ShellDisplayName(tmp.path() + "/Holiday Pictures/"), "Holiday Pictures");
    EXPECT_EQ(ShellDisplayName(tmp.path() + "/missing.txt"), "");
    EXPECT_EQ(ShellDisplayName(""), "");
}

TEST(FileSizeOf, SizeOfFilesOnly)
{
    QTemporaryDir tmp;
    EXPECT_EQ(FileSizeOf(WriteFile(tmp.path() + "/f.bin", QByteArray(5000, 'x'))), 5000);
    EXPECT_EQ(FileSizeOf(WriteFile(tmp.path() + "/empty", "")), 0);
    // A folder and a missing path both count as 0.
    EXPECT_EQ(FileSizeOf(tmp.path()), 0);
    EXPECT_EQ(FileSizeOf(tmp.path() + "/missing"), 0);
}

TEST(FileSizeOf, AnUnreadableFileRaises)
{
    QTemporaryDir tmp;
    // The folder is opened to others so the unprivileged child can reach the file. The file itself
    // then gets no permissions at all.
    QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) | QFile::ExeOther | QFile::ReadOther);
    const QString path = WriteFile(tmp.path() + "/secret.bin", "abc");
    QFile::setPermissions(path, {});
    const int rc = RunUnprivileged([&] {
        try {
            FileSizeOf(path);
            return 1;
        } catch (const KvError& e) {
            // The child returns 0 only for the expected message, 1 if nothing was raised and 2 for
            // any other message.
            return e.message().startsWith("Cannot open file \"" + path + "\".") ? 0 : 2;
        }
    });
    EXPECT_EQ(rc, 0);
}

TEST(FileDateOf, ModificationTimeOfFilesOnly)
{
    QTemporaryDir tmp;
    const QString path = WriteFile(tmp.path() + "/f.txt", "1");
    const QDateTime when(QDate(2021, 3, 14), QTime(15, 9, 26));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // Both the file time and EncodeDateTime use local time, so the values should match. A folder
    // or a missing path gives 0.
    EXPECT_DOUBLE_EQ(FileDateOf(path), EncodeDateTime(2021, 3, 14, 15, 9, 26));
    EXPECT_EQ(FileDateOf(tmp.path()), 0);
    EXPECT_EQ(FileDateOf(tmp.path() + "/missing"), 0);
}

TEST(ShellTypeName, TypeDescriptionOrNotFound)
{
    QTemporaryDir tmp;
    const QMimeDatabase db;
    // A missing or empty path gives "NOT FOUND!". An existing path gets the comment of its MIME
    // type from the MIME database.
    EXPECT_EQ(ShellTypeName(tmp.path() + "/missing.jpg"), "NOT FOUND!");
    EXPECT_EQ(ShellTypeName(""), "NOT FOUND!");
    const QString folderType = ShellTypeName(tmp.path());
    EXPECT_EQ(folderType, db.mimeTypeForName("inode/directory").comment());
    EXPECT_FALSE(folderType.isEmpty());
    QImage(4, 4, QImage::Format_RGB32).save(tmp.path() + "/p.jpg");
    EXPECT_EQ(ShellTypeName(tmp.path() + "/p.jpg"), db.mimeTypeForName("image/jpeg").comment());
    EXPECT_NE(ShellTypeName(tmp.path() + "/p.jpg"), folderType);
}

TEST(IsSubFolderEntry, OnlyPlainFolders)
{
    QTemporaryDir tmp;
    QDir d(tmp.path());
    d.mkpath("Sub");
    d.mkpath(".hidden");
    d.mkpath("locked");
    // locked is readable and searchable but writable by no one, which shows as faReadOnly.
    QFile::setPermissions(d.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    WriteFile(d.filePath("file.txt"), "1");
    // link is a symbolic link to Sub.
    QFile::link(d.filePath("Sub"), d.filePath("link"));
    struct Row {
        QString name;
        bool taken;
        int32_t attr;
    } rows[] = {
        {"Sub", true, faDirectory},
        {".hidden", false, faDirectory | faHidden},
        {"locked", false, faDirectory | faReadOnly},
        {"link", false, faDirectory | faSymLink},  // links are not followed: no loops
        {"file.txt", false, 0},
        {".", false, faDirectory},
        {"..", false, faDirectory},
    };
    // Only a visible, writable directory that is not a link and not "." or ".." is taken.
    for (const Row& r : rows) {
        const TSearchRec rec = SearchRecOf(QFileInfo(d.filePath(r.name)));
        EXPECT_EQ(rec.Name, r.name);
        EXPECT_EQ(rec.Attr, r.attr) << r.name.toStdString();
        EXPECT_EQ(IsSubFolderEntry(rec), r.taken) << r.name.toStdString();
    }
    QFile::setPermissions(d.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ShowProperties, OpensAWindowForFilesOnly)
{
    QTemporaryDir tmp;
    // The name contains markup, so the test can check that the dialog shows it as plain text.
    const QString path = WriteFile(tmp.path() + "/<b>notes<i>.txt", QByteArray(2048, 'n'));
    auto propertyWindows = [] {
        QList<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "PropertiesDialog" && w->isVisible())
                found << w;
        return found;
    };
    ShowProperties(tmp.path());
    ShowProperties(tmp.path() + "/missing.txt");
    // A folder or a missing file opens no window.
    EXPECT_TRUE(propertyWindows().isEmpty());

    ShowProperties(path);
    const auto windows = propertyWindows();
    ASSERT_EQ(windows.size(), 1);
    QWidget* w = windows.first();
    auto text = [w](const char* name) {
        auto* l = w->findChild<QLabel*>(name);
        return l ? l->text() : QString("<missing label>");
    };
    EXPECT_EQ(text("labName"), "<b>notes<i>.txt");
    EXPECT_EQ(w->findChild<QLabel*>("labName")->textFormat(), Qt::PlainText);
    EXPECT_EQ(text("labFolder"), tmp.path());
    EXPECT_TRUE(text("labSize").contains(QLocale().toString(2048))) << text("labSize").toStdString();
    EXPECT_TRUE(text("labType").contains("text/plain"));
    EXPECT_EQ(text("labPermissions").size(), 9);
    w->close();
    // Delivering the deferred deletes lets a window that is deleted on close go away before the
    // last check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(propertyWindows().isEmpty());
}

TEST(GetImageSize, SizeFromJpegAndBitmapHeaders)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QImage img(37, 21, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(d + "/base.jpg"));
    {
        // A progressive JPEG with a comment segment before the frame, and an upper-case extension,
        // must still give the size.
        QImageWriter w(d + "/prog.JPEG", "jpeg");
        w.setProgressiveScanWrite(true);
        w.setText("Comment", "a comment segment before the frame");
        ASSERT_TRUE(w.write(img));
    }
    ASSERT_TRUE(img.save(d + "/pic.bmp"));
    QByteArray topDown = ReadFile(d + "/pic.bmp");
    const int32_t negative = -21;
    // Offset 22 of a bitmap file holds the height. A negative height marks a top-down bitmap,
    // whose size must still read as 21.
    memcpy(topDown.data() + 22, &negative, 4);
    WriteFile(d + "/topdown.bmp", topDown);
    // An OS/2 bitmap: core header of 12 bytes with 16-bit width and height (3 x 2, 24 bits).
    QByteArray core("BM");
    core += QByteArray::fromHex(
        "3e000000"
        "00000000"
        "1a000000"
        "0c000000"
        "0300"
        "0200"
        "0100"
        "1800");
    core += QByteArray(24, '\x7f');
    WriteFile(d + "/os2.bmp", core);

    struct Row {
        QString file;
        int32_t w, h;
    } rows[] = {
        {"base.jpg", 37, 21}, {"prog.JPEG", 37, 21}, {"pic.bmp", 37, 21}, {"topdown.bmp", 37, 21}, {"os2.bmp", 3, 2}};
    for (const Row& r : rows) {
        int32_t w = -1, h = -1;
        EXPECT_TRUE(GetImageSize(d + "/" + r.file, w, h)) << r.file.toStdString();
        EXPECT_EQ(w, r.w) << r.file.toStdString();
        EXPECT_EQ(h, r.h) << r.file.toStdString();
        const QImage full(d + "/" + r.file);  // the same as a full decode
        if (!full.isNull())
            EXPECT_EQ(full.size(), QSize(r.w, r.h)) << r.file.toStdString();
    }
}

TEST(GetImageSize, OtherKindsAndMissingFilesLeaveTheSizeAlone)
{
    QTemporaryDir tmp;
    QImage(5, 5, QImage::Format_RGB32).save(tmp.path() + "/a.gif");
    QDir(tmp.path()).mkpath("folder.jpg");
    // A GIF is not a kind the reader handles. Like a missing file or a folder, it returns false
    // and leaves w and h untouched.
    for (const QString& path : {tmp.path() + "/a.gif", tmp.path() + "/missing.jpg", tmp.path() + "/folder.jpg"}) {
        int32_t w = -7, h = -8;
        EXPECT_FALSE(GetImageSize(path, w, h)) << path.toStdString();
        EXPECT_EQ(w, -7);
        EXPECT_EQ(h, -8);
    }
}

TEST(GetImageSize, DamagedPicturesRaise)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(d + "/good.jpg");
    const QByteArray jpeg = ReadFile(d + "/good.jpg");
    // sof is the offset of the baseline start-of-frame marker FF C0.
    const int sof = jpeg.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    img.save(d + "/good.bmp");
    QByteArray zeroWidth = ReadFile(d + "/good.bmp");
    // Offset 18 holds the width. Zeroing it makes a bitmap of width 0, which must raise.
    memset(zeroWidth.data() + 18, 0, 4);
    QByteArray lossless = jpeg;
    // Changing the marker to C3 makes it a lossless frame, which the reader rejects.
    lossless[sof + 1] = '\xc3';

    const QString bad[] = {
        WriteFile(d + "/text.jpg", "this is plain text"),
        WriteFile(d + "/empty.jpeg", ""),
        WriteFile(d + "/head.jpg", jpeg.left(sof + 4)),  // cut inside the frame header
        WriteFile(d + "/lossless.jpg", lossless),
        WriteFile(d + "/text.bmp", "BM"),
        WriteFile(d + "/png.bmp", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452")),
        WriteFile(d + "/zero.bmp", zeroWidth),
    };
    for (const QString& path : bad) {
        int32_t w = -1, h = -1;
        EXPECT_THROW(GetImageSize(path, w, h), KvError) << path.toStdString();
    }
    // Only the header is read: a picture cut after its frame header still gives its size.
    int32_t w = 0, h = 0;
    // sof + 12 keeps the marker and the frame header fields that hold height and width, and
    // nothing after them.
    EXPECT_TRUE(GetImageSize(WriteFile(d + "/cut.jpg", jpeg.left(sof + 12)), w, h));
    EXPECT_EQ(QSize(w, h), QSize(40, 30));
}

TEST(GetWindowsDir, PerUserDataFolderMadeOnFirstUse)
{
    kvtest::TempHome home;
    const QString dir = GetWindowsDir();
    // The folder is made under the temporary home's data folder on the first call.
    EXPECT_EQ(dir, home.dataHome() + "/kestrava-vurada");
    EXPECT_TRUE(QFileInfo(dir).isDir());
}
