#include "viewer/Billboard.h"

#include "archive/Globals.h"
#include "archive/NestedEventPass.h"
#include "archive/ProgramEnd.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTextEdit>
#include <QVBoxLayout>

#include "images/billboard_logo.xpm"

Billboard::Billboard(QWidget* parent, const char* name, Qt::WindowFlags flags, const QString& info,
                     const QPixmap* logo)
    : QWidget(parent, flags), m_logo(new QLabel(this)), m_info(new QTextEdit(this)) {
    setObjectName(QString::fromLatin1(name));
    auto* box = new QVBoxLayout(this);
    box->setSpacing(2);
    box->setContentsMargins(1, 1, 1, 1);

    m_logo->setObjectName(QStringLiteral("billboard_logo"));
    m_logo->setAlignment(Qt::AlignCenter);
    // White whatever the parent: without a role of its own the label would take its parent's,
    // which inside a tool bar is the button colour.
    m_logo->setBackgroundRole(QPalette::Window);
    m_logo->setAutoFillBackground(true);
    QPalette white = m_logo->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_logo->setPalette(white);
    m_logo->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->addWidget(m_logo);

    m_info->setObjectName(QStringLiteral("billboard_info"));
    m_info->setText(info);
    m_info->setReadOnly(true);
    box->addWidget(m_info);

    setFocusPolicy(Qt::ClickFocus);
    if (logo != nullptr) {
        m_logo->setPixmap(*logo);
    } else {
        m_logo->setText(QStringLiteral("Loading..."));
    }
}

Billboard::~Billboard() = default;

void Billboard::setInfo(const QString& text) {
    m_info->setText(text);
}

void Billboard::setLogo(const QImage* logo) {
    m_logo->setText(QString());
    m_logo->setPixmap(logo != nullptr ? QPixmap::fromImage(*logo) : QPixmap(billboard_logo_xpm));
}

void Billboard::reset() {}

// Asked for once the program ends (a key press delivered after the end was asked for), the box
// stays closed.
void Billboard::showAboutBox() {
    if (ProgramEnd::isRequested()) {
        return;
    }
    const NestedEventPass pass;
    QMessageBox::about(this, QStringLiteral("About Ombrevia"),
                       QStringLiteral("Ombrevia version ") + g_versionString +
                           QStringLiteral("<br>A player for recorded web conferences."));
}

void Billboard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_I && event->modifiers().testFlag(Qt::ControlModifier)) {
        showAboutBox();
    }
    event->ignore();
}
