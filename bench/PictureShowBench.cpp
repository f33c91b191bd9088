// The picture show with 24-megapixel photos (6000 x 4000, baseline and progressive JPEG).
//
// 1. Preparation of one picture for a 1920 x 1080 show that fits pictures to the screen: reading
//    it as the show does (at the reduced scale the screen allows) and placing it in a frame,
//    against reading it at full size, in the same run. Each measurement runs in a process of its
//    own, so that its peak memory (VmHWM) is its own; the figures are medians of the runs.
// 2. The real show (TovraSaver.SCR /s) on an Xvfb server of its own at 1920 x 1080 with a list of
//    those photos: the time from its start to the first picture on the screen, and its peak
//    memory after a few pictures; and the same show of a 640 x 480 photo as the reference for
//    what the program costs by itself.
//
//   bench_picture_show [runs]        (default 5)
#include "core/DbController.h"
#include "core/Schedule.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/system/Registry.h"
#include "platform/transition/PicShow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QSize kScreen(1920, 1080);
const QSize kPhoto(6000, 4000);
const QSize kSmall(640, 480);
const QColor kBase(200, 60, 40);

// A photo-like picture: the base colour with fine detail, so that it costs what a photo costs.
QImage Photo(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;  // -16..15
            row[3 * x] = uchar(std::clamp(kBase.red() + n + (x * 31 / image.width()), 0, 255));
            row[3 * x + 1] = uchar(std::clamp(kBase.green() + n, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(kBase.blue() - n + (y * 31 / image.height()), 0, 255));
        }
    }
    return image;
}

bool WritePhoto(const QString& path, bool progressive, QSize size = kPhoto)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(Photo(size));
}

long PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

long PeakKiBOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Child: prepares one picture and prints "<ms> <peak KiB> <read width>x<read height>".
int Prepare(const QString& file, bool reduced)
{
    QElapsedTimer clock;
    clock.start();
    QSize full;
    const auto fit = [](const QSize& size) { return TPicShow::PictureRect(size, kScreen, true, true).size(); };
    const QImage picture = reduced ? TPicShow::ReadPicture(file, &full, fit) : TPicShow::ReadPicture(file, &full);
    const QImage frame = TPicShow::PlacePicture(picture, kScreen, Qt::black, true, true, true);
    const qint64 ms = clock.elapsed();
    if (frame.isNull() || full != kPhoto)
        return 1;
    std::printf("%lld %ld %dx%d\n", static_cast<long long>(ms), PeakKiB(), picture.width(), picture.height());
    return 0;
}

struct Run {
    double ms = 0;
    long kib = 0;
    QString read;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

Run PrepareInChild(const QString& self, const QString& file, bool reduced)
{
    QProcess p;
    p.start(self, {QStringLiteral("--prepare"), file, reduced ? QStringLiteral("reduced") : QStringLiteral("full")});
    p.waitForFinished(120000);
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
    if (p.exitCode() != 0 || out.size() != 3)
        return {};
    return {out[0].toDouble(), out[1].toLong(), QString::fromLatin1(out[2])};
}

void PreparationFigures(const QString& self, const QString& file, const char* kind, int runs)
{
    for (const bool reduced : {false, true}) {
        std::vector<double> ms, mib;
        QString read;
        for (int i = 0; i < runs; ++i) {
            const Run r = PrepareInChild(self, file, reduced);
            if (r.read.isEmpty()) {
                std::printf("  %s %s: failed\n", kind, reduced ? "reduced" : "full");
                return;
            }
            ms.push_back(r.ms);
            mib.push_back(r.kib / 1024.0);
            read = r.read;
        }
        std::printf("  %-11s %-7s read %-9s  preparation %6.0f ms  peak %6.1f MiB\n", kind, reduced ? "show" : "full",
                    qPrintable(read), Median(ms), Median(mib));
    }
}

// The real show -------------------------------------------------------------------------------

QColor CentrePixel(Display* d)
{
    XImage* xi =
        XGetImage(d, DefaultRootWindow(d), kScreen.width() / 2, kScreen.height() / 2, 1, 1, AllPlanes, ZPixmap);
    if (!xi)
        return {};
    const unsigned long p = XGetPixel(xi, 0, 0);
    XDestroyImage(xi);
    return QColor(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

bool NearBase(const QColor& c)
{
    return c.isValid() && std::abs(c.red() - kBase.red() - 15) <= 30 && std::abs(c.green() - kBase.green()) <= 30 &&
           std::abs(c.blue() - kBase.blue() - 15) <= 30;
}

struct ShowRun {
    double firstMs = -1;
    long peakKiB = 0;
};

ShowRun RunShow(const QString& display, const QString& home, int picturesToWait)
{
    Display* d = XOpenDisplay(display.toLatin1().constData());
    if (!d)
        return {};
    // Nothing of an earlier run on the screen.
    XSetWindowBackground(d, DefaultRootWindow(d), 0);
    XClearWindow(d, DefaultRootWindow(d));
    XSync(d, False);
    QProcess show;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("KESTRAVA_MESSENGER_SCOPE", "bench");
    show.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    show.start(QStringLiteral(KV_SAVER_PROGRAM), {QStringLiteral("/s")});
    ShowRun r;
    show.waitForStarted();
    while (clock.elapsed() < 30000 && show.state() == QProcess::Running) {
        if (NearBase(CentrePixel(d))) {
            r.firstMs = double(clock.elapsed());
            break;
        }
        QThread::msleep(5);
    }
    // A few more pictures (one second apart), then the peak memory of the whole show.
    const QDeadlineTimer more(picturesToWait * 2500);
    while (!more.hasExpired() && show.state() == QProcess::Running) QThread::msleep(50);
    r.peakKiB = PeakKiBOf(show.processId());
    show.terminate();
    show.waitForFinished(10000);
    XCloseDisplay(d);
    return r;
}

void ShowFigures(const char* label, const QStringList& photos, int runs)
{
    QTemporaryDir home;
    const QString install = home.path() + "/install";
    QDir().mkpath(install + "/Data");
    const QString db = install + "/Data/configuration.dat";
    if (QProcess::execute(QStringLiteral(KV_MKDB_PROGRAM), {db}) != 0) {
        std::printf("  cannot make the database\n");
        return;
    }
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, install);
    {
        TDbController dbc(db, DbPassword);
        TRLItem item;
        item.Name = QStringLiteral("Photos");
        item.FormType = 3;
        for (const QString& p : photos) item.Items.Add(p);
        const int list = dbc.AddRandomList(item);
        TScheduleRecord r;
        r.sname = QStringLiteral("Every day");
        r.RLs = {uint16_t(list)};
        r.Picture.picsize = 2;  // fitted to the screen
        r.Picture.style = 1;    // no effect: the picture at once
        r.Picture.step = 1;
        r.Picture.picinterval = 1;
        r.Picture.picbackground = QStringLiteral("clBlack");
        r.Flash.flashbackground = QStringLiteral("clBlack");
        TSchedule::CreateForFile(db, DbPassword)->AddSchedule(r);
    }
    QProcess xvfb;
    static int servers = 0;
    const QString display = QStringLiteral(":%1").arg(700 + (QCoreApplication::applicationPid() % 200) * 2 + servers++);
    xvfb.start(QStringLiteral("Xvfb"), {display, "-noreset", "-nolisten", "tcp", "-screen", "0", "1920x1080x24"});
    Display* probe = nullptr;
    for (int i = 0; i < 200 && !probe; ++i) {
        QThread::msleep(25);
        probe = XOpenDisplay(display.toLatin1().constData());
    }
    if (!probe) {
        std::printf("  Xvfb did not start\n");
        return;
    }
    XCloseDisplay(probe);
    std::vector<double> first, mib;
    for (int i = 0; i < runs; ++i) {
        const ShowRun r = RunShow(display, home.path(), 3);
        if (r.firstMs < 0) {
            std::printf("  run %d: no picture on the screen\n", i + 1);
            continue;
        }
        first.push_back(r.firstMs);
        mib.push_back(r.peakKiB / 1024.0);
    }
    std::printf(
        "  real show, %s: first picture %5.0f ms after start (median of %zu; the first tick comes "
        "1000 ms after the window), peak %6.1f MiB\n",
        label, Median(first), first.size(), Median(mib));
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--prepare"))
        return Prepare(args.value(2), args.value(3) == QStringLiteral("reduced"));
    const int runs = std::max(1, args.value(1, QStringLiteral("5")).toInt());

    QTemporaryDir dir;
    const QString baseline = dir.path() + "/baseline.jpg", progressive = dir.path() + "/progressive.jpg";
    if (!WritePhoto(baseline, false) || !WritePhoto(progressive, true)) {
        std::printf("cannot write the photos\n");
        return 1;
    }
    std::printf("24-megapixel photos (6000 x 4000) for a 1920 x 1080 show, fitted (medians of %d runs)\n", runs);
    PreparationFigures(args[0], baseline, "baseline", runs);
    PreparationFigures(args[0], progressive, "progressive", runs);
    // The same show with a small photo: what the program costs without the 24-megapixel pictures.
    const QString small = dir.path() + "/small.jpg";
    if (!WritePhoto(small, false, kSmall))
        return 1;
    ShowFigures("24 MP baseline and progressive", {baseline, progressive}, runs);
    ShowFigures("640 x 480 reference", {small}, runs);
    return 0;
}
