/*
 * Builds the agent's shared image lists once, in the constructor, and draws the agent's own
 * picture with QPainter at any requested size. Every list entry except the tray entries is a theme
 * icon that falls back to a picture from the current style. AgentIcon packs AgentPicture at four
 * sizes into one QIcon, and the tray list holds its normal and disabled forms. The global pointer
 * pDM starts null, and nothing in this file assigns it.
 */
#include "agent/fpDm.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

// Stays nullptr until something assigns it, so code that reads the lists through it needs that
// assignment to have happened first.
TpDM* pDM = nullptr;

namespace {

// A theme icon, or the style's picture where the desktop has no icon theme.
QIcon Themed(const char* name, QStyle::StandardPixmap fallback)
{
    // QIcon::fromTheme returns the fallback when the theme has no icon of that name; the fallback
    // comes from QApplication::style(), so a QApplication must exist before this runs.
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

}  // namespace

QImage TpDM::AgentPicture(int size, bool disabled)
{
    // Premultiplied ARGB filled transparent, so the corners outside the rounded frame stay
    // see-through.
    QImage pm(size, size, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is a fraction of s, so the drawing scales with size: at 16 the frame
    // pen is 1, the inset 0.5, the side 15 and the corner radius 2; at 48 they are 3, 1.5, 45 and
    // 6.
    const qreal s = size;
    // A framed landscape: the desktop picture the agent changes.
    QLinearGradient sky(0, 0, 0, s);
    sky.setColorAt(0, QColor(70, 140, 220));
    sky.setColorAt(1, QColor(20, 60, 140));
    p.setPen(QPen(QColor(15, 35, 80), s / 16));
    p.setBrush(sky);
    // The pen straddles the rectangle's edge, so at 16 the stroke spans 0 to 16 and the frame
    // fills the image exactly.
    p.drawRoundedRect(QRectF(s / 32, s / 32, s * 30 / 32, s * 30 / 32), s / 8, s / 8);
    // No pen from here on, so the sun and the hills are filled without outlines.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QRectF(s * 0.58, s * 0.18, s * 0.22, s * 0.22));
    QPainterPath hills;
    hills.moveTo(s * 0.08, s * 0.86);
    hills.lineTo(s * 0.38, s * 0.42);
    hills.lineTo(s * 0.58, s * 0.70);
    hills.lineTo(s * 0.72, s * 0.55);
    hills.lineTo(s * 0.92, s * 0.86);
    // Closing the path joins the last point back to the start at the same height, giving the hills
    // a straight base.
    hills.closeSubpath();
    p.setBrush(QColor(60, 170, 90));
    p.drawPath(hills);
    if (disabled) {
        // The disabled mark is a round-capped diagonal of width s / 8, which is 2 pixels at size
        // 16.
        p.setPen(QPen(QColor(210, 20, 20), s / 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.15, s * 0.15), QPointF(s * 0.85, s * 0.85));
    }
    return pm;
}

QIcon TpDM::AgentIcon(bool disabled)
{
    QIcon icon;
    // QIcon chooses the pixmap nearest the size it is asked for, so each of the four sizes is
    // drawn directly instead of being scaled from one picture.
    for (int size : {16, 22, 32, 48}) icon.addPixmap(QPixmap::fromImage(AgentPicture(size, disabled)));
    return icon;
}

TpDM::TpDM(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("pDM"));
    // Positions in each list are the indexes other code uses, so inserting or reordering an entry
    // shifts every later index.
    imgToolbar = {
        Themed("audio-x-generic", QStyle::SP_MediaVolume),
        Themed("view-list-details", QStyle::SP_FileDialogListView),
        Themed("x-office-calendar", QStyle::SP_FileDialogDetailedView),
        Themed("preferences-desktop-wallpaper", QStyle::SP_DesktopIcon),
        Themed("go-home", QStyle::SP_DirHomeIcon),
        Themed("application-exit", QStyle::SP_DialogCloseButton),
        Themed("internet-web-browser", QStyle::SP_DriveNetIcon),
        Themed("mail-message-new", QStyle::SP_FileDialogContentsView),
        Themed("preferences-system", QStyle::SP_FileDialogInfoView),
        Themed("help-contents", QStyle::SP_DialogHelpButton),
        Themed("help-about", QStyle::SP_MessageBoxInformation),
        Themed("go-down", QStyle::SP_TitleBarMinButton),
        Themed("tools-wizard", QStyle::SP_CommandLink),
    };
    // Drawn, not themed, so the tray picture is the same on every desktop.
    imgTray = {AgentIcon(false), AgentIcon(true)};
    imgButtons = {
        Themed("document-new", QStyle::SP_FileIcon),
        Themed("list-add", QStyle::SP_FileDialogNewFolder),
        Themed("list-remove", QStyle::SP_DialogDiscardButton),
        Themed("folder-open", QStyle::SP_DirOpenIcon),
        Themed("system-search", QStyle::SP_FileDialogContentsView),
        Themed("document-properties", QStyle::SP_FileDialogInfoView),
        Themed("preferences-other", QStyle::SP_FileDialogDetailedView),
        Themed("view-list-text", QStyle::SP_FileDialogListView),
        Themed("folder", QStyle::SP_DirIcon),
        Themed("go-up", QStyle::SP_ArrowUp),
        Themed("go-down", QStyle::SP_ArrowDown),
        Themed("edit-clear", QStyle::SP_LineEditClearButton),
        Themed("dialog-ok", QStyle::SP_DialogOkButton),
        Themed("dialog-cancel", QStyle::SP_DialogCancelButton),
        Themed("help-contents", QStyle::SP_DialogHelpButton),
        Themed("view-refresh", QStyle::SP_BrowserReload),
        Themed("document-edit", QStyle::SP_FileDialogStart),
        Themed("edit-delete", QStyle::SP_TrashIcon),
        Themed("document-save", QStyle::SP_DialogSaveButton),
        Themed("media-playback-start", QStyle::SP_MediaPlay),
        Themed("media-playback-pause", QStyle::SP_MediaPause),
        Themed("media-playback-stop", QStyle::SP_MediaStop),
        Themed("document-print-preview", QStyle::SP_FileDialogContentsView),
    };
    imgRL = {
        Themed("video-display", QStyle::SP_ComputerIcon),
        Themed("video-x-generic", QStyle::SP_MediaPlay),
        Themed("image-x-generic", QStyle::SP_FileIcon),
        Themed("x-office-calendar", QStyle::SP_FileDialogDetailedView),
    };
}
