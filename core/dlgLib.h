#pragma once
// Common file dialogs: several files to open, a folder to choose. Filters are given as the
// programs write them ("Description|*.a;*.b|Other|*.c") and shown as Qt's filters.
//
// The dialogs go through a replaceable FileDialogService: the real one shows Qt's dialogs,
// tests install a fake that answers from a queue.
#include <QIcon>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace dlgLib {

// "All (*.a;*b)|*.a;*b|Bitmaps (*.bmp)|*.bmp" becomes "All (*.a *b);;Bitmaps (*.bmp)": each
// description loses its own bracketed part and takes the patterns that follow it. A pair
// without patterns is dropped.
QString QtFilterOf(const QString& filter);

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The files chosen, in the dialog's order; nothing when the dialog was cancelled.
    virtual std::optional<QStringList> OpenFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The folder chosen (as the dialog gives it, no separator added); nothing when cancelled.
    virtual std::optional<QString> SelectFolder(QWidget* parent, const QString& title) = 0;
};

// Qt's own dialogs, which list hidden files and folders as well.
class QtFileDialogService : public FileDialogService {
public:
    std::optional<QStringList> OpenFiles(QWidget* parent, const QString& title, const QString& filter) override;
    std::optional<QString> SelectFolder(QWidget* parent, const QString& title) override;
};

FileDialogService& FileDialogs();
// Installs service (not owned; nullptr puts the real one back) and returns the previous one.
FileDialogService* SetFileDialogService(FileDialogService* service);

// Test double: records each request and answers from queues (cancelled when empty).
class FakeFileDialogService : public FileDialogService {
public:
    FakeFileDialogService();
    ~FakeFileDialogService() override;
    FakeFileDialogService(const FakeFileDialogService&) = delete;
    FakeFileDialogService& operator=(const FakeFileDialogService&) = delete;

    std::optional<QStringList> OpenFiles(QWidget* parent, const QString& title, const QString& filter) override;
    std::optional<QString> SelectFolder(QWidget* parent, const QString& title) override;

    QQueue<std::optional<QStringList>> files;
    QQueue<std::optional<QString>> folders;
    QStringList filters;  // the Qt filter of each OpenFiles request

private:
    FileDialogService* previous_;
};

// The desktop's icon for a file or folder (by its type; a missing path gets the plain file
// icon). Icons are kept per type, so long lists cost one look-up per type.
QIcon FileIcon(const QString& path);

}  // namespace dlgLib

using namespace dlgLib;
