// The window as dialog template 102 describes it: caption, controls, ids,
// texts, tab order, initial states, size and font.
#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <vector>

#include "WindowFixture.h"

namespace window_template_test {

namespace {

// One row of the expected table below. A null text marks a control without a caption, so the
// button check is skipped for it; the three flags hold for a window just shown, before a transfer
// has run.
struct ExpectedControl {
    int id;
    const char* text;  // buttons only
    bool tabStop;
    bool visible;
    bool enabled;
};

// Template order.
const std::vector<ExpectedControl> kExpected = {
    {IDC_DOWNLOAD, "下载", true, true, true}, {IDC_OPEN_FILE, "打开文件", true, true, true},
    {IDC_LOG, nullptr, false, true, true},    {ID_CANCEL, "退出", true, true, true},
    {IDC_UPLOAD, "上传", true, false, false}, {IDC_PROGRESS, nullptr, false, true, true},
    {IDC_COM1, "COM1", false, true, true},    {IDC_COM2, "COM2", false, true, true},
};

TEST_F(WindowTest, CaptionSizeAndFrame) {
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Velmora  Tavik下载工具--Pellorin  v1.0"));
    // Equal minimum and maximum sizes are what keeps the operator from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    // Qt::Dialog contains the Qt::Window bit too, so the whole type field is compared; testing the
    // single bit would let a dialog pass.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);  // a window of its own, not a child's
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    // 354 x 213 dialog units of the window's font.
    const QFontMetrics metrics(window.font());
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters; adding 26, half of 52, rounds to the nearest pixel. An
    // alphabet 390 pixels wide gives 416 / 52 = 8.
    const int cx = (alphabet + 26) / 52;
    const int cy = metrics.height();
    // A dialog unit is a quarter of cx across and an eighth of cy down, and the added 2 and 4
    // round to the nearest pixel. With cx 7 and cy 15 the window is 2480 / 4 = 620 wide and 3199 /
    // 8 = 399 high.
    EXPECT_EQ(window.width(), (354 * cx + 2) / 4);
    EXPECT_EQ(window.height(), (213 * cy + 4) / 8);
    EXPECT_EQ(Ctl(IDC_LOG)->geometry(),
              QRect((7 * cx + 2) / 4, (41 * cy + 4) / 8, (339 * cx + 2) / 4, (134 * cy + 4) / 8));
}

TEST_F(WindowTest, FontIsSimSunOrCjkFallbackAtNinePoints) {
    const QStringList families = QFontDatabase::families();
    QString expected;
    // The order is the preference: the first face installed is the one expected. Where none is
    // installed, expected stays empty and only the point size is checked.
    for (const char* face : {"SimSun", "宋体", "Noto Sans CJK SC"}) {
        if (families.contains(QString::fromUtf8(face), Qt::CaseInsensitive)) {
            expected = QString::fromUtf8(face);
            break;
        }
    }
    if (!expected.isEmpty()) {
        EXPECT_EQ(window.font().family().toLower(), expected.toLower());
    }
    EXPECT_EQ(window.font().pointSize(), 9);
}

TEST_F(WindowTest, ControlsIdsTextsAndInitialStates) {
    // The window must be shown first, because isVisible() is false for every child of a hidden
    // window, whatever the child's own state.
    ShowWithoutPort();
    for (const ExpectedControl& e : kExpected) {
        SCOPED_TRACE(e.id);
        QWidget* control = Ctl(e.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->objectName(), QStringLiteral("ctl%1").arg(e.id));
        if (e.text != nullptr) {
            auto* button = qobject_cast<QAbstractButton*>(control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), QString::fromUtf8(e.text));
        }
        // This looks at the focus policy alone, so the upload button counts as a tab stop although
        // it is hidden and disabled.
        EXPECT_EQ((control->focusPolicy() & Qt::TabFocus) != 0, e.tabStop);
        EXPECT_EQ(control->isVisible(), e.visible);
        EXPECT_EQ(control->isEnabled(), e.enabled);
        EXPECT_TRUE(window.rect().contains(control->geometry()));
    }
    // No default button: Enter presses none of them.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    }
    auto* pane = qobject_cast<QPlainTextEdit*>(Ctl(IDC_LOG));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isReadOnly());
    EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    auto* bar = qobject_cast<QProgressBar*>(Ctl(IDC_PROGRESS));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isTextVisible());
    // COM1 is selected at start-up, and the radios are one group.
    auto* com1 = qobject_cast<QRadioButton*>(Ctl(IDC_COM1));
    auto* com2 = qobject_cast<QRadioButton*>(Ctl(IDC_COM2));
    ASSERT_TRUE(com1 != nullptr && com2 != nullptr);
    EXPECT_TRUE(com1->isChecked());
    EXPECT_FALSE(com2->isChecked());
    // Checking one radio must clear the other without further code here; that is the proof that
    // they exclude each other.
    com2->setChecked(true);
    EXPECT_FALSE(com1->isChecked());
    // The keyboard focus starts on "下载", and the icon 128 is the window's.
    EXPECT_EQ(window.focusWidget(), Ctl(IDC_DOWNLOAD));
    EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(64, 64)));
}

TEST_F(WindowTest, LayoutFollowsTheTemplate) {
    // Buttons left to right: 打开文件, 上传, 下载, then the radios, then 退出.
    const std::vector<int> leftToRight = {IDC_OPEN_FILE, IDC_UPLOAD, IDC_DOWNLOAD,
                                          IDC_COM1,      IDC_COM2,   ID_CANCEL};
    // QRect::right() is x + width - 1, so "less than" allows controls that touch but none that
    // overlap: a button at 0 with width 10 ends at 9, and its neighbour may start at 10.
    for (size_t i = 1; i < leftToRight.size(); ++i) {
        EXPECT_LT(Ctl(leftToRight[i - 1])->geometry().right(), Ctl(leftToRight[i])->x());
    }
    for (int id : {IDC_OPEN_FILE, IDC_UPLOAD, IDC_DOWNLOAD, ID_CANCEL}) {
        EXPECT_EQ(Ctl(id)->size(), Ctl(IDC_OPEN_FILE)->size());
        EXPECT_LT(Ctl(id)->geometry().bottom(), Ctl(IDC_LOG)->y());
    }
    EXPECT_LT(Ctl(IDC_LOG)->geometry().bottom(), Ctl(IDC_PROGRESS)->y());
    EXPECT_EQ(Ctl(IDC_LOG)->x(), Ctl(IDC_PROGRESS)->x());
    EXPECT_EQ(Ctl(IDC_LOG)->width(), Ctl(IDC_PROGRESS)->width());
    // Position and width are rounded to pixels separately, so two right edges that agree in dialog
    // units may differ by one pixel.
    EXPECT_LE(std::abs(Ctl(ID_CANCEL)->geometry().right() - Ctl(IDC_LOG)->geometry().right()), 1);
}

TEST_F(WindowTest, TabOrderIsTemplateOrder) {
    std::vector<int> order;
    QWidget* widget = &window;
    // The focus chain is a ring, so the walk ends when it comes back to the window. It also passes
    // through widgets that are no template control; the ctlId property filters those out.
    while ((widget = widget->nextInFocusChain()) != &window) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->property("ctlId").isValid()) {
            order.push_back(widget->property("ctlId").toInt());
        }
    }
    EXPECT_EQ(order, (std::vector<int>{IDC_DOWNLOAD, IDC_OPEN_FILE, ID_CANCEL, IDC_UPLOAD}));
}

}  // namespace

}  // namespace window_template_test
