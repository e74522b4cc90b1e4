#pragma once

#include "platform/pdf/document.h"

#include <QStringList>
#include <QWidget>

// Shows a document tree on screen, drawn by the same routine as the printed page; one layout unit is one
// logical pixel. The widget is as tall as the content at its width.
class DocumentView : public QWidget {
    Q_OBJECT
public:
    explicit DocumentView(QWidget *parent = nullptr);

    void setContent(Doc::NodePtr content);
    Doc::NodePtr content() const { return m_content; }
    // The texts shown, in reading order.
    QStringList texts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Doc::NodePtr m_content;
};
