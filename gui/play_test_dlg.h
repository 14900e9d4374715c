// CPlayTestDlg: makes the connected module play a recording by number and shows the bytes sent
// and received.
#pragma once

#include <QDialog>

#include "ui/play_test_model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pellrun::gui {

class WindowExchanges;

class CPlayTestDlg : public QDialog {
    Q_OBJECT
  public:
    // Asks the module through `module`, which must outlive the dialog.
    // `address`: the window's current device ID; only its low 8 bits are sent.
    CPlayTestDlg(WindowExchanges& module, int address, QWidget* parent = nullptr);

    int Address() const { return model_.Address(); }
    int Segment() const { return model_.Segment(); }

    QLineEdit* SegmentEdit() const { return segmentEdit_; }
    QLineEdit* SentEdit() const { return sentEdit_; }
    QLineEdit* ReceivedEdit() const { return receivedEdit_; }
    QLabel* AnswerMark() const { return answerMark_; }
    QPushButton* PlayButton() const { return play_; }
    QPushButton* CloseButton() const { return close_; }

  private:
    void CreateControls();
    void OnSegmentChanged();
    void OnPlay();
    void Tell(ui::Text text);
    // Puts the segment number into the edit when the edit shows anything else.
    void ShowSegment();

    WindowExchanges& module_;
    ui::PlayTestModel model_;
    QLineEdit* receivedEdit_ = nullptr;
    QLineEdit* sentEdit_ = nullptr;
    QLineEdit* segmentEdit_ = nullptr;
    QLabel* answerMark_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace pellrun::gui
