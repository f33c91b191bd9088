/*
 * Builds the About window on the frameless, draggable base. It adds the program icon and a logo
 * painted in code, which opens the home page when clicked. Its credits button opens the credits
 * window modally over it. Both windows are made on the stack by ShowAbout and ShowCredits and live
 * only for the duration of exec().
 */
#include "agent/dialogs/fAbout.h"

#include "agent/fpDm.h"
#include "core/langLib.h"
#include "platform/system/Launcher.h"
#include "ui_fAbout.h"
#include "ui_fCredit.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

// The maker's logo: a blue disc with the maker's initials.
QPixmap MakerLogo()
{
    // A transparent pixmap with an 80-pixel disc at (4, 3), a two-pixel outline and its text
    // centred on the disc.
    QPixmap pm(88, 86);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient disc(0, 0, 0, 86);
    disc.setColorAt(0, QColor(60, 110, 230));
    disc.setColorAt(1, QColor(0, 35, 150));
    p.setPen(QPen(QColor(0, 25, 100), 2));
    p.setBrush(disc);
    p.drawEllipse(QRectF(4, 3, 80, 80));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 3, 80, 80), Qt::AlignCenter, QStringLiteral("BS"));
    return pm;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* owner) : TFramelessDialog(owner, QColor(244, 244, 240)), ui(new Ui::frmAbout)
{
    ui->setupUi(this);
    setWindowRole(objectName());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 244, 187));
    setPalette(pal);
    QPalette title = ui->labAboutTitle->palette();
    title.setColor(QPalette::WindowText, QColor(0, 35, 223));
    ui->labAboutTitle->setPalette(title);
    ui->Image1->setPixmap(TpDM::AgentIcon().pixmap(32, 32));
    ui->Image1->setAccessibleName(QStringLiteral("Program icon"));
    ui->Image2->setPixmap(MakerLogo());
    ui->Image2->setAccessibleName(QStringLiteral("Brimlow Software"));
    // The dialog filters the logo's mouse events itself, before the label sees them.
    ui->Image2->installEventFilter(this);
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCredit, &QPushButton::clicked, this, [this] { btCreditClick(); });
}

TfrmAbout::~TfrmAbout()
{
    // ui is a raw pointer owned by this window.
    delete ui;
}

void TfrmAbout::showEvent(QShowEvent* e)
{
    // Translated at each showing, before the base class centres the window and hides its task-bar
    // entry.
    TranslateForm(CurrentLanguage, this);
    TFramelessDialog::showEvent(e);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui->Image2) {
        // The logo is a link, not a handle for moving the window: its press is its own, and a
        // release over it is the click.
        const auto* m = static_cast<QMouseEvent*>(e);
        // Consuming the press keeps it from reaching the dialog, whose mousePressEvent would start
        // a drag.
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton)
            return true;
        if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
            // A release counts as a click only inside the logo, so pressing and moving off it does
            // nothing.
            if (ui->Image2->rect().contains(m->position().toPoint()))
                Image2Click();
            return true;
        }
        // Other events on the logo pass through unfiltered.
        return false;
    }
    return TFramelessDialog::eventFilter(watched, e);
}

void TfrmAbout::Image2Click()
{
    platform::Launcher().OpenUrl(QUrl(HomepageAddress));
}

void TfrmAbout::btCreditClick()
{
    // Owned by the About window, so the credits window centres on it and blocks it.
    ShowCredits(this);
}

TfrmCredit::TfrmCredit(QWidget* owner) : QDialog(owner), ui(new Ui::frmCredit)
{
    ui->setupUi(this);
    setWindowRole(objectName());
    connect(ui->RzBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmCredit::~TfrmCredit()
{
    delete ui;
}

void TfrmCredit::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Keeps its window frame; CentreOnOwner takes the frame's margin into account when it moves
    // the window.
    CentreOnOwner(this);
}

void TfrmCredit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, palette().color(QPalette::Button));
    // Painted from the button colour to white, without the raised frame that the About window
    // draws.
    gradient.setColorAt(1, Qt::white);
    p.fillRect(rect(), gradient);
}

void ShowAbout(QWidget* owner)
{
    TfrmAbout about(owner);
    // The base constructor turns delete-on-close off, so this stack object is destroyed only when
    // exec() returns.
    about.exec();
}

void ShowCredits(QWidget* owner)
{
    TfrmCredit credits(owner);
    credits.exec();
}
