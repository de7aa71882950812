#pragma once

#include "history/historycore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <cstdint>
#include <vector>

// What the history grid shows: the history core's view, one row per shown entry. Every role is
// answered from the entry when it is asked for (display text, plain and accessible text, colour,
// progress picture); nothing is stored per row but the entry's key.
//
// The model keeps the keys of the rows it told its views about and, after each change of the
// core, tells them how the rows came, went and moved, so that selections and embedded controls
// stay with their entries.
class THistoryModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit THistoryModel(const THistoryCore& core, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(THistoryModel)

    void SetHeaderTexts(const QStringList& texts, const QString& actionsColumnName);
    // What a screen reader hears after the action text of an undone row.
    void SetUndoneText(const QString& text) { m_undoneText = text; }

    // Follows a change of the core.
    void Follow(const THistoryCore::Change& change);
    // The progress picture moved on to frame; rows first to last (model rows) repaint it.
    void SetProgressFrame(int frame, int firstRow, int lastRow);
    int ProgressFrame() const { return m_frame; }

    // The key of the entry a row shows, 0 for none.
    std::uint32_t KeyOfRow(int row) const;
    const THistoryEntry* EntryOfRow(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static const QColor kUndoneColour;
    static const QColor kBandEven;
    static const QColor kBandOdd;

private:
    void Sync(const std::vector<std::uint32_t>& target);
    void Insert(const std::vector<std::size_t>& rows);
    void Relayout(std::vector<std::uint32_t> keys);
    void RowsChanged(const std::vector<std::uint32_t>& keys);

    const THistoryCore& m_core;
    std::vector<std::uint32_t> m_keys;
    // Kept between changes so that following one allocates nothing new.
    std::vector<std::uint32_t> m_target;
    std::vector<std::int32_t> m_targetRow;
    std::vector<std::int32_t> m_rowOf;
    std::vector<std::uint8_t> m_known;
    QStringList m_headers;
    QString m_actionsColumnName;
    QString m_undoneText;
    int m_frame = 0;
};
