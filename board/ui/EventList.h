#pragma once

#include "board/BoardMessage.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <optional>

class QComboBox;
class QSortFilterProxyModel;
class QTableView;

namespace board {

class ModuleBoard;

// The board's events as a table: time, module, text; newest first.
class EventTable : public QAbstractTableModel {
public:
    enum Column { Time, ModuleName, Text, ColumnCount };

    explicit EventTable(const ModuleBoard& board, QObject* parent = nullptr);

    // The board's events changed.
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ModuleBoard& m_board;
};

// The event list with a filter by module: every module, or one. With a module given, it shows
// that module's events only and offers no filter.
class EventList : public QWidget {
public:
    EventList(const ModuleBoard& board, std::optional<ModuleKey> only, QWidget* parent = nullptr);

    // The events, or the modules, changed.
    void Refresh();
    // Shows one module's events, or every module's.
    void Filter(const std::optional<ModuleKey>& module);
    const QTableView* View() const { return m_view; }

private:
    void FilterByName(const QString& name);

    const ModuleBoard& m_board;
    EventTable* m_table = nullptr;
    QSortFilterProxyModel* m_filtered = nullptr;
    QComboBox* m_modules = nullptr;
    QTableView* m_view = nullptr;
};

} // namespace board
