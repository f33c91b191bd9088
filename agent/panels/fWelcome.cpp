/*
 * Shows four status rows, each with a caption, a count or on/off text, and a red or green light
 * drawn once at construction. RefreshStatus reads the three collection sizes and the Activate flag
 * from the main window. A light turns green for a non-empty collection or an active wallpaper. The
 * panel filters events on the four captions and turns a double click into a click on the main
 * window's tool button, found by its object name.
 */
#include "agent/panels/fWelcome.h"

#include "agent/fMain.h"
#include "agent/widgets/Fonts.h"
#include "core/formatLib.h"
#include "ui_fWelcome.h"

#include <QPainter>
#include <QToolButton>

namespace {

QPixmap Light(QColor color)
{
    // The light is a 16x16 transparent pixmap with a shaded disc; the gradient centre at (6,6)
    // sits up and to the left of the disc's centre at (8,8), which gives a highlight.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shine(QPointF(6, 6), 9);
    shine.setColorAt(0, color.lighter(170));
    shine.setColorAt(1, color);
    p.setPen(QPen(color.darker(160), 1));
    p.setBrush(shine);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pm;
}

}  // namespace

TfrmWelcome::TfrmWelcome(TfrmMain& main, QWidget* parent) : TPanelForm(parent), ui(new Ui::frmWelcome), main_(main)
{
    ui->setupUi(this);
    RedBitmap = Light(QColor(200, 20, 20));
    GreenBitmap = Light(QColor(20, 160, 40));

    ui->labWelcomeTitle->setFont(BoldArial(21, FontUnit::Pixels));
    QPalette title = ui->labWelcomeTitle->palette();
    // The title takes the palette's highlight colour as its text colour.
    title.setColor(QPalette::WindowText, title.color(QPalette::Highlight));
    ui->labWelcomeTitle->setPalette(title);
    const std::pair<QLabel*, QLabel*> rows[] = {
        {ui->labRandomlistCount, ui->labRLAmount},
        {ui->labScheduleCount, ui->labScheduleAmount},
        {ui->labMusicCount, ui->labMusicAmount},
        {ui->labWallpaperStatusTitle, ui->labWallpaperStatus},
    };
    for (const auto& [caption, value] : rows) {
        QFont f = caption->font();
        f.setBold(true);
        caption->setFont(f);
        value->setFont(BoldArial(16, FontUnit::Pixels));
        caption->setStyleSheet(QStringLiteral("QLabel:hover { color: palette(highlight); }"));
        value->setStyleSheet(QStringLiteral("QLabel { color: maroon; } QLabel:hover { color: palette(highlight); }"));
        // Only the captions are watched, so only they react to a double click.
        caption->installEventFilter(this);
    }
    ui->imgRandomList->setAccessibleName(QStringLiteral("Random list status"));
    ui->imgSchedule->setAccessibleName(QStringLiteral("Schedule status"));
    ui->imgMusic->setAccessibleName(QStringLiteral("Music status"));
    ui->imgWallpaper->setAccessibleName(QStringLiteral("Wallpaper status"));
}

TfrmWelcome::~TfrmWelcome()
{
    delete ui;
}

void TfrmWelcome::SetLight(QLabel* image, bool green)
{
    image->setPixmap(green ? GreenBitmap : RedBitmap);
    // The colour is also kept as a text property, so the state can be read without comparing
    // pixmaps.
    image->setProperty("kvLight", green ? QStringLiteral("Green") : QStringLiteral("Red"));
}

void TfrmWelcome::RefreshStatus()
{
    ui->labRLAmount->setText(QString::number(main_.RandomLists.size()));
    SetLight(ui->imgRandomList, !main_.RandomLists.isEmpty());
    ui->labScheduleAmount->setText(QString::number(main_.Schedules.size()));
    SetLight(ui->imgSchedule, !main_.Schedules.isEmpty());
    ui->labMusicAmount->setText(QString::number(main_.MusicList.size()));
    SetLight(ui->imgMusic, !main_.MusicList.isEmpty());
    ui->labWallpaperStatus->setText(BoolText(main_.Wallpaper.Activate, true));
    SetLight(ui->imgWallpaper, main_.Wallpaper.Activate);
}

bool TfrmWelcome::eventFilter(QObject* watched, QEvent* e)
{
    // Any event other than a double click goes to the base filter.
    if (e->type() != QEvent::MouseButtonDblClick)
        return TPanelForm::eventFilter(watched, e);
    const char* button = watched == ui->labRandomlistCount        ? "btRandomList"
                         : watched == ui->labScheduleCount        ? "btSchedule"
                         : watched == ui->labMusicCount           ? "btMusic"
                         : watched == ui->labWallpaperStatusTitle ? "btWallpaper"
                                                                  : nullptr;
    // A caption maps to a button name; if the main window has no tool button of that name, nothing
    // is clicked.
    if (auto* bt = button ? main_.findChild<QToolButton*>(QString::fromLatin1(button)) : nullptr)
        bt->click();
    // A double click on a caption is consumed even when no button was found, and other watched
    // objects get false.
    return button != nullptr;
}
