#pragma once
// The text panel of the status bar. It paints its own text, left-aligned one
// pixel in, black in the window's font on no background of its own.

#include <QWidget>

namespace orvella {

class TStatusTextPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStatusTextPanel(QWidget* parent);
    QString Text() const { return text_; }
    void SetText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace orvella
