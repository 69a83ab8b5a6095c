#pragma once
// A one-line plain-text label that shows as much of its text as fits and
// ends it with "…" when the text is longer than the room it is given; the
// whole text stays in its tooltip. Its width does not follow the text, so a
// long text never widens the status bar (or the window) it sits in.

#include <QLabel>

class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
