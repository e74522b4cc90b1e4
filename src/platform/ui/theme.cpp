#include "platform/ui/theme.h"

#include "platform/log.h"
#include "platform/ui/plain_labels.h"
#include "platform/ui/wheel_guard.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>
#include <QTranslator>

namespace Theme {

namespace {

// Qt's own dialogs, standard buttons and context menus in Spanish. The base module's catalogue holds all of them
// (the bundle "qt_es" only adds the multimedia module's, which shows no text here); it is mapped from disk, a
// fraction of a millisecond before the first paint.
void loadToolkitTranslations(QApplication &app) {
    static const QString kName = QStringLiteral("quenzarToolkitTranslator");
    if (app.findChild<QTranslator *>(kName))
        return;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(kName);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
        Log::warning(lcUi(), QStringLiteral("No se encontró la traducción de Qt al español en %1").arg(folder));
        delete translator;
        return;
    }
    app.installTranslator(translator);
}

} // namespace

QLocale calendarLocale() {
    return QLocale(QLocale::Spanish, QLocale::UnitedStates);
}

void apply(QApplication &app) {
    // Numbers keep the point as decimal separator (typed amounts, stored texts); words come from the translations.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadToolkitTranslations(app);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x1E, 0x88, 0xE5));
    app.setPalette(palette);
    WheelGuard::install();
    PlainLabels::install();
    // Dialogs are white on the grey pages, so that every one of them stands apart from what it covers, whoever
    // wrote it; the ones that draw a card of their own (Dialogs::applyCardLook) add its border and corners.
    QPalette dialog = palette;
    dialog.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(dialog, "QDialog");

    // Without an installed font every text draws as nothing, silently; prefer the one the install line brings.
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("DejaVu Sans"))) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        app.setFont(font);
    } else if (families.isEmpty()) {
        Log::error(lcUi(), QStringLiteral("No hay fuentes instaladas: los textos no se verán"));
    }
}

QString slimScrollBars(const QColor &handle, const QColor &hover) {
    const QString h = handle.name(QColor::HexArgb), o = hover.name(QColor::HexArgb);
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }"
               "QScrollBar::handle:hover { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(h, o);
}

QString dropDown() {
    return dropDown(QColor(0xB0, 0xBE, 0xC5), 1);
}

QString dropDown(const QColor &frame, int width) {
    return QStringLiteral(
               "QComboBox { border: %1px solid %2; border-radius: 8px; padding: 6px 10px; background: white; }"
               " QComboBox::drop-down { border: none; width: 28px; }"
               " QComboBox::down-arrow { image: url(:/assets/icons/chevron_down.svg); width: 14px;"
               " height: 14px; }"
               " QComboBox:focus { border: 2px solid #1E88E5; }"
               " QComboBox:disabled { background: #EEEEEE; color: #616161; }")
        .arg(width)
        .arg(frame.name());
}

} // namespace Theme
