#pragma once
// One lamp of the mask editor's pole grid, drawn by hand: lit, dark or greyed (a lamp the
// chosen pole type does not have). Lamps 1 to 3 are the large road lamps; lamp 4, the small
// lamp over the non-motor lane, is drawn as a globe.

#include <QWidget>

class TLampPicture : public QWidget {
    Q_OBJECT
public:
    enum class TKind { Road, Globe };
    explicit TLampPicture(TKind kind, QWidget* parent = nullptr);

    bool IsLit() const { return Lit_; }
    void SetLit(bool lit);
    QSize sizeHint() const override { return {40, 40}; }

signals:
    // A left click on an enabled picture.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TKind Kind_;
    bool Lit_ = false;
};
