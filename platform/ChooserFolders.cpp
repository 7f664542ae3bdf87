/*
 * Keeps one folder per chooser in the settings, each under its own key: RememberFolder writes it,
 * StartFolder reads it back.
 */
#include "platform/ChooserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString Key(ChooserKind kind) {
    return kind == ChooserKind::Open ? QStringLiteral("choosers/openFolder")
                                     : QStringLiteral("choosers/saveFolder");
}

}  // namespace

QString StartFolder(ChooserKind kind) {
    QString folder = QSettings().value(Key(kind)).toString();
    // Nothing stored yet, or a folder removed since, leads to the home folder instead.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QDir::homePath();
}

void RememberFolder(ChooserKind kind, const QString& chosenFile) {
    QSettings settings;
    settings.setValue(Key(kind), QFileInfo(chosenFile).absolutePath());
    settings.sync();  // the next run finds it even if this one ends abruptly
}
