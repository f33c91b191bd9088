/*
 * Builds a read-only window describing one file from QFileInfo, QMimeDatabase and
 * QFileIconProvider. Each fact becomes one row of a form, shown as a selectable plain-text label,
 * with a Close button below the form. The unnamed-namespace helpers and PermissionText turn dates,
 * sizes and permission bits into text. ShowPropertiesDialog opens such a window without blocking
 * and lets it delete itself when closed.
 */
#include "platform/system/PropertiesDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace platform {
namespace {

QString DateText(const QDateTime& dt)
{
    // An invalid date, such as a time the file system does not record, gives an empty row rather
    // than placeholder text.
    return dt.isValid() ? QLocale().toString(dt.toLocalTime(), QLocale::LongFormat) : QString();
}

QString SizeText(qint64 bytes)
{
    const QLocale locale;
    // For 1536 bytes in an English locale this gives "1.50 KiB (1,536 bytes)".
    return QObject::tr("%1 (%2 bytes)").arg(locale.formattedDataSize(bytes), locale.toString(bytes));
}

}  // namespace

QString PermissionText(QFileDevice::Permissions p)
{
    // Owner, group and other in turn, each as read, write and execute, matching the letters below;
    // mode 0754 gives "rwxr-xr--".
    const QFileDevice::Permission bits[] = {QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
                                            QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
                                            QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};
    const char letters[] = "rwxrwxrwx";
    QString text;
    for (int i = 0; i < 9; ++i) text += (p & bits[i]) ? QChar(letters[i]) : QChar('-');
    return text;
}

PropertiesDialog::PropertiesDialog(const QString& path, QWidget* parent) : QDialog(parent)
{
    const QFileInfo info(path);
    setObjectName("PropertiesDialog");
    setWindowTitle(tr("%1 Properties").arg(info.fileName()));
    setWindowIcon(QFileIconProvider().icon(info));

    auto* form = new QFormLayout;
    AddRow(form, tr("Name:"), "labName", info.fileName());
    AddRow(form, tr("Folder:"), "labFolder", QDir::toNativeSeparators(info.absolutePath()));
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    AddRow(form, tr("Type:"), "labType", tr("%1 (%2)").arg(mime.comment(), mime.name()));
    AddRow(form, tr("Size:"), "labSize", SizeText(info.size()));
    const QDateTime born = info.birthTime();
    // Only the creation row is left out when the file system reports no birth time; the other date
    // rows are always added, possibly empty.
    if (born.isValid())
        AddRow(form, tr("Created:"), "labCreated", DateText(born));
    AddRow(form, tr("Modified:"), "labModified", DateText(info.lastModified()));
    AddRow(form, tr("Accessed:"), "labAccessed", DateText(info.lastRead()));
    AddRow(form, tr("Owner:"), "labOwner", tr("%1, group %2").arg(info.owner(), info.group()));
    AddRow(form, tr("Permissions:"), "labPermissions", PermissionText(info.permissions()));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->setObjectName("btClose");
    // The Close button emits rejected, so it closes through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void PropertiesDialog::AddRow(QFormLayout* form, const QString& label, const QString& objectName, const QString& value)
{
    // The label has no parent yet; addRow places it in the form, and the form belongs to the
    // dialog once the vertical layout takes it.
    auto* field = new QLabel(value);
    field->setObjectName(objectName);
    field->setTextFormat(Qt::PlainText);  // file names are never markup
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label, field);
}

PropertiesDialog* ShowPropertiesDialog(const QString& path)
{
    auto* dialog = new PropertiesDialog(path);
    // The returned pointer dangles once the user closes the window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

}  // namespace platform
