// Renders the contact sheet of the picture transitions: for every effect style the frames at
// 25, 50 and 75 % of one picture entering over another, labelled with number and name.
//   kvpicsheet OUT.png [NEW-PICTURE [OLD-PICTURE]]
#include "platform/transition/PicShow.h"
#include "platform/transition/PicShowEffects.h"
#include "tools/PicShowSheetLayout.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

namespace {

// The entering picture: a landscape with a sun, a grid and a frame, so that moves, scaling
// and mirroring show.
QImage NewPicture()
{
    // 640 by 360 has the 16:9 shape of the 160 by 90 frames.
    QImage img(640, 360, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(40, 120, 230));
    sky.setColorAt(1, QColor(250, 200, 120));
    p.fillRect(img.rect(), sky);
    QRadialGradient sun(470, 110, 60);
    sun.setColorAt(0, QColor(255, 255, 200));
    sun.setColorAt(1, QColor(255, 170, 40));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(470, 110), 60, 60);
    p.setBrush(QColor(40, 150, 60));
    p.drawEllipse(QRect(-120, 230, 520, 300));
    p.setBrush(QColor(30, 110, 50));
    p.drawEllipse(QRect(250, 260, 520, 260));
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // The grid spacing gives 8 columns and 6 rows.
    for (int x = 0; x < 640; x += 80) p.drawLine(x, 0, x, 360);
    for (int y = 0; y < 360; y += 60) p.drawLine(0, y, 640, y);
    p.setPen(QPen(QColor(255, 230, 0), 12));
    p.setBrush(Qt::NoBrush);
    // The 12-pixel pen is centred on a rectangle inset by 6, so the whole border lies inside the
    // picture.
    p.drawRect(img.rect().adjusted(6, 6, -6, -6));
    return img;
}

// The picture shown before: dark checks.
QImage OldPicture()
{
    QImage img(640, 360, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < 360; y += 40)
        for (int x = 0; x < 640; x += 40)
            p.fillRect(x, y, 40, 40, ((x + y) / 40) % 2 ? QColor(60, 40, 80) : QColor(25, 20, 35));
    return img;
}

// Returns a null image after printing the message; main then exits with 1.
QImage Load(const char* file)
{
    QImage img(QString::fromLocal8Bit(file));
    if (img.isNull())
        std::fprintf(stderr, "kvpicsheet: cannot read %s\n", file);
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool run with no display, and a platform set by the caller
    // is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Exit codes: 2 for wrong usage, 1 for a picture that cannot be read or a sheet that cannot be
    // written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvpicsheet OUT.png [NEW-PICTURE [OLD-PICTURE]]\n");
        return 2;
    }
    const QImage newPic = argc > 2 ? Load(argv[2]) : NewPicture();
    const QImage oldPic = argc > 3 ? Load(argv[3]) : OldPicture();
    if (newPic.isNull() || oldPic.isNull())
        return 1;

    using namespace picsheet;
    const QSize frameSize(FrameW, FrameH);
    // The two calls differ only in the fourth argument, which is true for the entering picture.
    const QImage to = TPicShow::PlacePicture(newPic, frameSize, Qt::black, true, true, true);
    const QImage from = TPicShow::PlacePicture(oldPic, frameSize, Qt::black, false, true, true);

    QImage sheet(SheetSize, QImage::Format_RGB32);
    sheet.fill(QColor(32, 32, 32));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(230, 230, 230));
    // One image is reused as the output of every RenderFrame call.
    QImage frame;
    // The 150 styles fill 30 rows of 5 tiles, each 504 by 122 pixels, on a 2520 by 3660 sheet.
    // Style 7 sits in column 1, row 1, at (504, 122), and its frame k = 2 is drawn at (840, 146).
    for (int style = FirstStyle; style <= LastStyle; ++style) {
        const auto effect = picshow::MakeEffect(style, frameSize);
        for (int k = 0; k < 3; ++k) {
            picshow::RenderFrame(*effect, Percents[k], from, to, frame);
            p.drawImage(FrameOrigin(style, k), frame);
        }
        const QPoint tile = TileOrigin(style);
        // The label spans the tile's width less both pads (488 pixels) and sits above the frames.
        const QRect label(tile.x() + Pad, tile.y() + Pad, TileW - 2 * Pad, LabelH);
        // Long names are cut with an ellipsis to the label's width.
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(QString::number(style) + "  " + picshow::StyleName(style), Qt::ElideRight,
                                              label.width()));
    }
    // Painting is ended before the sheet is saved.
    p.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kvpicsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
