#include "viewer/Billboard.h"
#include "archive/Globals.h"
#include "viewer/ViewManager.h"

#include "ModalAnswerer.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The parent owns the billboard and deletes it when the parent goes out of scope.
Billboard* makeBillboard(QWidget* parent) {
    return new Billboard(parent, "m_billboard", Qt::WindowFlags(), QString(), nullptr);
}

// The colour of the logo label's background, beside its text and inside its frame.
QString logoBackground(Billboard* billboard) {
    QLabel* label = billboard->logoLabel();
    const QImage shot = label->grab().toImage();
    // The sample point is two pixels inside the frame at half height. QColor::name gives it as
    // #rrggbb for comparison.
    return QColor(shot.pixel(label->frameWidth() + 2, label->height() / 2)).name();
}

} // namespace

// setLogo(nullptr) clears the loading text and shows a 150 by 60 picture. resetAll then keeps both
// that picture and the info text, which reads as plain text without its bold tag.
TEST(Billboard, ShowsLoadingUntilTheFirstLogoAndKeepsItsContentOnReset) {
    QWidget parent;
    Billboard* billboard = makeBillboard(&parent);
    EXPECT_EQ(billboard->objectName(), "m_billboard");
    EXPECT_EQ(billboard->logoLabel()->objectName(), "billboard_logo");
    EXPECT_EQ(billboard->infoText()->objectName(), "billboard_info");
    EXPECT_EQ(billboard->logoLabel()->text(), "Loading...");
    EXPECT_TRUE(billboard->infoText()->toPlainText().isEmpty());
    EXPECT_TRUE(billboard->infoText()->isReadOnly());

    billboard->setInfo("<B>Quarterly Review</B>");
    billboard->setLogo(nullptr);
    EXPECT_TRUE(billboard->logoLabel()->text().isEmpty());
    EXPECT_EQ(billboard->logoLabel()->pixmap().size(), QSize(150, 60));

    ViewManager::instance()->resetAll();
    EXPECT_EQ(billboard->infoText()->toPlainText(), "Quarterly Review");
    EXPECT_EQ(billboard->logoLabel()->pixmap().size(), QSize(150, 60));
}

// A real image becomes the label's pixmap. An empty image clears both pixmap and text, unlike
// null, which shows the 150 by 60 picture.
TEST(Billboard, ShowsAGivenLogoAndLeavesTheLabelBlankForAnEmptyOne) {
    QWidget parent;
    Billboard* billboard = makeBillboard(&parent);
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    billboard->setLogo(&logo);
    EXPECT_EQ(billboard->logoLabel()->pixmap().toImage().pixel(5, 5), QColor(Qt::red).rgb());

    const QImage empty;
    billboard->setLogo(&empty);
    EXPECT_TRUE(billboard->logoLabel()->pixmap().isNull());
    EXPECT_TRUE(billboard->logoLabel()->text().isEmpty());
}

TEST(Billboard, ControlIOpensTheAboutBoxWithOrWithoutShiftAndPassesTheKeyOn) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool opensAboutBox;
    };
    const Case cases[] = {{Qt::ControlModifier, true},
                          {Qt::ControlModifier | Qt::ShiftModifier, true},
                          {Qt::NoModifier, false},
                          {Qt::ShiftModifier, false}};
    // Each case gets a fresh billboard and answerer, so the count of answered boxes belongs to one
    // key press. In every case the press stays unaccepted, so the key is passed on.
    for (const Case& c : cases) {
        QWidget parent;
        Billboard* billboard = makeBillboard(&parent);
        ModalAnswerer answerer;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_I, c.modifiers, QStringLiteral("i"));
        QCoreApplication::sendEvent(billboard, &press);
        EXPECT_FALSE(press.isAccepted());
        ASSERT_EQ(answerer.answered().size(), c.opensAboutBox ? 1 : 0);
        if (c.opensAboutBox) {
            EXPECT_EQ(answerer.answered().first(), "About Ombrevia");
            EXPECT_TRUE(answerer.answeredTexts().first().startsWith("Ombrevia version " +
                                                                    g_versionString + "<br>"));
        }
    }
}

// A tool bar gives its children the button colour as background unless they ask for their own.
TEST(Billboard, TheLogoLabelIsWhiteInAnyParent) {
    QWidget window;
    QToolBar toolBar;
    // In the tool bar, the label must keep its own white background rather than take the button
    // colour, both before and after the logo is set.
    for (QWidget* parent : {&window, static_cast<QWidget*>(&toolBar)}) {
        SCOPED_TRACE(parent->metaObject()->className());
        Billboard* billboard = makeBillboard(parent);
        billboard->resize(200, 120);
        EXPECT_EQ(logoBackground(billboard), "#ffffff");
        billboard->setLogo(nullptr);
        EXPECT_EQ(logoBackground(billboard), "#ffffff");
    }
}
