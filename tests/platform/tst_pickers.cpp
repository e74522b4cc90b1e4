// The pickers of pictures (a company's logo, a delivery photo, a chat photo) and of files open the system's file
// dialog in the user's own folder for them when it exists, else in the home folder, with no name typed in; Return
// in its name field opens what was typed.
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/toolkit_texts.h"
#include "support/wait_bounds.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <optional>

namespace {

// What a picker ended with: a file's name, "cancelado", or "" while its dialog is open.
struct Eleccion {
    bool terminado = false;
    QString final;
    QStringList archivos; // the names of every file chosen
};

QCoro::Task<void> elegir(QWidget *pagina, QString picker, Eleccion *out) {
    if (picker == QLatin1String("foto")) {
        const std::optional<QImage> imagen = co_await imagePicker().capture(pagina, ImageSource::Gallery);
        out->final =
            imagen ? QStringLiteral("%1x%2").arg(imagen->width()).arg(imagen->height()) : QStringLiteral("cancelado");
    } else if (picker == QLatin1String("galeria")) {
        const QStringList archivos = co_await imagePicker().pickGalleryFiles(pagina);
        out->final = archivos.isEmpty() ? QStringLiteral("cancelado") : QFileInfo(archivos.first()).fileName();
        for (const QString &archivo : archivos)
            out->archivos << QFileInfo(archivo).fileName();
    } else {
        const std::optional<PickedFile> archivo = co_await filePicker().pickFile(pagina);
        out->final = archivo ? archivo->name : QStringLiteral("cancelado");
    }
    out->terminado = true;
}

QFileDialog *dialogoAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A picker opened over a page of its own; its dialog is cancelled, and its wait let end, when the case ends.
struct PickerAbierto {
    QWidget pagina;
    Eleccion out;

    explicit PickerAbierto(const QString &picker) {
        pagina.show();
        elegir(&pagina, picker, &out);
    }
    ~PickerAbierto() {
        if (QFileDialog *d = dialogoAbierto())
            d->reject();
        ESPERAR_O_FALLAR([this] { return out.terminado; }, kEsperaLarga);
    }
};

} // namespace

class TestPickers : public QObject {
    Q_OBJECT

    QTemporaryDir m_casa;
    QByteArray m_casaAntes;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_casa.isValid());
        m_casaAntes = qgetenv("HOME");
        // The user's folders follow the home folder (no user-dirs file names others).
        qputenv("HOME", QFile::encodeName(m_casa.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_casa.filePath(QStringLiteral(".config"))));
        ToolkitTexts::listen();
    }
    void cleanupTestCase() { qputenv("HOME", m_casaAntes); }

    void init() {
        for (const char *carpeta : {"Pictures", "Documents"})
            QDir(m_casa.filePath(QLatin1String(carpeta))).removeRecursively();
    }

    void opensInTheUsersFolderWithNoName_data() {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("carpeta"); // the user's folder for it
        QTest::addColumn<bool>("existe");
        for (const char *picker : {"foto", "galeria", "archivo"}) {
            const QString carpeta = QLatin1String(picker) == QLatin1String("archivo") ? QStringLiteral("Documents")
                                                                                      : QStringLiteral("Pictures");
            QTest::newRow(qPrintable(QStringLiteral("%1, no %2 folder").arg(picker, carpeta)))
                << picker << carpeta << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, a %2 folder").arg(picker, carpeta)))
                << picker << carpeta << true;
        }
    }
    void opensInTheUsersFolderWithNoName() {
        QFETCH(QString, picker);
        QFETCH(QString, carpeta);
        QFETCH(bool, existe);
        if (existe)
            QVERIFY(QDir(m_casa.path()).mkpath(carpeta));
        PickerAbierto abierto(picker);
        QFileDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoAbierto()));
        const QString esperada = existe ? m_casa.filePath(carpeta) : m_casa.path();
        QCOMPARE(QDir(dialogo->directory()).canonicalPath(), QDir(esperada).canonicalPath());
        auto *nombre = dialogo->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nombre);
        QCOMPARE(nombre->text(), QString());
        dialogo->reject();
        QTRY_VERIFY(abierto.out.terminado);
        QCOMPARE(abierto.out.final, QStringLiteral("cancelado"));
    }

    // The user types a picture's name and presses Return (or the keypad's Enter) there, or moves to "Abrir" and
    // presses it with Return: it opens. Qt's dialog keeps Qt's keys.
    void returnOpensWhatWasTyped_data() {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("enAbrir"); // the focus moved to "Abrir" first
        QTest::newRow("Return in the name") << int(Qt::Key_Return) << false;
        QTest::newRow("keypad Enter in the name") << int(Qt::Key_Enter) << false;
        QTest::newRow("Return on Abrir") << int(Qt::Key_Return) << true;
        QTest::newRow("Space on Abrir") << int(Qt::Key_Space) << true;
    }
    void returnOpensWhatWasTyped() {
        QFETCH(int, tecla);
        QFETCH(bool, enAbrir);
        QVERIFY(QDir(m_casa.path()).mkpath(QStringLiteral("Pictures")));
        QImage logo(40, 30, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        QVERIFY(logo.save(m_casa.filePath(QStringLiteral("Pictures/logo.png"))));
        PickerAbierto abierto(QStringLiteral("foto"));
        QFileDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoAbierto()));
        dialogo->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == dialogo);
        auto *nombre = dialogo->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nombre);
        nombre->setFocus();
        QTest::keyClicks(nombre, QStringLiteral("logo.png"));
        QWidget *donde = nombre;
        if (enAbrir) {
            const auto botones = dialogo->findChildren<QPushButton *>();
            const auto abrir = std::find_if(botones.cbegin(), botones.cend(), [](QPushButton *b) {
                return b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String("Abrir");
            });
            QVERIFY(abrir != botones.cend());
            donde = *abrir;
            donde->setFocus();
            QTRY_VERIFY(donde->hasFocus());
        }
        QTest::keyClick(donde, Qt::Key(tecla), tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(abierto.out.terminado);
        QCOMPARE(abierto.out.final, QStringLiteral("40x30"));
    }

    // Where a page offers several pictures (the mass e-mail's), the gallery takes several in one pick, in the order
    // the user names them; a photo and a file are one.
    void theGalleryTakesSeveralPictures_data() {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<bool>("varios");
        QTest::newRow("gallery") << "galeria" << true;
        QTest::newRow("photo") << "foto" << false;
        QTest::newRow("file") << "archivo" << false;
    }
    void theGalleryTakesSeveralPictures() {
        QFETCH(QString, picker);
        QFETCH(bool, varios);
        const QString carpeta =
            picker == QLatin1String("archivo") ? QStringLiteral("Documents") : QStringLiteral("Pictures");
        QVERIFY(QDir(m_casa.path()).mkpath(carpeta));
        for (const char *nombre : {"playa.png", "paquete.jpg"}) {
            QImage foto(40, 30, QImage::Format_RGB32);
            foto.fill(Qt::darkGreen);
            QVERIFY(foto.save(m_casa.filePath(carpeta + QLatin1Char('/') + QLatin1String(nombre))));
        }
        PickerAbierto abierto(picker);
        QFileDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoAbierto()));
        QCOMPARE(dialogo->fileMode(), varios ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!varios)
            return;
        dialogo->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == dialogo);
        auto *nombre = dialogo->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nombre);
        nombre->setFocus();
        QTest::keyClicks(nombre, QStringLiteral("\"paquete.jpg\" \"playa.png\""));
        QTest::keyClick(nombre, Qt::Key_Return);
        QTRY_VERIFY(abierto.out.terminado);
        QCOMPARE(abierto.out.archivos, (QStringList{QStringLiteral("paquete.jpg"), QStringLiteral("playa.png")}));
    }

    // The list of the pickers' dialog names each file's kind and writes its date and size in Spanish, whatever the
    // system's language (the tests run with none), with the program's numbers: "imagen PNG", not "PNG image" and
    // "16 Dec"; a folder is a "Carpeta" and shows no size, as in Qt's own list.
    void theFileListSpeaksSpanish() {
        QVERIFY(QDir(m_casa.path()).mkpath(QStringLiteral("Pictures/Viajes")));
        const QDateTime cambiada(QDate(2025, 12, 16), QTime(10, 30));
        for (const char *nombre : {"playa.png", "paquete.jpg"}) {
            QImage foto(40, 30, QImage::Format_RGB32);
            foto.fill(Qt::darkGreen);
            const QString ruta = m_casa.filePath(QStringLiteral("Pictures/") + QLatin1String(nombre));
            QVERIFY(foto.save(ruta));
            QFile archivo(ruta);
            QVERIFY(archivo.open(QIODevice::ReadWrite));
            QVERIFY(archivo.setFileTime(cambiada, QFileDevice::FileModificationTime));
        }
        PickerAbierto abierto(QStringLiteral("galeria"));
        QFileDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoAbierto()));
        const QStringList faltas = ToolkitTexts::fileListProblems(dialogo);
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(QLatin1Char('\n'))));
        auto *vista = dialogo->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(vista);
        QStringList tipos, fechas;
        for (int fila = 0; fila < vista->model()->rowCount(vista->rootIndex()); ++fila) {
            tipos << vista->model()->index(fila, 2, vista->rootIndex()).data().toString();
            if (vista->model()->index(fila, 0, vista->rootIndex()).data().toString() != QLatin1String("Viajes"))
                fechas << vista->model()->index(fila, 3, vista->rootIndex()).data().toString();
        }
        tipos.sort();
        QCOMPARE(tipos,
                 (QStringList{QStringLiteral("Carpeta"), QStringLiteral("imagen JPEG"), QStringLiteral("imagen PNG")}));
        QCOMPARE(fechas.size(), 2);
        for (const QString &fecha : std::as_const(fechas))
            QVERIFY2(fecha.startsWith(QStringLiteral("16/12/2025")), qPrintable(fecha));
        const QStringList ingles = ToolkitTexts::english(dialogo);
        QVERIFY2(ingles.isEmpty(), qPrintable(ingles.join(QLatin1Char('\n'))));
    }

    // The list opens wide enough for every column, the Spanish dates and their heading ("Última modificación")
    // whole, with nothing to scroll sideways, and the dialog inside the screen.
    void theFileListOpensWithEveryColumnWhole() {
        QVERIFY(QDir(m_casa.path()).mkpath(QStringLiteral("Pictures")));
        QImage foto(40, 30, QImage::Format_RGB32);
        foto.fill(Qt::darkGreen);
        QVERIFY(foto.save(m_casa.filePath(QStringLiteral("Pictures/fotografia_del_paquete_entregado.png"))));
        PickerAbierto abierto(QStringLiteral("galeria"));
        QFileDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoAbierto()));
        auto *vista = dialogo->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(vista);
        QTRY_VERIFY(vista->model()->rowCount(vista->rootIndex()) > 0);
        QVERIFY(layoutSettles(dialogo));
        Pictures::keep(dialogo, QStringLiteral("dialogo_archivos"));
        QHeaderView *cabecera = vista->header();
        const int fin = cabecera->sectionViewportPosition(3) + cabecera->sectionSize(3);
        QVERIFY2(fin <= vista->viewport()->width(),
                 qPrintable(QStringLiteral("the date column ends at %1 px, the list shows %2 px")
                                .arg(fin)
                                .arg(vista->viewport()->width())));
        QCOMPARE(vista->horizontalScrollBar()->maximum(), 0);
        QVERIFY(dialogo->screen()->availableGeometry().contains(dialogo->frameGeometry()));
    }

    // The columns are fitted to every folder read, not only the first: a folder whose kinds are longer keeps the
    // date column whole (the dialog widened once, then the next folder's kinds pushed the dates past the edge).
    void theFileListStaysWholeInAnotherFolder() {
        QVERIFY(QDir(m_casa.path()).mkpath(QStringLiteral("Pictures")));
        QImage foto(40, 30, QImage::Format_RGB32);
        foto.fill(Qt::darkGreen);
        QVERIFY(foto.save(m_casa.filePath(QStringLiteral("Pictures/a.png"))));
        const QString otra = m_casa.filePath(QStringLiteral("Documentos"));
        QVERIFY(QDir().mkpath(otra));
        for (const char *nombre : {"escaneo.bmp", "portada.webp", "ruta.gif"}) {
            QFile archivo(QDir(otra).filePath(QLatin1String(nombre)));
            QVERIFY(archivo.open(QIODevice::WriteOnly));
        }
        PickerAbierto abierto(QStringLiteral("galeria"));
        QFileDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoAbierto()));
        auto *vista = dialogo->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(vista);
        QTRY_VERIFY(vista->model()->rowCount(vista->rootIndex()) > 0);
        QVERIFY(layoutSettles(dialogo));
        const int anchoAntes = dialogo->width();
        dialogo->setDirectory(otra);
        QTRY_COMPARE(vista->model()->rowCount(vista->rootIndex()), 3);
        QHeaderView *cabecera = vista->header();
        const auto fin = [&] { return cabecera->sectionViewportPosition(3) + cabecera->sectionSize(3); };
        QTRY_VERIFY2(fin() <= vista->viewport()->width() && layoutSettles(dialogo),
                     qPrintable(QStringLiteral("the date column ends at %1 px, the list shows %2 px")
                                    .arg(fin())
                                    .arg(vista->viewport()->width())));
        QVERIFY(dialogo->width() >= anchoAntes);
        QCOMPARE(vista->horizontalScrollBar()->maximum(), 0);
        QVERIFY(dialogo->screen()->availableGeometry().contains(dialogo->frameGeometry()));
    }
};

QUENZAR_TEST_MAIN(TestPickers)
#include "tst_pickers.moc"
