#pragma once

#include <QObject>

// Every label shows its text as written: Qt's default (AutoText) would render a text that looks like markup, so a
// name typed as "<b>x</b>" or "<a href=…>" by one user would become bold text or a link on another user's page.
// The one instance filters the whole application (Theme::apply installs it) and gives each label that kept the
// default Qt::PlainText before it is first shown. A label that draws markup of its own says so with
// setTextFormat(Qt::RichText) and escapes every text from data it puts in (QString::toHtmlEscaped).
class PlainLabels : public QObject {
    Q_OBJECT
public:
    explicit PlainLabels(QObject *parent = nullptr);
    // Installs the one filter on the application; further calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
