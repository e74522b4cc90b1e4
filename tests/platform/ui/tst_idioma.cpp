// The toolkit's own texts speak the program's language: Qt's standard buttons and file picker (from Qt's
// translations, loaded by the theme at start-up, and the few it lacks), and both calendars' month and weekday
// names. Days a calendar cannot pick look disabled.
#include "platform/ui/calendar_view.h"
#include "platform/ui/month_calendar.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// The darkest pixel of `rect` in `image`, as a grey level (0 black … 255 white).
int darkest(const QImage &image, const QRect &rect) {
    int least = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            least = std::min(least, qGray(image.pixel(x, y)));
    return least;
}

// Where the month view of `calendar` draws day `day` of the month it shows (the day numbers of neighbouring
// months shown around it are 1 to 14 or 23 and up, so a day from 15 to 22 is found once).
QRect cellOf(QCalendarWidget *calendar, int day) {
    auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    QAbstractItemModel *model = view->model();
    for (int row = 1; row < model->rowCount(); ++row)
        for (int col = 0; col < model->columnCount(); ++col)
            if (model->index(row, col).data().toInt() == day)
                return QRect(view->viewport()->mapTo(calendar, view->visualRect(model->index(row, col)).topLeft()),
                             view->visualRect(model->index(row, col)).size());
    return {};
}

} // namespace

class TestIdioma : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void losBotonesDeQtHablanEspanol() {
        QDialogButtonBox caja(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(caja.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
        QCOMPARE(caja.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Guardar"));
    }

    // The picker of logos and photos: Qt's own dialog where the system offers none.
    void elSelectorDeArchivosHablaEspanol() {
        QFileDialog dialogo(nullptr, QStringLiteral("Elegir foto"));
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        dialogo.setFileMode(QFileDialog::ExistingFile);
        auto *buscarEn = dialogo.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(buscarEn);
        QVERIFY2(!buscarEn->text().contains(QLatin1String("Look in")), qPrintable(buscarEn->text()));
        QStringList textos;
        for (QPushButton *b : dialogo.findChildren<QPushButton *>())
            textos << b->text().remove(QLatin1Char('&'));
        QVERIFY2(textos.contains(QStringLiteral("Abrir")), qPrintable(textos.join(", ")));
        QVERIFY2(textos.contains(QStringLiteral("Cancelar")), qPrintable(textos.join(", ")));
        // Its list names a folder's kind in Spanish too (Qt's catalogue lacks it; the theme supplies it).
        QCOMPARE(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Carpeta"));
    }

    void elCalendarioDelRangoHablaEspanolYEmpiezaEnDomingo() {
        MonthCalendar calendario;
        calendario.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendario.setCurrentPage(2025, 12);
        calendario.resize(420, 320);
        calendario.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendario, kEsperaLarga));
        auto *mes = calendario.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(mes);
        QCOMPARE(mes->text(), QStringLiteral("diciembre"));
        auto *vista = calendario.findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QStringList cabecera;
        for (int col = 0; col < vista->model()->columnCount(); ++col)
            cabecera << vista->model()->index(0, col).data().toString();
        QCOMPARE(cabecera.first(), QStringLiteral("dom"));
        QCOMPARE(cabecera.at(1), QStringLiteral("lun"));
        QCOMPARE(cabecera.last(), QStringLiteral("sáb"));
    }

    // Days after the last one the range allows (today) are drawn washed out; the ones before it are not.
    void losDiasQueNoSePuedenElegirSeVenDeshabilitados() {
        MonthCalendar calendario;
        calendario.setDateRange(QDate(2000, 1, 1), QDate(2025, 12, 18));
        calendario.setSelectedDate(QDate(2025, 12, 2));
        calendario.resize(420, 320);
        calendario.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendario, kEsperaLarga));
        QVERIFY(waitForLayout());
        const QImage imagen = calendario.grab().toImage();
        const QRect elegible = cellOf(&calendario, 17);
        const QRect futuro = cellOf(&calendario, 19);
        QVERIFY(!elegible.isEmpty() && !futuro.isEmpty());
        QVERIFY2(darkest(imagen, elegible) < 80, qPrintable(QString::number(darkest(imagen, elegible))));
        QVERIFY2(darkest(imagen, futuro) > 150, qPrintable(QString::number(darkest(imagen, futuro))));
    }

    void elCalendarioDeFechasHablaEspanol() {
        FakeClock clock(QDateTime(QDate(2025, 12, 5), QTime(10, 0)));
        CalendarView vista;
        vista.setRange(QDate(2025, 12, 1), QDate(2026, 12, 31));
        vista.setFocusedDay(QDate(2025, 12, 5));
        QCOMPARE(vista.title(), QStringLiteral("Diciembre 2025"));
        QCOMPARE(CalendarView::weekdayNames(), (QStringList{"dom", "lun", "mar", "mié", "jue", "vie", "sáb"}));
        QCOMPARE(CalendarView::formatLabel(CalendarFormat::TwoWeeks), QStringLiteral("2 semanas"));
    }
};

QUENZAR_TEST_MAIN(TestIdioma)
#include "tst_idioma.moc"
