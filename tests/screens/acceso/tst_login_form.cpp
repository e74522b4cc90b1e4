#include "platform/preferences.h"
#include "platform/ui/cards.h"
#include "platform/ui/form_field.h"
#include "screens/acceso/login_supabase_screen.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

// The sign-in form's own rules: field checks and remembered credentials (no backend involved).
class TestLoginForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first, before any page of this test is painted. Qt hands a fill of more than about a hundred rows to a
    // pool of painting threads, and starting them held up the program's first paint: the page's gradient is drawn
    // in bands, on this thread. A plain fill of the same gradient then shows that the count sees those threads.
    void pagePaintStartsNoPaintingThread() {
        FakeCredentialStore::install();
        const auto pooledThreads = [] {
            int count = 0;
            for (const QString &task :
                 QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
                if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)"))
                    ++count;
            }
            return count;
        };
        if (!QDir(QStringLiteral("/proc/self/task")).exists())
            QSKIP("no /proc/self/task here");
        const int before = pooledThreads();
        LoginSupabaseScreen page;
        page.resize(1280, 800);
        QVERIFY(!page.grab().isNull());
        QCOMPARE(pooledThreads(), before);

        QImage plain(1280, 800, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&plain);
        QLinearGradient gradient(0, 0, 1280, 800);
        gradient.setColorAt(0, Qt::blue);
        gradient.setColorAt(1, Qt::black);
        painter.fillRect(plain.rect(), gradient);
        painter.end();
        if (pooledThreads() == before)
            QSKIP("this Qt paints large fills on one thread: the check above saw nothing");
    }

    // The page is the program's first picture: a style sheet anywhere in it would be parsed and applied before that
    // picture. Only its scroll bars, which do not show on a page this size, keep one.
    void pageIsDrawnWithoutStyleSheets() {
        FakeCredentialStore::install();
        LoginSupabaseScreen page;
        page.resize(1280, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEsperaLarga));
        for (const QWidget *widget : page.findChildren<QWidget *>()) {
            const QString name =
                QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
            QVERIFY2(widget->styleSheet().isEmpty(), qPrintable(name));
            QVERIFY2(!widget->style()->inherits("QStyleSheetStyle"), qPrintable(name));
        }
    }

    // Its scroll bars get their slim look only when the page has something to scroll, whether it is shown too
    // small or made small later, and never for the passing size it takes while it is built.
    void scrollBarsAreSlimOnceThePageScrolls_data() {
        QTest::addColumn<bool>("shownSmall");
        QTest::newRow("shown too small") << true;
        QTest::newRow("made small later") << false;
    }
    void scrollBarsAreSlimOnceThePageScrolls() {
        QFETCH(bool, shownSmall);
        FakeCredentialStore::install();
        LoginSupabaseScreen page;
        auto *area = page.findChild<QScrollArea *>();
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        const auto slim = [bar] { return bar->style()->inherits("QStyleSheetStyle") && bar->width() == 10; };
        page.resize(1280, shownSmall ? 320 : 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEsperaLarga));
        if (!shownSmall) {
            QTRY_VERIFY(!bar->isVisible());
            QVERIFY(bar->styleSheet().isEmpty());
            QVERIFY(area->horizontalScrollBar()->styleSheet().isEmpty());
            page.resize(1280, 320);
        }
        QTRY_VERIFY(bar->isVisible());
        QTRY_VERIFY2(slim(), qPrintable(QStringLiteral("%1 px wide").arg(bar->width())));
        // It stays slim when the page fits again and scrolls once more.
        page.resize(1280, 800);
        QTRY_VERIFY(!bar->isVisible());
        page.resize(1280, 300);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(slim());
    }

    // The text box's frame: grey and one pixel wide, blue and two wide while the box has the focus.
    void fieldFrameShowsTheFocus() {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new FormField(QStringLiteral("Email"), &window);
        auto *other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(320, 160);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, kEsperaLarga));
        QLineEdit *edit = field->lineEdit();
        const auto frame = [edit] {
            const QImage image = edit->grab().toImage();
            const int middle = image.height() / 2;
            return std::pair{image.pixelColor(0, middle).name(), image.pixelColor(1, middle).name()};
        };
        other->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
        QCOMPARE(frame(), (std::pair{QStringLiteral("#b0bec5"), QStringLiteral("#ffffff")}));
        const int textStart = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(frame(), (std::pair{QStringLiteral("#1e88e5"), QStringLiteral("#1e88e5")}));
        // The text keeps ten pixels from the frame: one more while the frame is two wide.
        QCOMPARE(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), textStart + 1);
        other->setFocus();
        QTRY_COMPARE(frame(), (std::pair{QStringLiteral("#b0bec5"), QStringLiteral("#ffffff")}));
    }

    // The sign-in button: its fill says whether it can be pressed, and its text is drawn on it in white.
    void buttonFillFollowsWhetherItCanBePressed() {
        FilledButton button(QStringLiteral("INICIAR SESIÓN"), QColor(0x1E, 0x88, 0xE5), QColor(0x90, 0xCA, 0xF9));
        button.resize(300, 46);
        const auto look = [&button] {
            const QImage image = button.grab().toImage();
            int white = 0;
            for (int x = 100; x < 200; ++x)
                white += image.pixelColor(x, 23) == Qt::white;
            return std::pair{image.pixelColor(10, 23).name(), white > 0};
        };
        QCOMPARE(look(), (std::pair{QStringLiteral("#1e88e5"), true}));
        button.setEnabled(false);
        QCOMPARE(look(), (std::pair{QStringLiteral("#90caf9"), true}));
        button.setText(QString()); // while the page waits, a spinner takes the text's place
        QCOMPARE(look(), (std::pair{QStringLiteral("#90caf9"), false}));
        // The corners are rounded: what is behind the button shows in its very corner.
        QCOMPARE_NE(button.grab().toImage().pixelColor(0, 0).name(), QStringLiteral("#90caf9"));
    }

    void emailCheck_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("Por favor ingresa un email válido");
        QTest::newRow("empty") << ""
                               << "Por favor ingresa tu email";
        QTest::newRow("plain") << "ana@empresa.com"
                               << "";
        QTest::newRow("dots dashes underscores") << "ana.maria-o_k@mail.sub-dominio.co"
                                                 << "";
        QTest::newRow("two-letter top level") << "a@b.cu"
                                              << "";
        QTest::newRow("four-letter top level") << "a@b.info"
                                               << "";
        // Any ending the account service takes: an account made with it must be able to sign in.
        QTest::newRow("five-letter top level") << "a@b.email"
                                               << "";
        QTest::newRow("long top level") << "admin@empresa.example"
                                        << "";
        QTest::newRow("one-letter top level") << "a@b.c"
                                              << "";
        QTest::newRow("plus sign") << "ana+x@empresa.com"
                                   << "";
        QTest::newRow("underscore in the domain") << "ana@em_presa.com" << invalid;
        QTest::newRow("leading space") << " ana@empresa.com" << invalid;
        QTest::newRow("trailing space") << "ana@empresa.com " << invalid;
        QTest::newRow("trailing newline") << "ana@empresa.com\n" << invalid;
        QTest::newRow("no at") << "ana.empresa.com" << invalid;
        QTest::newRow("no domain dot") << "ana@empresa" << invalid;
        QTest::newRow("accented letter") << "josé@empresa.com" << invalid;
        QTest::newRow("two ats") << "a@b@c.com" << invalid;
        QTest::newRow("empty label") << "ana@empresa..com" << invalid;
    }

    void emailCheck() {
        QFETCH(QString, email);
        QFETCH(QString, error);
        QCOMPARE(LoginSupabaseScreen::emailError(email), error);
    }

    void passwordCheck_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << ""
                               << "Por favor ingresa tu contraseña";
        QTest::newRow("five") << "12345"
                              << "La contraseña debe tener al menos 6 caracteres";
        QTest::newRow("six") << "123456"
                             << "";
        QTest::newRow("spaces count") << "      "
                                      << "";
    }

    void passwordCheck() {
        QFETCH(QString, password);
        QFETCH(QString, error);
        QCOMPARE(LoginSupabaseScreen::passwordError(password), error);
    }

    void fieldErrorsShowOnlyWhenTheButtonIsPressed() {
        FakeCredentialStore::install();
        LoginSupabaseScreen page;
        page.show();
        auto *email = page.findChild<FormField *>(QStringLiteral("emailField"));
        auto *password = page.findChild<FormField *>(QStringLiteral("passwordField"));
        QTest::keyClicks(email->lineEdit(), QStringLiteral("no-es-un-email"));
        QTest::keyClick(email->lineEdit(), Qt::Key_Return); // Enter does not submit
        QVERIFY(email->error().isEmpty());
        QVERIFY(Ui::click(&page, QStringLiteral("INICIAR SESIÓN")));
        QCOMPARE(email->error(), QStringLiteral("Por favor ingresa un email válido"));
        QCOMPARE(password->error(), QStringLiteral("Por favor ingresa tu contraseña"));
        QVERIFY(!page.isBusy()); // nothing was sent
    }

    void eyeButtonShowsAndHidesThePassword() {
        FakeCredentialStore::install();
        LoginSupabaseScreen page;
        auto *password = page.findChild<FormField *>(QStringLiteral("passwordField"));
        QVERIFY(password->isTextHidden());
        QCOMPARE(password->visibilityAction()->property("showsOpenEye").toBool(), true);
        password->visibilityAction()->trigger();
        QVERIFY(!password->isTextHidden());
        QCOMPARE(password->visibilityAction()->property("showsOpenEye").toBool(), false);
        password->visibilityAction()->trigger();
        QVERIFY(password->isTextHidden());
    }

    void rememberedCredentialsFillTheForm_data() {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("savedEmail");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("filled");
        QTest::newRow("all present") << true << "ana@empresa.com"
                                     << "secreto1" << false << true;
        QTest::newRow("flag off") << false << "ana@empresa.com"
                                  << "secreto1" << false << false;
        QTest::newRow("no password stored") << true << "ana@empresa.com"
                                            << "" << false << false;
        QTest::newRow("no e-mail stored") << true << ""
                                          << "secreto1" << false << false;
        QTest::newRow("credential store fails") << true << "ana@empresa.com"
                                                << "secreto1" << true << false;
    }

    void rememberedCredentialsFillTheForm() {
        QFETCH(bool, flag);
        QFETCH(QString, savedEmail);
        QFETCH(QString, storedPassword);
        QFETCH(bool, storeFails);
        QFETCH(bool, filled);
        FakeCredentialStore *store = FakeCredentialStore::install();
        preferences().remove(QStringLiteral("saved_email"));
        preferences().setBool(QStringLiteral("remember_credentials"), flag);
        if (!savedEmail.isEmpty())
            preferences().setString(QStringLiteral("saved_email"), savedEmail);
        if (!storedPassword.isEmpty())
            store->entries.insert(QStringLiteral("saved_password"), storedPassword);
        store->failing = storeFails;

        LoginSupabaseScreen page;
        // The store is asked only when someone was remembered.
        const bool preguntado = flag && !savedEmail.isEmpty();
        if (preguntado)
            QTRY_VERIFY(store->calls > 0);
        drainQueuedCalls(); // the page has taken the answer of the store
        QCOMPARE(store->calls > 0, preguntado);
        auto *email = page.findChild<FormField *>(QStringLiteral("emailField"));
        auto *password = page.findChild<FormField *>(QStringLiteral("passwordField"));
        auto *remember = page.findChild<QCheckBox *>(QStringLiteral("rememberMe"));
        QCOMPARE(email->text(), filled ? savedEmail : QString());
        QCOMPARE(password->text(), filled ? storedPassword : QString());
        QCOMPARE(remember->isChecked(), filled);
    }

    void thePasswordNeverReachesThePreferences() {
        FakeCredentialStore::install()->entries.insert(QStringLiteral("saved_password"), QStringLiteral("secreto1"));
        preferences().setBool(QStringLiteral("remember_credentials"), true);
        preferences().setString(QStringLiteral("saved_email"), QStringLiteral("ana@empresa.com"));
        LoginSupabaseScreen page;
        drainQueuedCalls(); // the page has read and shown the remembered credentials
        QVERIFY(page.findChild<QCheckBox *>(QStringLiteral("rememberMe"))->isChecked());
        QFile file(preferences().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secreto1"));
    }
};

QUENZAR_TEST_MAIN(TestLoginForm)
#include "tst_login_form.moc"
