#include "platform/ui/plain_labels.h"
#include "support/test_app.h"

#include <QLabel>
#include <QVBoxLayout>

// A label left at Qt's automatic format shows what it was given as characters; one that says it draws markup
// keeps it.
class TestPlainLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelsShowTheirCharacters_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("rico"); // the label's code asks for rich text
        QTest::addColumn<Qt::TextFormat>("formato");
        QTest::newRow("bold") << "<b>x</b>" << false << Qt::PlainText;
        QTest::newRow("link") << "<a href=\"https://malo.example\">y</a>" << false << Qt::PlainText;
        QTest::newRow("picture") << "<img src=\"/etc/hosts\">" << false << Qt::PlainText;
        QTest::newRow("markup asked for") << "<b>Total</b>" << true << Qt::RichText;
    }
    void labelsShowTheirCharacters() {
        QFETCH(QString, texto);
        QFETCH(bool, rico);
        QFETCH(Qt::TextFormat, formato);
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        auto *label = new QLabel(texto, &pagina);
        if (rico)
            label->setTextFormat(Qt::RichText);
        layout->addWidget(label);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        QCOMPARE(label->textFormat(), formato);
        QCOMPARE(label->text(), texto);
        // As drawn: the characters themselves take the label's width, the markup's rendering far less.
        const int caracteres = label->fontMetrics().horizontalAdvance(texto);
        if (!rico)
            QVERIFY2(label->sizeHint().width() >= caracteres, qPrintable(QString::number(label->sizeHint().width())));
        else
            QVERIFY(label->sizeHint().width() < caracteres);
    }

    // A label made after the page was shown, or given its text later, is no different.
    void aLateLabelToo() {
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        auto *label = new QLabel(&pagina);
        layout->addWidget(label);
        label->show();
        label->setText(QStringLiteral("<i>x</i>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

QUENZAR_TEST_MAIN(TestPlainLabels)
#include "tst_plain_labels.moc"
