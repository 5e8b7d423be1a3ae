/*
 * Answers a Qt view's questions about a preview table straight from that table, one count, cell or
 * heading at a time. Table row 0 supplies the column headings, so a grid row is always one less
 * than the table row it shows. Nothing here notices a change in the table: Reload has to follow it
 * before the view asks again.
 */
#include "shell/widgets/PreviewModel.h"

#include <QFont>
#include <QGuiApplication>

#include "shell/widgets/Units.h"

namespace fyllark::shell::widgets {

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PreviewModel::PreviewModel(const preview::PreviewTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children. The heading row is not
    // counted: a table of 5 rows gives 4 grid rows.
    return parent.isValid() ? 0 : m_table.RowCount() - 1;
}

int PreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.ColCount();
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row() + 1;
    const int col = index.column();
    // Grid row 3 reads table row 4. An index can outlive a shrinking of the table until Reload
    // runs, so it is checked against the present size.
    if (!index.isValid() || row >= m_table.RowCount() || col >= m_table.ColCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: return Text(m_table.Text(row, col));
    case Qt::ToolTipRole:
        // The location column is kept narrow; its names are read whole here.
        if (col == 0 && !m_table.Text(row, col).empty()) {
            return Text(m_table.Text(row, col));
        }
        return {};
    case Qt::BackgroundRole: {
        const preview::Colorref colour = m_table.Background(row, col);
        // An empty value leaves the background to the view.
        if (colour == preview::kStandardColor) {
            return {};
        }
        return ToQColor(colour, QGuiApplication::palette());
    }
    case Qt::DecorationRole:
        if (m_table.Picture(row, col) == preview::CellPicture::PageBreak && !m_pageBreak.isNull()) {
            return m_pageBreak;
        }
        return {};
    case Qt::TextAlignmentRole:
        switch (m_table.Alignment(col)) {
        case preview::ColumnAlignment::Center: return int(Qt::AlignCenter);
        case preview::ColumnAlignment::Right: return int(Qt::AlignRight | Qt::AlignVCenter);
        case preview::ColumnAlignment::Left:
        case preview::ColumnAlignment::General: break;
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers go to the base class, which numbers them from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_table.ColCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
    case Qt::DisplayRole: return Text(m_table.Text(0, section));
    case Qt::FontRole: {
        QFont font = QGuiApplication::font();
        font.setBold(m_table.HeadingBold(section));
        font.setPointSize(m_table.HeadingFontSize(section));
        return font;
    }
    case Qt::BackgroundRole: {
        const preview::Colorref colour = m_table.Background(0, section);
        return colour == preview::kStandardColor ? QVariant() : QVariant(ToQColor(colour, QGuiApplication::palette()));
    }
    default: return {};
    }
}

void PreviewModel::Reload()
{
    // The table has already changed by now, so nothing stands between the two calls. The reset
    // makes views drop their selection and reread everything.
    beginResetModel();
    endResetModel();
}

}  // namespace fyllark::shell::widgets
