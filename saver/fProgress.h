#pragma once
// The loading splash: a small picture asking the user to wait while the show starts. A key or
// a mouse move over it ends the program.
#include <QWidget>
#include <memory>

namespace Ui {
class frmProgress;
}

class TfrmProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    ~TfrmProgress() override;

    // Shows it centred on the screen, paints it at once and brings it to the front.
    void ShowNow();

    void FormKeyDown(int key);
    void Image1MouseMove();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::frmProgress> ui;
};
