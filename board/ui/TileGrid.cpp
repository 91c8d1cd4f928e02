/*
 * Keeps one tile per module in a sorted map and lays the tiles out row by row in that order. A new
 * tile or a changed column count places all of them again.
 */
#include "board/ui/TileGrid.h"

#include "board/ModuleBoard.h"
#include "board/ui/ModuleTile.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace board {

namespace {
constexpr int kSpacing = 8;
} // namespace

TileGrid::TileGrid(QWidget* parent) : QScrollArea(parent) {
    setObjectName("tiles");
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sheet = new QWidget;
    m_layout = new QGridLayout(m_sheet);
    m_layout->setSpacing(kSpacing);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(m_sheet);
}

ModuleTile* TileGrid::Find(const ModuleKey& key) const {
    const auto found = m_tiles.find(key);
    return found == m_tiles.end() ? nullptr : found->second;
}

ModuleTile* TileGrid::TileFor(const Module& module) {
    if (ModuleTile* tile = Find(module.key)) {
        return tile;
    }
    // The sheet is the tile's parent and deletes it; the map only refers to it.
    auto* tile = new ModuleTile(module, m_sheet);
    m_tiles.emplace(module.key, tile);
    Reflow();
    return tile;
}

int TileGrid::ColumnsFitting() const {
    const int room = viewport()->width() - m_layout->contentsMargins().left() -
                     m_layout->contentsMargins().right() - verticalScrollBar()->sizeHint().width();
    const int tileWidth = m_tiles.empty() ? 1 : m_tiles.begin()->second->width();
    // The last tile in a row needs no spacing after it, hence the extra one: room 616 with tiles
    // 200 wide gives 624 / 208 = 3.
    return std::max(1, (room + kSpacing) / (tileWidth + kSpacing));
}

void TileGrid::Reflow() {
    m_columns = ColumnsFitting();
    int index = 0;
    for (const auto& [key, tile] : m_tiles) {
        // A new key can sort before existing ones and shift them, so each tile leaves its old cell
        // first.
        m_layout->removeWidget(tile);
        m_layout->addWidget(tile, index / m_columns, index % m_columns);
        ++index;
    }
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (ColumnsFitting() != m_columns) {
        Reflow();
    }
}

} // namespace board
