/*
 * A QFrame whose caption bar is described by six Qt properties: text, height, fill and text
 * colours, font pixel size and rounded top corners. Each property reads and writes one field
 * below, and paintEvent draws the bar from those fields alone.
 */
#pragma once

#include <QColor>
#include <QFrame>

// A panel with a caption bar over its top; the owner places the children by geometry.
class AdvPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(int captionHeight READ captionHeight WRITE setCaptionHeight)
    Q_PROPERTY(QColor captionColor READ captionColor WRITE setCaptionColor)
    Q_PROPERTY(QColor captionTextColor READ captionTextColor WRITE setCaptionTextColor)
    Q_PROPERTY(int captionPixelSize READ captionPixelSize WRITE setCaptionPixelSize)
    Q_PROPERTY(bool roundedCaption READ roundedCaption WRITE setRoundedCaption)

public:
    explicit AdvPanel(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }
    // 0 hides the bar.
    void setCaptionHeight(int pixels);
    int captionHeight() const { return m_captionHeight; }
    void setCaptionColor(const QColor &color);
    QColor captionColor() const { return m_captionColor; }
    void setCaptionTextColor(const QColor &color);
    QColor captionTextColor() const { return m_captionTextColor; }
    void setCaptionPixelSize(int pixels);
    int captionPixelSize() const { return m_captionPixelSize; }
    void setRoundedCaption(bool rounded);
    bool roundedCaption() const { return m_rounded; }

    // The part of the panel the caption bar covers.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    // The setter keeps it at 0 or more.
    int m_captionHeight = 30;
    // Fill of the bar; the text colour below is drawn on it.
    QColor m_captionColor{0, 128, 0};
    QColor m_captionTextColor{Qt::white};
    // Pixel size of the caption font, kept at 1 or more by its setter.
    int m_captionPixelSize = 20;
    // Off by default, so the bar starts with square corners.
    bool m_rounded = false;
};
