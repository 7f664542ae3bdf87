/*
 * An event filter on the whole application sees every dialog as it is shown and gives it the
 * action at the front of the queue that Then and Press fill. The filter only schedules the action,
 * which then runs from the event loop. Answers have to be queued before the code that opens the
 * dialog, because a modal call does not return until its dialog is closed.
 */
#include "ModalAnswers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/LoaderWindow.h"

ModalAnswers::ModalAnswers() {
    qApp->installEventFilter(this);
}

ModalAnswers::~ModalAnswers() {
    qApp->removeEventFilter(this);
}

void ModalAnswers::Then(Action action) {
    m_queue.push_back(std::move(action));
}

void ModalAnswers::Press(QMessageBox::StandardButton button, int count) {
    for (int i = 0; i < count; ++i) {
        Then([button](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            // A dialog of another kind, or a box without this button, fails the test here, before
            // the click below could go through a null pointer.
            if (box == nullptr || box->button(button) == nullptr) {
                ADD_FAILURE_AT(__FILE__, __LINE__);
                dialog->close();
                return;
            }
            box->button(button)->click();
        });
    }
}

bool ModalAnswers::eventFilter(QObject* watched, QEvent* event) {
    // Forgetting a hidden dialog lets the same object, or a later one at the same address, take a
    // new answer. While it stays in the set, a repeated Show takes none.
    if (event->type() == QEvent::Hide) m_shown.remove(watched);
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow() || m_shown.contains(dialog)) return false;

    // Sorted out ahead of the queue, so that showing the main window never uses up an answer meant
    // for a message box.
    if (qobject_cast<CLoaderWindow*>(dialog) != nullptr) {
        if (m_windowAction) {
            m_shown.insert(dialog);
            Answer(dialog, std::exchange(m_windowAction, nullptr));
        }
        return false;
    }
    m_shown.insert(dialog);
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        m_boxTitles << box->windowTitle();
        m_boxTexts << box->text();
        m_boxIcons << box->icon();
    }
    if (m_queue.empty()) {
        m_unexpected << dialog->metaObject()->className() + QStringLiteral(": ") +
                            dialog->windowTitle();
        Answer(dialog, [](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
        return false;
    }
    // The action leaves the queue when it is scheduled, so AllAnswered can be true shortly before
    // the last action has run.
    Answer(dialog, std::move(m_queue.front()));
    m_queue.pop_front();
    return false;
}

// The dialog is also the timer's context: if it is destroyed first, the action is dropped.
void ModalAnswers::Answer(QWidget* dialog, Action action) {
    // Later, so that the dialog's modal loop is running when the answer comes.
    QTimer::singleShot(0, dialog, [dialog, action = std::move(action)] { action(dialog); });
}

void ModalAnswers::TypeAndAccept(QFileDialog* chooser, const QString& name) {
    auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = chooser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(buttons, nullptr);
    field->setText(name);
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            // Clicking a disabled button does nothing, which would leave the chooser open.
            ASSERT_TRUE(button->isEnabled());
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "the chooser has no accept button";
}

QStringList ModalAnswers::FileTypes(QFileDialog* chooser) {
    QStringList types;
    if (auto* combo = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < combo->count(); ++i) types << combo->itemText(i);
    }
    return types;
}

QString ModalAnswers::TypedName(QFileDialog* chooser) {
    auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return field != nullptr ? field->text() : QString();
}
