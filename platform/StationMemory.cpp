// In the window's settings (QSettings: on Linux
// ~/.config/cartloader/cartloader.conf): "station/language" ("zh_CN" or
// "en") and "station/place" (QWidget::saveGeometry's bytes).
#include "platform/StationMemory.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace {
const QString kLanguage = QStringLiteral("station/language");
const QString kPlace = QStringLiteral("station/place");
}  // namespace

// With nothing stored, ParseLanguage is given an empty string, and its answer is returned as it
// is.
std::optional<Language> LoadLanguageChoice() {
    return ParseLanguage(QSettings().value(kLanguage).toString().toStdString());
}

void RememberLanguageChoice(Language language) {
    QSettings settings;
    // The length is passed along with the pointer, so the code need not end in a zero.
    settings.setValue(kLanguage, QString::fromUtf8(LanguageCode(language).data(),
                                                   static_cast<qsizetype>(LanguageCode(language).size())));
    settings.sync();
}

// The place is raw bytes, not text, so it travels as a QByteArray, which keeps embedded zeros.
// Nothing stored gives an empty string.
std::string LoadStationPlace() {
    return QSettings().value(kPlace).toByteArray().toStdString();
}

void RememberStationPlace(const std::string& place) {
    QSettings settings;
    settings.setValue(kPlace, QByteArray::fromStdString(place));
    settings.sync();
}
