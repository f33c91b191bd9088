#pragma once
// The properties window of a file: name, folder, type, size, dates, owner and permissions.
#include <QDialog>
#include <QFileDevice>
#include <QString>

class QFormLayout;

namespace platform {

class PropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PropertiesDialog(const QString& path, QWidget* parent = nullptr);

private:
    void AddRow(QFormLayout* form, const QString& label, const QString& objectName, const QString& value);
};

// Shows the properties window of the file without waiting for it; it frees itself when closed.
PropertiesDialog* ShowPropertiesDialog(const QString& path);

// The permission bits as "rwxr-xr--".
QString PermissionText(QFileDevice::Permissions p);

}  // namespace platform
