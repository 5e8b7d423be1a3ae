#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "preview/PreviewTable.h"

namespace fyllark::shell::widgets {

// The preview table as the grid shows it, read in place: nothing is copied, each cell is asked
// for when it is painted. Row 0 of the table is the heading.
class PreviewModel final : public QAbstractTableModel {
public:
    PreviewModel(const preview::PreviewTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After the table changed in any way.
    void Reload();
    // The picture of a page-end row; an icon, so that it is drawn sharp at any pixel density.
    void SetPageBreakPicture(QIcon picture) { m_pageBreak = std::move(picture); }

private:
    const preview::PreviewTable& m_table;
    QIcon m_pageBreak;
};

}  // namespace fyllark::shell::widgets
