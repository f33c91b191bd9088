#pragma once
// The About window (product name and version, program icon, the maker's logo that opens its
// web site, the notice) and the credits window that opens from it. Each is made for one
// showing.
#include "agent/dialogs/FramelessDialog.h"

namespace Ui {
class frmAbout;
class frmCredit;
}  // namespace Ui

// The maker's web site and support address.
inline const QString HomepageAddress = QStringLiteral("https://kestrava.brimlow.example/");
inline const QString SupportMailAddress = QStringLiteral("support@brimlow.example");

class TfrmAbout : public TFramelessDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner = nullptr);
    ~TfrmAbout() override;

    Ui::frmAbout* ui;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Image2Click();
    void btCreditClick();
};

class TfrmCredit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCredit(QWidget* owner = nullptr);
    ~TfrmCredit() override;

    Ui::frmCredit* ui;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

// Shows the About window modally.
void ShowAbout(QWidget* owner = nullptr);
// Shows the credits window modally (never translated).
void ShowCredits(QWidget* owner = nullptr);
