#include "platform/ui/theme.h"

#include "platform/log.h"
#include "platform/ui/dialog_placement.h"
#include "platform/ui/file_list_locale.h"
#include "platform/ui/kit_style.h"
#include "platform/ui/menu_look.h"
#include "platform/ui/plain_texts.h"
#include "platform/ui/wheel_guard.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>

namespace Theme {

namespace {

// The texts of Qt's dialogs that its Spanish catalogue lacks (Qt 6.4): the print dialog's page range and two-sided
// options, its properties' third tab and conflict warning, and the file dialog's kinds of entry. Asked before the
// catalogue, it answers only these.
class ToolkitGaps final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override {
        struct Gap {
            const char *context;
            const char *source;
            const char *spanish;
        };
        static const Gap gaps[] = {
            {"QPrintSettingsOutput", "Pages", "Páginas"},
            {"QPrintSettingsOutput", "Double Sided Printing", "Impresión a doble cara"},
            {"QPrintSettingsOutput", "Off", "Desactivada"},
            {"QPrintSettingsOutput", "Long side binding", "Encuadernado por el lado largo"},
            {"QPrintSettingsOutput", "Short side binding", "Encuadernado por el lado corto"},
            {"QPrintSettingsOutput",
             "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a "
             "hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
             "Indique páginas o intervalos separados por comas. Un intervalo son dos números unidos por un guion. "
             "Por ejemplo: 3,5-7,9 imprime las páginas 3, 5, 6, 7 y 9."},
            {"QPrintPropertiesWidget", "Advanced", "Avanzado"},
            {"QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.",
             "Hay opciones en conflicto entre sí. Corríjalas."},
            {"QAbstractFileIconProvider", "Folder", "Carpeta"},
            {"QAbstractFileIconProvider", "Drive", "Unidad"},
        };
        if (!context || !sourceText)
            return {};
        for (const Gap &gap : gaps) {
            if (qstrcmp(context, gap.context) == 0 && qstrcmp(sourceText, gap.source) == 0)
                return QString::fromUtf8(gap.spanish);
        }
        return {};
    }
};

// Qt's own dialogs, standard buttons and context menus in Spanish. The base module's catalogue holds nearly all of
// them (the bundle "qt_es" only adds the multimedia module's, which shows no text here); it is mapped from disk, a
// fraction of a millisecond before the first paint. What it lacks comes from ToolkitGaps.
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
    // Installed later, so asked first.
    app.installTranslator(new ToolkitGaps(&app));
}

} // namespace

QLocale programLocale() {
    return QLocale(QLocale::Spanish, QLocale::UnitedStates);
}

QLocale calendarLocale() {
    return programLocale();
}

void apply(QApplication &app) {
    // What Qt words or writes from the locale (a file's kind, a month, Qt's own number fields) is Spanish. The
    // program's own numbers never go through it: they are written and read by its code, with the point.
    QLocale::setDefault(programLocale());
    loadToolkitTranslations(app);
    app.setStyle(new KitStyle);

    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x1E, 0x88, 0xE5));
    app.setPalette(palette);
    WheelGuard::install();
    PlainTexts::install();
    MenuLook::install();
    FileListLocale::install();
    DialogPlacement::install();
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
               " QComboBox:disabled { background: #EEEEEE; color: #616161; }"
               // The open list's entries are drawn as menu entries under the box's own rules: without colours of
               // their own, the entry about to be picked came out white on white.
               " QComboBox QAbstractItemView { background: white; color: #212121;"
               " selection-background-color: #E3F2FD; selection-color: #0D47A1; }"
               " QComboBox::item:selected { background: #E3F2FD; color: #0D47A1; padding-left: 0; }")
        .arg(width)
        .arg(frame.name());
}

} // namespace Theme
