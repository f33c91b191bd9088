/*
 * Shows file and folder dialogs through a replaceable service and supplies file icons. FileDialogs
 * returns the service installed by SetFileDialogService, or a static QtFileDialogService when none
 * is installed. FakeFileDialogService installs itself on construction and puts the previous
 * service back on destruction, so fakes must be destroyed in the reverse order of their creation.
 * QtFilterOf turns pipe-separated filters into Qt's form for the real dialogs and for what the
 * fake records, and FileIcon keeps one icon per file type in a static cache.
 */
#include "core/dlgLib.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace dlgLib {
namespace {

FileDialogService*& Current()
{
    // The installed service; null means FileDialogs uses the real Qt dialogs.
    static FileDialogService* service = nullptr;
    return service;
}

// The description without its trailing bracketed part: "Bitmaps (*.bmp)" gives "Bitmaps".
QString BareDescription(QString description)
{
    // Only a bracket at the very end is removed, cut from its last "(": "Pics (jpg) (*.jpg)" gives
    // "Pics (jpg)".
    description = description.trimmed();
    if (description.endsWith(QLatin1Char(')'))) {
        const int open = description.lastIndexOf(QLatin1Char('('));
        if (open >= 0)
            description = description.left(open).trimmed();
    }
    return description;
}

}  // namespace

QString QtFilterOf(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Elements are read as description and pattern pairs, so a trailing description with no
    // pattern element after it is ignored.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Blank patterns are dropped: "Text| *.txt ; |Empty|" gives "Text (*.txt)", since the
        // Empty pair is left with no patterns.
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            continue;
        out << BareDescription(parts[i]) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QStringList> QtFileDialogService::OpenFiles(QWidget* parent, const QString& title, const QString& filter)
{
    QFileDialog dlg(parent, title, QString(), QtFilterOf(filter));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::ReadOnly);
    // A dialog accepted with nothing selected counts as cancelled.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles();
}

std::optional<QString> QtFileDialogService::SelectFolder(QWidget* parent, const QString& title)
{
    QFileDialog dlg(parent, title);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Adds hidden folders to the listing.
    dlg.setFilter(dlg.filter() | QDir::Hidden);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    // Only the first selected path is returned.
    return QDir::toNativeSeparators(dlg.selectedFiles().constFirst());
}

FileDialogService& FileDialogs()
{
    static QtFileDialogService real;
    return Current() ? *Current() : real;
}

FileDialogService* SetFileDialogService(FileDialogService* service)
{
    FileDialogService* previous = Current();
    Current() = service;
    return previous;
}

// previous_ is filled by installing this object, so the fake is in force for its whole lifetime.
FakeFileDialogService::FakeFileDialogService() : previous_(SetFileDialogService(this)) {}

FakeFileDialogService::~FakeFileDialogService()
{
    SetFileDialogService(previous_);
}

std::optional<QStringList> FakeFileDialogService::OpenFiles(QWidget*, const QString&, const QString& filter)
{
    // The filter is recorded even when the queue is empty and the request answers as cancelled; a
    // queued nullopt also answers as cancelled.
    filters << QtFilterOf(filter);
    return files.isEmpty() ? std::nullopt : files.dequeue();
}

std::optional<QString> FakeFileDialogService::SelectFolder(QWidget*, const QString&)
{
    return folders.isEmpty() ? std::nullopt : folders.dequeue();
}

QIcon FileIcon(const QString& path)
{
    static QHash<QString, QIcon> cache;
    static QFileIconProvider provider;
    const QFileInfo info(path);
    const bool exists = info.exists();
    // All missing paths share the key "-", all folders share "/", and files are keyed by MIME type
    // name. Two files of one MIME type therefore get the icon of whichever was looked up first.
    const QString key = !exists        ? QStringLiteral("-")
                        : info.isDir() ? QStringLiteral("/")
                                       : QMimeDatabase().mimeTypeForFile(info).name();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QIcon icon = !exists        ? provider.icon(QAbstractFileIconProvider::File)
                       : info.isDir() ? provider.icon(QAbstractFileIconProvider::Folder)
                                      : provider.icon(info);
    cache.insert(key, icon);
    return icon;
}

}  // namespace dlgLib
