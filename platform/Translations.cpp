/*
 * Keeps one translator for each of two sets of texts in a static slot, and on each call empties
 * both slots before refilling them, so a change of language leaves no earlier translator
 * installed.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

std::unique_ptr<QTranslator>& QtTexts() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& StationTexts() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Replaces what `slot` holds by a translator of `file` in `folder`; none
// when the file is not there.
void Install(std::unique_ptr<QTranslator>& slot, const QString& file, const QString& folder) {
    if (slot) QCoreApplication::removeTranslator(slot.get());
    slot.reset();
    if (file.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    // The application only borrows the translator, so the slot must own it for as long as it is
    // installed; when either call fails, the slot stays empty.
    if (translator->load(file, folder) && QCoreApplication::installTranslator(translator.get())) {
        slot = std::move(translator);
    }
}

}  // namespace

void InstallTranslations(Language language, bool stationTexts) {
    const bool chinese = language == Language::Chinese;
    QLocale::setDefault(chinese ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English));
    Install(QtTexts(), chinese ? QStringLiteral("qtbase_zh_CN") : QString(),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Installed second because Qt asks the latest translator first: where both hold a text, this
    // one wins.
    Install(StationTexts(), chinese && stationTexts ? QStringLiteral("cartloader_zh_CN") : QString(),
            QStringLiteral(":/i18n"));
}
