/*
 * Checks the look and the measures of the recording list and its header, mostly by grabbing the
 * drawn widgets into images and comparing pixels with expected colours. The fixture builds the
 * whole main window, fills three rows and waits until the window is exposed, so the tests see the
 * list as the window configures it. The last two tests need no window: they call the alignment
 * function and a bare list directly.
 */
#include "gui/controls/list_ctrl_cl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTest>

#include "app_fixture.h"
#include "gui/main_dlg.h"

namespace {

// The recording list exactly as the main window sets it up, with a few rows.
class RecordingListTest : public AppFixture {
  protected:
    // The base part runs first, because the window reads its settings from the folder that the
    // base part sets.
    void SetUp() override {
        AppFixture::SetUp();
        window_ = std::make_unique<CMainDlg>();
        list_ = window_->RecordingList();
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            const int row = list_->InsertItem(list_->GetItemCount(), QString::fromUtf8(name));
            list_->SetItemText(row, 1, QStringLiteral("1234"));
            list_->SetItemText(row, 2, QStringLiteral("0%"));
        }
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // The window goes before the base class puts the real hooks and folder back, so it is
    // destroyed while the test's surroundings still stand.
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    // The viewport is grabbed, not the whole list, because visualRect gives its cells in viewport
    // coordinates and can then index the image directly.
    QImage Cells() const { return list_->viewport()->grab().toImage(); }

    std::unique_ptr<CMainDlg> window_;
    CListCtrlCl* list_ = nullptr;
};

// The area must lie inside the image. Both loops include their last value, since the bottom and
// right of a QRect are the last pixels within it.
bool HasPixelOf(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

// Each channel falls by 8 per pixel row and stops at 0. Row 3 has red 171 - 24 = 147 and row 21
// has 171 - 168 = 3. In row 22 red would be -5 and becomes 0, while green is 199 - 176 = 23. By
// row 29 only blue is left, 235 - 232 = 3.
TEST_F(RecordingListTest, HeaderLinesFollowTheGradient) {
    CHeaderCtrlCl* header = list_->Header();
    // Row 22 is sampled below, so the header has to be at least 23 pixels high.
    ASSERT_GT(header->height(), 22);
    const QImage image = header->viewport()->grab().toImage();
    // Left of the centred title of the second column, and in the filler right of the last one.
    const int columns[] = {header->sectionViewportPosition(1) + 2,
                           header->sectionViewportPosition(2) + header->sectionSize(2) + 4};
    for (const int x : columns) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixelColor(x, 0), QColor(171, 199, 235));
        EXPECT_EQ(image.pixelColor(x, 3), QColor(147, 175, 211));
        EXPECT_EQ(image.pixelColor(x, 21), QColor(3, 31, 67));
        EXPECT_EQ(image.pixelColor(x, 22), QColor(0, 23, 59));
        EXPECT_EQ(image.pixelColor(x, header->height() - 1).red(), 0);
    }
    EXPECT_EQ(header->LineColour(29), QColor(0, 0, 3));
    EXPECT_EQ(header->LineColour(40), QColor(0, 0, 0));
}

TEST_F(RecordingListTest, HeaderTitlesAreWhite) {
    const QImage image = list_->Header()->viewport()->grab().toImage();
    const QRect title(0, 0, list_->columnWidth(0), list_->Header()->height());
    EXPECT_TRUE(HasPixelOf(image, title, Qt::white));
}

TEST_F(RecordingListTest, HeaderIsTheStyleHeightTimesTheScale) {
    CHeaderCtrlCl* header = list_->Header();
    // The qualified call takes the base class's hint and bypasses any override, which gives the
    // unscaled height. For a style height of 21 the scale makes 25.2, and 25 is expected.
    const int styleHeight = header->QHeaderView::sizeHint().height();
    EXPECT_EQ(header->height(), ScaledHeaderHeight(styleHeight, 1.2f));
    EXPECT_EQ(ScaledHeaderHeight(20, 1.2f), 24);
    EXPECT_EQ(ScaledHeaderHeight(21, 1.2f), 25);
    EXPECT_EQ(ScaledHeaderHeight(24, 1.0f), 24);
}

TEST_F(RecordingListTest, SelectedRowInHighlightColours) {
    list_->selectRow(1);
    QApplication::processEvents();
    const QImage image = Cells();
    const QColor highlight = list_->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText =
        list_->palette().color(QPalette::Active, QPalette::HighlightedText);
    const QColor base = list_->palette().color(QPalette::Base);
    // Row 0 is the control: the same corner shows the base colour there and the text is black, so
    // the highlight is shown to cover the selected row alone.
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const QRect selected = list_->visualRect(list_->model()->index(1, column));
        const QRect plain = list_->visualRect(list_->model()->index(0, column));
        // A cell's corner holds no text.
        EXPECT_EQ(image.pixelColor(selected.topLeft() + QPoint(3, 2)), highlight);
        EXPECT_EQ(image.pixelColor(plain.topLeft() + QPoint(3, 2)), base);
        EXPECT_TRUE(HasPixelOf(image, selected, highlightText));
        EXPECT_FALSE(HasPixelOf(image, selected, Qt::black));
        EXPECT_TRUE(HasPixelOf(image, plain, Qt::black));
    }
}

TEST_F(RecordingListTest, EveryRowIsTwentyPixelsHigh) {
    for (int row = 0; row < list_->GetItemCount(); ++row) {
        EXPECT_EQ(list_->rowHeight(row), 20);
    }
    list_->SetRowHeight(26);  // rows that exist already take the new height at once
    for (int row = 0; row < list_->GetItemCount(); ++row) {
        EXPECT_EQ(list_->rowHeight(row), 26);
    }
    // Row 3 is appended after the change, so this shows that the new height holds for later rows
    // too.
    EXPECT_EQ(list_->rowHeight(list_->InsertItem(3, QStringLiteral("d.wav"))), 26);
}

TEST_F(RecordingListTest, ColumnAlignments) {
    // File, length, progress; then the plan's number and format.
    EXPECT_EQ(list_->Header()->AlignmentCodes(), QStringLiteral("01110"));
    const QImage image = Cells();
    // The name starts near the left edge of its cell; the length is centred in its cell.
    const QRect name = list_->visualRect(list_->model()->index(0, 0));
    const QRect length = list_->visualRect(list_->model()->index(0, 1));
    EXPECT_TRUE(HasPixelOf(image, QRect(name.left(), name.top(), 10, name.height()), Qt::black));
    // Strips of 20 pixels at both sides of the length cell must be free of text; checking one side
    // alone would also pass for text aligned to the other.
    EXPECT_FALSE(
        HasPixelOf(image, QRect(length.left(), length.top(), 20, length.height()), Qt::black));
    EXPECT_FALSE(HasPixelOf(image, QRect(length.right() - 20, length.top(), 20, length.height()),
                            Qt::black));
}

// Code 0 is left, 1 centred and 2 right. Column 3 of "011" lies past the end and the x is no known
// code, so both fall back to centred.
TEST(AlignmentCodes, MissingOrUnknownCodesAreCentred) {
    struct Case {
        const char* codes;
        int column;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {"011", 0, Qt::AlignLeft},    {"011", 1, Qt::AlignHCenter}, {"012", 2, Qt::AlignRight},
        {"011", 3, Qt::AlignHCenter}, {"0x", 1, Qt::AlignHCenter},  {"", 0, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlignmentOfCode(QString::fromLatin1(c.codes), c.column), c.alignment)
            << c.codes << " column " << c.column;
    }
}

// The returned number is the asked position limited to the columns present: 5 becomes 0 in an
// empty list and 9 becomes 2. Titles and codes keep the order of the calls, so B returns 0 yet
// stands second. Justified text gets the code for centred.
TEST(InsertColumn, FormatsBecomeAlignmentCodesInOrder) {
    CListCtrlCl list;
    EXPECT_EQ(list.InsertColumn(5, QStringLiteral("A"), Qt::AlignRight, 40, 0), 0);
    EXPECT_EQ(list.InsertColumn(0, QStringLiteral("B"), Qt::AlignJustify, 40, 0), 0);
    EXPECT_EQ(list.InsertColumn(9, QStringLiteral("C"), Qt::AlignLeft, 40, 0), 2);
    EXPECT_EQ(list.Header()->AlignmentCodes(), QStringLiteral("210"));
    EXPECT_EQ(list.Header()->Titles(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(list.columnCount(), 3);
}

}  // namespace
