// CPlayTestDlg: makes the connected module play a recording by number and shows the bytes sent
// and received.
#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pellrun::gui {

class ModuleController;

class CPlayTestDlg : public QDialog {
    Q_OBJECT
  public:
    // Asks the module through `module`, which must outlive the dialog.
    explicit CPlayTestDlg(ModuleController& module, QWidget* parent = nullptr);

    // The current device ID; only its low 8 bits are sent.
    void SetAddress(int address) { address_ = address; }
    int Address() const { return address_; }
    int Segment() const { return segment_; }

    QLineEdit* SegmentEdit() const { return segmentEdit_; }
    QLineEdit* SentEdit() const { return sentEdit_; }
    QLineEdit* ReceivedEdit() const { return receivedEdit_; }
    QLabel* AnswerMark() const { return answerMark_; }
    QPushButton* PlayButton() const { return play_; }
    QPushButton* CloseButton() const { return close_; }

    // A whole decimal number with blanks around it, or nothing.
    static std::optional<int> ParseInteger(const QString& text);

  private:
    ModuleController& module_;
    void CreateControls();
    void OnInitDialog();
    void OnSegmentChanged();
    void OnPlay();
    // Takes the edit's text into the segment number; the integer prompt when it holds none.
    void TakeSegment();
    // Puts the segment number into the edit when the edit shows anything else.
    void ShowSegment();

    int address_ = 0;
    int segment_ = 0;
    QLineEdit* receivedEdit_ = nullptr;
    QLineEdit* sentEdit_ = nullptr;
    QLineEdit* segmentEdit_ = nullptr;
    QLabel* answerMark_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace pellrun::gui
