#pragma once

#include <QModelIndex>
#include <QRect>
#include <QStyledItemDelegate>

struct MediaFileInfo;

// Paints a companion-scanner file as a card (picture, check mark, the
// duration badge of a recording, name, size and date) and reports presses
// on the card. Item sizes come from the style sheet of the list view.
class MediaFileInfoDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Area {
        CardArea,         // picture and background
        ThumbnailBoxArea, // the box a thumbnail is fitted into
        NameArea,
        InfoArea,         // size, separator, date
        CheckArea,
    };

    explicit MediaFileInfoDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Rectangle of an area of the card whose item rectangle is itemRect.
    static QRect cardArea(const QRect& itemRect, Area area);
    // Only a screen recording carries the duration badge.
    static bool showsDurationBadge(const MediaFileInfo& info);
    // A recording without a thumbnail shows the recording picture instead
    // of the grey card.
    static bool showsRecordingPicture(const MediaFileInfo& info);
    // "--" for an unknown (negative) size, else the size in binary units.
    static QString sizeText(qint64 size);

signals:
    // Index, the item rectangle and 0 (the whole card is one area).
    void sigMousePressed(QModelIndex index, QRect rect, int area);
    void sigMouseReleased(QModelIndex index);
    // Declared for the import page's connections; the cards emit no double
    // click of their own.
    void sigDoubleClicked(QModelIndex index);

protected:
    virtual QRect areaRect(const QStyleOptionViewItem& option, Area area) const;
    virtual void drawBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual void drawThumbnail(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual void drawName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual void drawInfo(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual void drawDurationBadge(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const;
};
