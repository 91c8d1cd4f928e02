/*
 * Lists the board's events in a table that can be narrowed to one module. EventTable keeps no
 * copy: it reads each cell from the ModuleBoard when asked, so its Refresh has to follow a change
 * of the events. EventList puts a filtering proxy between that model and the view, and adds a box
 * to choose the module unless it was built for one.
 */
#include "board/ui/EventList.h"

#include "board/ModuleBoard.h"
#include "board/ui/ModuleTile.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace board {

EventTable::EventTable(const ModuleBoard& board, QObject* parent)
    : QAbstractTableModel(parent), m_board(board) {}

// A reset makes the views read all rows anew, at the price of their selection.
void EventTable::Refresh() {
    // The list is a view of the board's, which grows at its front.
    beginResetModel();
    endResetModel();
}

// A valid parent is a cell, and cells of a table have no rows below them.
int EventTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_board.Events().size());
}

int EventTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventTable::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || index.row() >= rowCount()) {
        return {};
    }
    const BoardEvent& event = m_board.Events()[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case Time:
        return ShortTime(event.time);
    case ModuleName:
        return event.module.Name();
    default:
        return event.text;
    }
}

QVariant EventTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case Time:
        return QStringLiteral("Time");
    case ModuleName:
        return QStringLiteral("Module");
    default:
        return QStringLiteral("Event");
    }
}

EventList::EventList(const ModuleBoard& board, std::optional<ModuleKey> only, QWidget* parent)
    : QWidget(parent), m_board(board) {
    m_table = new EventTable(board, this);
    m_filtered = new QSortFilterProxyModel(this);
    m_filtered->setSourceModel(m_table);
    // The filter compares the text of this column, so modules are told apart here by Name(), not
    // by key.
    m_filtered->setFilterKeyColumn(EventTable::ModuleName);
    m_view = new QTableView(this);
    m_view->setObjectName("events");
    m_view->setAccessibleName(QStringLiteral("Events"));
    m_view->setModel(m_filtered);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without the box m_modules stays null, which Refresh takes as nothing to keep up to date.
    if (!only) {
        m_modules = new QComboBox(this);
        m_modules->setObjectName("eventFilter");
        m_modules->setAccessibleName(QStringLiteral("Events of"));
        // Holds index 0, so the modules start at 1 and any index up to 0 means no filter.
        m_modules->addItem(QStringLiteral("All modules"));
        connect(m_modules, &QComboBox::currentIndexChanged, this, [this](int index) {
            FilterByName(index <= 0 ? QString() : m_modules->itemText(index));
        });
        layout->addWidget(m_modules);
    }
    layout->addWidget(m_view);
    Filter(only);
}

void EventList::Filter(const std::optional<ModuleKey>& module) {
    FilterByName(module ? module->Name() : QString());
}

void EventList::FilterByName(const QString& name) {
    // Anchored and escaped so that the whole name has to match: "bed-1" does not bring in
    // "bed-10", and a dot stands for itself. An empty expression lets every row through.
    m_filtered->setFilterRegularExpression(
        name.isEmpty() ? QRegularExpression()
                       : QRegularExpression(u'^' + QRegularExpression::escape(name) + u'$'));
}

void EventList::Refresh() {
    m_table->Refresh();
    // The first entry is no module, hence the 1 taken off before the counts are compared.
    if (m_modules == nullptr ||
        m_modules->count() - 1 == static_cast<int>(m_board.Modules().size())) {
        return;
    }
    // A module joined: the filter offers it in its place.
    int index = 1;
    // Both lists run in key order, so a mismatch marks where a module is lacking. With A and C in
    // the box and A, B, C on the board, index 2 reads C instead of B; B goes in there and C then
    // matches at 3.
    for (const auto& [key, module] : m_board.Modules()) {
        if (index >= m_modules->count() || m_modules->itemText(index) != key.Name()) {
            m_modules->insertItem(index, key.Name());
        }
        ++index;
    }
}

} // namespace board
