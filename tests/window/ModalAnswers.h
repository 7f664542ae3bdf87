// Answers the modal dialogs that the window opens (message boxes, file
// choosers), one queued answer per dialog, in the order they appear. Each
// answer runs inside the dialog's own modal loop. A dialog that comes with no
// answer waiting is noted and closed, so a test never hangs on it.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <deque>
#include <functional>

class QFileDialog;

class ModalAnswers : public QObject {
public:
    using Action = std::function<void(QWidget*)>;

    ModalAnswers();
    ~ModalAnswers() override;

    // The next dialog to appear, other than the main window, gets `action`.
    void Then(Action action);
    // The next `count` dialogs are message boxes, answered with `button`.
    void Press(QMessageBox::StandardButton button, int count = 1);
    // When the main window is next shown, it gets `action`.
    void OnWindowShown(Action action) { m_windowAction = std::move(action); }

    bool AllAnswered() const { return m_queue.empty() && !m_windowAction; }
    // Every message box seen: its title and text.
    const QStringList& BoxTitles() const { return m_boxTitles; }
    const QStringList& BoxTexts() const { return m_boxTexts; }
    const QList<QMessageBox::Icon>& BoxIcons() const { return m_boxIcons; }
    // Dialogs that appeared with no answer waiting.
    const QStringList& Unexpected() const { return m_unexpected; }

    // Chooser helpers: type `name` into the name field and press the accept button.
    static void TypeAndAccept(QFileDialog* chooser, const QString& name);
    static QStringList FileTypes(QFileDialog* chooser);  // as the list of types shows them
    static QString TypedName(QFileDialog* chooser);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Answer(QWidget* dialog, Action action);

    std::deque<Action> m_queue;
    Action m_windowAction;
    QSet<QObject*> m_shown;  // dialogs on screen that have had their answer
    QStringList m_boxTitles;
    QStringList m_boxTexts;
    QList<QMessageBox::Icon> m_boxIcons;
    QStringList m_unexpected;
};
