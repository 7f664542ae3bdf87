#include "platform/FileChoosers.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "platform/ChooserFolders.h"

namespace {

// A filter as the chooser matches it: "*.*" means every file, as it does for
// the operator, and several patterns are separated by blanks, not ";".
QString MatchPatterns(const std::string& pattern) {
    QStringList patterns = QString::fromStdString(pattern).split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
        p = p.trimmed();
        if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
    }
    return patterns.join(u' ');
}

// "Label (patterns)", the form the chooser reads its patterns from.
QString FilterText(const std::string& label, const std::string& pattern) {
    QString base = QString::fromStdString(label).trimmed();
    if (base.endsWith(u')')) {
        const qsizetype open = base.lastIndexOf(u'(');
        if (open > 0) base = base.left(open).trimmed();
    }
    return QStringLiteral("%1 (%2)").arg(base, MatchPatterns(pattern));
}

// File types and first name, after the mode has been set. The title stays
// the chooser's own for its mode.
void Configure(QFileDialog& dialog, const FileChooser& chooser) {

    QStringList filters;
    for (const auto& [label, pattern] : chooser.filters) filters << FilterText(label, pattern);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    // The list of file types shows the labels exactly as given, also where
    // the patterns matched differ from the ones in the label ("*.*").
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count() && i < static_cast<int>(chooser.filters.size()); ++i) {
            types->setItemText(i, QString::fromStdString(chooser.filters[i].first));
        }
    }
    if (!chooser.initialName.empty())
        dialog.selectFile(QString::fromStdString(chooser.initialName));
}

// Shows the chooser in the folder used last with it, and remembers the folder
// of the file chosen.
std::optional<QString> Run(QFileDialog& dialog, ChooserKind kind) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    const QString path = QFileInfo(files.first()).absoluteFilePath();
    RememberFolder(kind, path);
    return path;
}

// The save chooser: asks before a new file is created.
class CSaveChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !AskToCreate(files.first())) return;  // stays open
        QFileDialog::accept();
    }

private:
    bool AskToCreate(const QString& path) {
        const QFileInfo info(path);
        // Existing files are overwritten without a question; a folder is
        // opened and a name with wildcards filters the list: the chooser's own.
        if (info.exists() || path.contains(u'*') || path.contains(u'?')) return true;
        const QString text = QStringLiteral("%1\n该文件不存在。\n要创建该文件吗？")
                                 .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
        QMessageBox box(QMessageBox::Question, windowTitle(), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
};

}  // namespace

std::optional<QString> RunOpenChooser(QWidget* owner, const FileChooser& chooser) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(StartFolder(ChooserKind::Open));
    Configure(dialog, chooser);
    return Run(dialog, ChooserKind::Open);
}

std::optional<QString> RunSaveChooser(QWidget* owner, const FileChooser& chooser) {
    CSaveChooser dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDirectory(StartFolder(ChooserKind::Save));
    Configure(dialog, chooser);
    return Run(dialog, ChooserKind::Save);
}
