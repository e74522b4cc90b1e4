// The system's file dialog (the logo's and photos' picker, the files' picker) shows every column of the folder on
// screen whole, in every folder the user goes to as he goes there: a path typed and Return, the "up" button, the
// "back" button. Qt reads folders on a thread and each folder once: one seen before (the one above the first, or one
// the name field's completion listed while the path was typed) is shown with no new read, and its kinds were cut
// ("im…EG", "có…ke", "do…wn"). On a desktop screen the dialog grows by what its columns lack; on a 480 px phone
// screen the sidebar, the names and the sizes give way, never a kind or a date, and nothing scrolls sideways.
#include "platform/app_form.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/virtual_screens.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

namespace {

constexpr QSize kEscritorio{1280, 800};
constexpr QSize kTelefono{480, 800};

void usarPantallas() {
    VirtualScreens::use({{QStringLiteral("escritorio"), kEscritorio}, {QStringLiteral("telefono"), kTelefono}});
}

// Qt's file dialog settings as a run on a phone's screen left them (the columns' widths and order, the size
// column hidden, in Qt's header state).
const QByteArray kAjustesGuardados =
    "[FileDialog]\n"
    "qtVersion=6.4.2\n"
    "shortcuts=file:\n"
    "sidebarWidth=70\n"
    "treeViewHeader=@ByteArray(\\0\\0\\0\\xff\\0\\0\\0\\0\\0\\0\\0\\x1\\0\\0\\0\\0\\0\\0\\0\\0\\x1"
    "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\x4\\x2\\0\\0\\0\\x1\\0\\0\\0\\x1\\0\\0\\0G\\0\\0\\x1\\xe2\\0"
    "\\0\\0\\x4\\x1\\x1\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\x64\\xff\\xff\\xff\\xff\\0\\0\\0"
    "\\x81\\0\\0\\0\\0\\0\\0\\0\\x4\\0\\0\\0P\\0\\0\\0\\x1\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\x1\\0"
    "\\0\\0\\0\\0\\0\\0\\xe6\\0\\0\\0\\x1\\0\\0\\0\\0\\0\\0\\0\\xac\\0\\0\\0\\x1\\0\\0\\0\\0\\0\\0"
    "\\x3\\xe8\\0\\xff\\xff\\xff\\xff\\0\\0\\0\\0)\n"
    "viewMode=Detail\n";

QScreen *pantalla(const QString &nombre) {
    return VirtualScreens::named(nombre);
}

QFileDialog *dialogoAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

QCoro::Task<void> elegir(QWidget *pagina, bool imagen, bool *terminado) {
    if (imagen)
        co_await imagePicker().capture(pagina, ImageSource::Gallery);
    else
        co_await filePicker().pickFile(pagina);
    *terminado = true;
}

// `pagina`, of size `ventana` on the named screen in that screen's form, and the picker it opened (an image's or
// any file's); null when either did not show.
QFileDialog *abrirSelector(QWidget &pagina, const QString &pantalla, QSize ventana, bool imagen, bool *terminado) {
    QScreen *screen = ::pantalla(pantalla);
    if (!screen)
        return nullptr;
    setAppForm(pantalla == QLatin1String("telefono") ? AppForm::Phone : AppForm::Desktop);
    pagina.setScreen(screen);
    pagina.move(screen->geometry().topLeft());
    pagina.resize(ventana);
    pagina.show();
    if (!QTest::qWaitForWindowExposed(&pagina))
        return nullptr;
    elegir(&pagina, imagen, terminado);
    QFileDialog *dialogo = nullptr;
    if (!QTest::qWaitFor([&] { return (dialogo = dialogoAbierto()) != nullptr; }, kEsperaLarga))
        return nullptr;
    return dialogo;
}

// What of the shown folder's list is cut: a column narrower than its title or a cell's text, the list past its
// right edge, a sideways scroll; empty when every kind, size and date is whole.
QStringList cortes(QTreeView *vista) {
    QStringList out;
    QHeaderView *cabecera = vista->header();
    const QFontMetrics fm(vista->font());
    const QFontMetrics fmCabecera(cabecera->font());
    const QAbstractItemModel *modelo = vista->model();
    // The style's margin around a cell's text and the header's around its title.
    const int margen = 2 * (vista->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1);
    // The kind and the date are always shown; the size may give way on a phone.
    for (int columna : {2, 3})
        if (cabecera->isSectionHidden(columna))
            out << QStringLiteral("the column %1 is hidden").arg(columna);
    for (int columna = 1; columna < cabecera->count(); ++columna) {
        if (cabecera->isSectionHidden(columna))
            continue;
        const QString titulo = modelo->headerData(columna, Qt::Horizontal).toString();
        if (cabecera->sectionSize(columna) < fmCabecera.horizontalAdvance(titulo) + 8)
            out << QStringLiteral("the title \"%1\" is cut (%2 px for %3 px)")
                       .arg(titulo)
                       .arg(cabecera->sectionSize(columna))
                       .arg(fmCabecera.horizontalAdvance(titulo));
        for (int fila = 0; fila < modelo->rowCount(vista->rootIndex()); ++fila) {
            const QString texto = modelo->index(fila, columna, vista->rootIndex()).data().toString();
            if (cabecera->sectionSize(columna) < fm.horizontalAdvance(texto) + margen)
                out << QStringLiteral("\"%1\" is cut in the column \"%2\" (%3 px for %4 px)")
                           .arg(texto, titulo)
                           .arg(cabecera->sectionSize(columna))
                           .arg(fm.horizontalAdvance(texto) + margen);
        }
    }
    const int fin =
        cabecera->sectionViewportPosition(cabecera->count() - 1) + cabecera->sectionSize(cabecera->count() - 1);
    if (fin > vista->viewport()->width()) {
        QStringList columnas;
        for (int columna = 0; columna < cabecera->count(); ++columna)
            columnas << QString::number(cabecera->sectionSize(columna));
        out << QStringLiteral("the list ends at %1 px, it shows %2 px (columns %3)")
                   .arg(fin)
                   .arg(vista->viewport()->width())
                   .arg(columnas.join(QLatin1Char('+')));
    }
    if (vista->horizontalScrollBar()->maximum() > 0)
        out << QStringLiteral("the list scrolls sideways");
    return out;
}

// What of the shown folder's list stays cut once it had time to settle: empty when nothing, else `paso` and the cuts.
QString sigueCortado(QTreeView *vista, const QString &paso) {
    QStringList cortado;
    const bool entero = QTest::qWaitFor(
        [&] {
            cortado = cortes(vista);
            return cortado.isEmpty();
        },
        kEsperaLarga);
    return entero ? QString() : paso + QStringLiteral(": ") + cortado.join(QStringLiteral("; "));
}

// While it lives, nothing the file list's reading thread sends reaches the list's model: a folder entered again is
// shown from what was read before, as it is when Qt reads nothing new for it (a folder the name field's completion
// listed while its path was typed). A fit that waited for a new read never came then, and a later read, whenever
// the thread got to it, hid that from a test that waited.
class SinLecturaNueva final : public QObject {
public:
    explicit SinLecturaNueva(QObject *modelo)
        : m_modelo(modelo) {
        m_modelo->installEventFilter(this);
    }
    ~SinLecturaNueva() override { m_modelo->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::MetaCall; }

private:
    QObject *m_modelo;
};

// Whether the dialog shows the folder `ruta` with every entry its filter lets through.
bool muestraLaCarpeta(QFileDialog *dialogo, QTreeView *vista, const QString &ruta) {
    const QString filtro = dialogo->selectedNameFilter();
    const qsizetype abre = filtro.indexOf(QLatin1Char('('));
    const QStringList patrones = abre < 0 ? QStringList{QStringLiteral("*")}
                                          : filtro.mid(abre + 1, filtro.indexOf(QLatin1Char(')')) - abre - 1)
                                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QDir dir(ruta);
    const qsizetype filas =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() + dir.entryList(patrones, QDir::Files).size();
    return QDir(dialogo->directory()).canonicalPath() == ruta && vista->isVisible() &&
           vista->model()->rowCount(vista->rootIndex()) == filas;
}

// The widest kind the list shows, as its rows draw it.
int tipoMasAncho(QTreeView *vista) {
    int ancho = 0;
    const QFontMetrics fm(vista->font());
    for (int fila = 0; fila < vista->model()->rowCount(vista->rootIndex()); ++fila)
        ancho =
            std::max(ancho, fm.horizontalAdvance(vista->model()->index(fila, 2, vista->rootIndex()).data().toString()));
    return ancho;
}

} // namespace

class TestDialogoArchivos : public QObject {
    Q_OBJECT

    QTemporaryDir m_casa;

    // A folder of the home folder with empty files of these names.
    QString carpeta(const QString &nombre, const QStringList &archivos) {
        const QString ruta = m_casa.filePath(nombre);
        if (!QDir().mkpath(ruta))
            return {};
        for (const QString &archivo : archivos) {
            QFile f(QDir(ruta).filePath(archivo));
            if (!f.open(QIODevice::WriteOnly))
                return {};
            f.write("x");
        }
        return ruta;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_casa.isValid());
        qputenv("HOME", QFile::encodeName(m_casa.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_casa.filePath(QStringLiteral(".config"))));
        // The home folder with long kinds; the pictures' and documents' folders the pickers open in, and a folder
        // of short kinds inside the documents.
        QVERIFY(!carpeta(QString(), {"CMakeLists.txt", "LEEME.md", "portada.jpg"}).isEmpty());
        QVERIFY(!carpeta(QStringLiteral("Pictures"), {"logo.png", "escudo.png", "presupuesto de envíos marzo.png"})
                     .isEmpty());
        QVERIFY(!carpeta(QStringLiteral("Documents"), {"nota.png", "presupuesto de envíos marzo.png"}).isEmpty());
        QVERIFY(!carpeta(QStringLiteral("Documents/fuentes"), {"icono.png"}).isEmpty());
    }

    // The user goes from the folder the picker opens in to others, as a user goes; after each step the list shows
    // the folder's every column whole.
    void cadaCarpetaSeVeEntera_data() {
        QTest::addColumn<QString>("pantalla");
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<bool>("imagen"); // the pictures' picker (else the files')
        QTest::newRow("logo picker, desktop, the window as large as the screen")
            << "escritorio" << QSize(1280, 800) << true;
        QTest::newRow("file picker, desktop") << "escritorio" << QSize(1024, 700) << false;
        QTest::newRow("photo picker, 480 px phone") << "telefono" << QSize(480, 800) << true;
    }

    void cadaCarpetaSeVeEntera() {
        QFETCH(QString, pantalla);
        QFETCH(QSize, ventana);
        QFETCH(bool, imagen);
        QWidget pagina;
        bool terminado = false;
        QFileDialog *dialogo = abrirSelector(pagina, pantalla, ventana, imagen, &terminado);
        QVERIFY(dialogo);
        auto *vista = dialogo->findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *nombre = dialogo->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *arriba = dialogo->findChild<QToolButton *>(QStringLiteral("toParentButton"));
        auto *atras = dialogo->findChild<QToolButton *>(QStringLiteral("backButton"));
        auto *detalle = dialogo->findChild<QToolButton *>(QStringLiteral("detailModeButton"));
        auto *lista = dialogo->findChild<QToolButton *>(QStringLiteral("listModeButton"));
        QVERIFY(vista && nombre && arriba && atras && detalle && lista);

        const QString inicio = QDir(dialogo->directory()).canonicalPath();
        const QString documentos = QDir(m_casa.filePath(QStringLiteral("Documents"))).canonicalPath();
        // The folder shown, with every entry the dialog's filter lets through.
        const auto muestra = [&](const QString &ruta) { return muestraLaCarpeta(dialogo, vista, ruta); };
        const auto revisar = [&](const QString &paso) {
            const QString cortado = sigueCortado(vista, paso);
            QVERIFY2(cortado.isEmpty(), qPrintable(cortado));
            QVERIFY2(pagina.screen()->availableGeometry().contains(dialogo->frameGeometry()), qPrintable(paso));
        };
        QTRY_VERIFY_WITH_TIMEOUT(vista->model()->rowCount(vista->rootIndex()) > 0, kEsperaLarga);
        // The folder read in the list view, then the detail view chosen to see kinds and dates, as a user does.
        QTest::mouseClick(lista, Qt::LeftButton);
        QTRY_VERIFY(!vista->isVisible());
        QTest::mouseClick(detalle, Qt::LeftButton);
        QTRY_VERIFY(vista->isVisible());
        revisar(QStringLiteral("the folder it opens in"));
        const int anchoInicial = dialogo->width();

        // A path typed, then Return.
        const auto escribir = [&](const QString &ruta) {
            nombre->setFocus();
            nombre->clear();
            QTest::keyClicks(nombre, ruta);
            QTest::keyClick(nombre, Qt::Key_Return);
        };
        const QString casa = QDir(m_casa.path()).canonicalPath();
        // Up to the home folder (its first read: long kinds, "código fuente CMake", "imagen JPEG").
        QTest::mouseClick(arriba, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(muestra(casa), kEsperaLarga);
        revisar(QStringLiteral("home, up"));
        // Down to a folder of short kinds, typed.
        escribir(documentos + QStringLiteral("/fuentes"));
        QTRY_VERIFY_WITH_TIMEOUT(muestra(documentos + QStringLiteral("/fuentes")), kEsperaLarga);
        revisar(QStringLiteral("fuentes, typed"));
        // Up twice: folders read before, the home folder's kinds longer than those of the folder left.
        QTest::mouseClick(arriba, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(muestra(documentos), kEsperaLarga);
        revisar(QStringLiteral("Documents, up"));
        QTest::mouseClick(arriba, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(muestra(casa), kEsperaLarga);
        revisar(QStringLiteral("home, up again"));
        // Typed again, then back.
        escribir(documentos + QStringLiteral("/fuentes"));
        QTRY_VERIFY_WITH_TIMEOUT(muestra(documentos + QStringLiteral("/fuentes")), kEsperaLarga);
        escribir(casa);
        QTRY_VERIFY_WITH_TIMEOUT(muestra(casa), kEsperaLarga);
        revisar(QStringLiteral("home, typed"));
        QTest::mouseClick(atras, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(muestra(documentos + QStringLiteral("/fuentes")), kEsperaLarga);
        revisar(QStringLiteral("fuentes, back"));
        QTest::mouseClick(atras, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(muestra(casa), kEsperaLarga);
        revisar(QStringLiteral("home, back"));
        escribir(inicio);
        QTRY_VERIFY_WITH_TIMEOUT(muestra(inicio), kEsperaLarga);
        revisar(QStringLiteral("the first folder, typed"));
        // Grown where the screen has room; never narrower than it opened.
        QVERIFY(dialogo->width() >= anchoInicial);

        dialogo->reject();
        QTRY_VERIFY(terminado);
    }

    // A folder shown before, entered again by each road — its path typed and Return, the "up" button, the "back"
    // button — is fitted again as it shows, with nothing new read for it: the folder left had shorter kinds, and the
    // columns it was fitted to cut the longer ones of the folder entered.
    void cadaCaminoAjustaUnaCarpetaYaLeida_data() {
        QTest::addColumn<QString>("pantalla");
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<bool>("imagen");
        QTest::addColumn<QString>("camino"); // "typed", "up" or "back"
        // The files' picker: the pictures' lists kinds no longer than its column's title needs.
        for (const QString camino : {"typed", "up", "back"}) {
            QTest::addRow("desktop, %s", qPrintable(camino)) << "escritorio" << QSize(1024, 700) << false << camino;
            QTest::addRow("480 px phone, %s", qPrintable(camino)) << "telefono" << QSize(480, 800) << false << camino;
        }
    }
    void cadaCaminoAjustaUnaCarpetaYaLeida() {
        QFETCH(QString, pantalla);
        QFETCH(QSize, ventana);
        QFETCH(bool, imagen);
        QFETCH(QString, camino);
        QWidget pagina;
        bool terminado = false;
        QFileDialog *dialogo = abrirSelector(pagina, pantalla, ventana, imagen, &terminado);
        QVERIFY(dialogo);
        const auto cerrar = qScopeGuard([&] {
            dialogo->reject();
            ESPERAR_O_FALLAR([&] { return terminado; }, kEsperaLarga);
        });
        auto *vista = dialogo->findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *nombre = dialogo->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *arriba = dialogo->findChild<QToolButton *>(QStringLiteral("toParentButton"));
        auto *atras = dialogo->findChild<QToolButton *>(QStringLiteral("backButton"));
        auto *archivos = dialogo->findChild<QFileSystemModel *>();
        QVERIFY(vista && nombre && arriba && atras && archivos);
        const QString casa = QDir(m_casa.path()).canonicalPath();
        const QString documentos = QDir(m_casa.filePath(QStringLiteral("Documents"))).canonicalPath();
        const QString fuentes = documentos + QStringLiteral("/fuentes");
        const auto enCarpeta = [&](const QString &ruta) { return muestraLaCarpeta(dialogo, vista, ruta); };
        // The path as typed, without the name's completion (which may hold Return for a folder of its own list).
        const auto escribir = [&](const QString &ruta) {
            nombre->setFocus();
            nombre->clear();
            QTest::keyClicks(nombre, ruta);
            QTest::keyClick(nombre, Qt::Key_Return);
        };
        QTRY_VERIFY_WITH_TIMEOUT(vista->model()->rowCount(vista->rootIndex()) > 0, kEsperaLarga);
        // The home folder read and shown (its long kinds), then a folder of short kinds, to which the columns shrink.
        escribir(casa);
        QTRY_VERIFY_WITH_TIMEOUT(enCarpeta(casa), kEsperaLarga);
        QString falta = sigueCortado(vista, QStringLiteral("home"));
        QVERIFY2(falta.isEmpty(), qPrintable(falta));
        const int tiposDeCasa = tipoMasAncho(vista);
        escribir(fuentes);
        QTRY_VERIFY_WITH_TIMEOUT(enCarpeta(fuentes), kEsperaLarga);
        falta = sigueCortado(vista, QStringLiteral("fuentes"));
        QVERIFY2(falta.isEmpty(), qPrintable(falta));
        if (camino == QLatin1String("up")) {
            QTest::mouseClick(arriba, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(enCarpeta(documentos), kEsperaLarga);
            falta = sigueCortado(vista, QStringLiteral("Documents"));
            QVERIFY2(falta.isEmpty(), qPrintable(falta));
        }
        // Fitted to the shorter kinds (once the folder's read is in).
        QTRY_VERIFY2_WITH_TIMEOUT(vista->header()->sectionSize(2) < tiposDeCasa,
                                  qPrintable(QStringLiteral("the kinds' column kept %1 px where the home folder's "
                                                            "need %2 px")
                                                 .arg(vista->header()->sectionSize(2))
                                                 .arg(tiposDeCasa)),
                                  kEsperaLarga);

        // Home again, with nothing new read for it.
        // What the folder left set going has run (a read, the list's sorting), so nothing of it comes after.
        drainQueuedCalls();
        {
            SinLecturaNueva sinLectura(archivos);
            if (camino == QLatin1String("typed"))
                escribir(casa);
            else
                QTest::mouseClick(camino == QLatin1String("up") ? arriba : atras, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(enCarpeta(casa), kEsperaLarga);
            falta = sigueCortado(vista, QStringLiteral("home, ") + camino);
        }
        QVERIFY2(falta.isEmpty(), qPrintable(falta));
        // On the phone, within the window's margins as every dialog is (the window census checks the program's own).
        if (pantalla == QLatin1String("telefono")) {
            const QStringList fuera = WindowFit::dialogProblems(dialogo);
            QVERIFY2(fuera.isEmpty(), qPrintable(fuera.join(QLatin1Char('\n'))));
        }
    }

    // Qt keeps the file dialog's column widths in the user's settings and puts them back as the dialog opens: widths
    // a phone's dialog left (a narrow name, the size hidden), or those of a Qt dialog of another program, cut the
    // columns of the next one until the folder was read again.
    void lasColumnasGuardadasNoLasCortan_data() {
        QTest::addColumn<QString>("pantalla");
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<bool>("imagen");
        QTest::newRow("logo picker, desktop") << "escritorio" << QSize(1280, 800) << true;
        QTest::newRow("file picker, desktop") << "escritorio" << QSize(1024, 700) << false;
        QTest::newRow("photo picker, 480 px phone") << "telefono" << QSize(480, 800) << true;
    }
    void lasColumnasGuardadasNoLasCortan() {
        QFETCH(QString, pantalla);
        QFETCH(QSize, ventana);
        QFETCH(bool, imagen);
        // What a phone's dialog of an earlier run left in Qt's settings.
        // Where Qt reads them, which must be the test's own folder, never a user's.
        const QString ajustes = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
        const QString propia = qEnvironmentVariable("QUENZAR_TEST_HOME", m_casa.path());
        QVERIFY2(ajustes.startsWith(propia + QLatin1Char('/')) || ajustes.startsWith(m_casa.path() + QLatin1Char('/')),
                 qPrintable(ajustes));
        QVERIFY(QDir().mkpath(QFileInfo(ajustes).path()));
        {
            QFile f(ajustes);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(kAjustesGuardados);
        }
        QWidget pagina;
        bool terminado = false;
        QFileDialog *dialogo = abrirSelector(pagina, pantalla, ventana, imagen, &terminado);
        QVERIFY(dialogo);
        auto *vista = dialogo->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(vista);
        QTRY_VERIFY_WITH_TIMEOUT(vista->isVisible() && vista->model()->rowCount(vista->rootIndex()) > 0, kEsperaLarga);
        QVERIFY(waitForLayout());
        // Once the folder is shown and settled, not only after some later read.
        QStringList cortado;
        const bool entero = QTest::qWaitFor(
            [&] {
                cortado = cortes(vista);
                // A desktop's dialog has room for the sizes and for its names whole ("presupuesto de envíos
                // marzo.png"): each as its row draws it, icon and margins included.
                if (pantalla == QLatin1String("escritorio")) {
                    QHeaderView *cabecera = vista->header();
                    if (cabecera->isSectionHidden(1))
                        cortado << QStringLiteral("the sizes are hidden");
                    const int nombres = static_cast<QAbstractItemView *>(vista)->sizeHintForColumn(0);
                    if (cabecera->sectionSize(0) < nombres)
                        cortado << QStringLiteral("the names are cut (%1 px for %2 px)")
                                       .arg(cabecera->sectionSize(0))
                                       .arg(nombres);
                }
                return cortado.isEmpty();
            },
            kEsperaLarga);
        QVERIFY2(entero, qPrintable(cortado.join(QStringLiteral("; "))));
        dialogo->reject();
        QTRY_VERIFY(terminado);
    }
};

int main(int argc, char **argv) {
    usarPantallas();
    QApplication app(argc, argv);
    prepareTestApplication();
    TestDialogoArchivos test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_dialogo_archivos.moc"
