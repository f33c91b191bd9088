// bench_randomlists [RUNS]: a tree of 100,000 pictures in 1,000 folders, then
//  - the picture editor opened on a list of all of them (rows shown and input taken), against
//    stat of every file in this process and `find -printf '%s'` of the tree;
//  - the search dialog's search of the tree for pictures, against `find` with the same masks;
//    how long the window went without handling events while it searched, how many rows had
//    arrived before it finished, and how long Stop took to end a running search.
// Medians of RUNS runs (default 7), each side measured in turn; the outputs are checked.
#include "agent/dialogs/fPictureRandomListEditor.h"
#include "agent/dialogs/fSearch.h"
#include "core/DbHelper.h"
#include "core/tovraconst.h"
#include "platform/database/Ado.h"
#include "ui_fRandomListEditor.h"
#include "ui_fSearch.h"

#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QStringList MakeTree(const QString& root)
{
    const char* exts[] = {"jpg", "JPG", "jpeg", "bmp", "gif"};
    QStringList files;
    files.reserve(100000);
    for (int t = 0; t < 10; ++t)
        for (int s = 0; s < 100; ++s) {
            const QString dir = root + QString("/top%1").arg(t) + (s ? QString("/sub%1").arg(s) : QString());
            QDir().mkpath(dir);
            for (int i = 0; i < 100; ++i) {
                const QString f = dir + QString("/Picture %1.%2").arg(i).arg(exts[(i + s) % 5]);
                QFile file(f);
                file.open(QIODevice::WriteOnly);
                file.write("x", (i % 7) + 1);
                files << f;
            }
        }
    return files;
}

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double RunFind(const QStringList& args, int* lines)
{
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.start("find", args);
    find.waitForFinished(-1);
    const double ms = Ms(t);
    if (lines)
        *lines = int(find.readAllStandardOutput().count('\n'));
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QTemporaryDir tmp;
    const QString db = tmp.path() + "/configuration.dat";
    {
        QFile schema(QStringLiteral(KV_SOURCE_DIR "/data/schema.sql"));
        schema.open(QIODevice::ReadOnly);
        platform::Connection::CreateDatabase(db, tovraconst::DbPassword, QString::fromUtf8(schema.readAll()));
    }
    TDbHelper::SetDefaultDatabaseFileForTesting(db);
    const QString root = tmp.path() + "/tree";
    std::printf("making 100,000 files in 1,000 folders ...\n");
    const QStringList files = MakeTree(root);
    bool ok = true;

    // ---- The editor on all of them ----
    std::vector<double> statMs, findStatMs, editorMs;
    int findLines = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        long long bytes = 0;
        for (const QString& f : files) {
            struct stat st;
            if (stat(QFile::encodeName(f).constData(), &st) == 0)
                bytes += st.st_size;
        }
        statMs.push_back(Ms(t));
        findStatMs.push_back(RunFind({root, "-type", "f", "-printf", "%s\\n"}, &findLines));

        TfrmPictureRandomListEditor editor;
        t.restart();
        editor.ClearEditor();
        editor.ui->txtName->setText("Long");
        editor.Files = files;
        editor.Mode = 2;
        editor.show();
        QTest::qWaitForWindowExposed(&editor);
        // Input is taken: a key press reaches the name box.
        QTest::keyClick(editor.ui->txtName, Qt::Key_End);
        QCoreApplication::processEvents();
        editorMs.push_back(Ms(t));
        if (editor.FileList().rowCount() != files.size() || !editor.ssTotal->text().startsWith("Total 100000 items")) {
            std::printf("editor shows %d rows, \"%s\"\n", editor.FileList().rowCount(),
                        qPrintable(editor.ssTotal->text()));
            ok = false;
        }
        editor.SetChangedValue(false);
        editor.reject();
    }
    if (findLines != files.size()) {
        std::printf("find saw %d files\n", findLines);
        ok = false;
    }
    std::printf(
        "editor on 100,000 files: median %.1f ms (stat in process %.1f ms, find -printf %.1f ms); "
        "ratio to find -printf %.2f\n",
        Median(editorMs), Median(statMs), Median(findStatMs), Median(editorMs) / Median(findStatMs));

    // ---- The search ----
    TfrmPictureRandomListEditor editor;
    editor.Kind = 3;
    std::vector<double> searchMs, findMs, gapMs, stopMs, walkMs;
    std::vector<double> rowsEarly;
    const QStringList findArgs = {root, "(",      "-iname", "*.jpg", "-o",     "-iname", "*.jpeg",
                                  "-o", "-iname", "*.bmp",  "-o",    "-iname", "*.gif",  ")"};
    for (int r = 0; r < runs; ++r) {
        int found = 0;
        findMs.push_back(RunFind(findArgs, &found));
        {
            // The folder walk alone, on this thread.
            std::atomic<bool> never{false};
            int walked = 0;
            QElapsedTimer w;
            w.start();
            SearchFolder(root + "/", true, 3, never, [&](TFoundFile&&) { ++walked; });
            walkMs.push_back(Ms(w));
            if (walked != found)
                ok = false;
        }

        TfrmSearch dialog(editor);
        dialog.show();
        dialog.ui->cboxFolder->setEditText(root);
        dialog.ui->chkSubFolder->setChecked(true);
        // The GUI thread's longest stretch without handling a timer, while the search runs.
        QElapsedTimer sinceTick;
        double longest = 0;
        int rowsBeforeEnd = 0;
        bool finished = false;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, Ms(sinceTick));
            sinceTick.restart();
            if (!finished)
                rowsBeforeEnd = std::max(rowsBeforeEnd, dialog.Found().rowCount());
        });
        QObject::connect(&dialog, &TfrmSearch::searchFinished, [&] { finished = true; });
        QElapsedTimer t;
        t.start();
        sinceTick.start();
        tick.start();
        dialog.ui->btSearch->click();
        while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        searchMs.push_back(Ms(t));
        tick.stop();
        gapMs.push_back(longest);
        rowsEarly.push_back(rowsBeforeEnd);
        if (dialog.Results.size() != found || dialog.Found().rowCount() != found) {
            std::printf("search found %d (%d rows), find %d\n", int(dialog.Results.size()), dialog.Found().rowCount(),
                        found);
            ok = false;
        }

        // Stop a running search shortly after it started.
        dialog.ui->btSearch->click();
        QTest::qWait(20);
        QElapsedTimer s;
        s.start();
        dialog.ui->btStop->click();
        stopMs.push_back(Ms(s));
        if (dialog.Searching())
            ok = false;
        dialog.reject();
    }
    std::printf("search of 100,000 files: median %.1f ms, find %.1f ms; ratio %.2f (target 1.5 or less)\n",
                Median(searchMs), Median(findMs), Median(searchMs) / Median(findMs));
    std::printf("the folder walk alone: median %.1f ms\n", Median(walkMs));
    std::printf("while searching: longest time without events %.1f ms; rows shown before the end %.0f\n", Median(gapMs),
                Median(rowsEarly));
    std::printf("stop: median %.2f ms, worst %.2f ms (target 100 ms)\n", Median(stopMs),
                *std::max_element(stopMs.begin(), stopMs.end()));
    TDbHelper::SetDefaultDatabaseFileForTesting(QString());
    return ok ? 0 : 1;
}
