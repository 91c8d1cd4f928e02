#pragma once

#include "board/BoardMessage.h"

#include <QScrollArea>

#include <map>

class QGridLayout;

namespace board {

class ModuleTile;
struct Module;

// The tiles in a grid ordered by station, then module, as many in a row as the width holds;
// scrolled when they do not all fit.
class TileGrid : public QScrollArea {
public:
    explicit TileGrid(QWidget* parent = nullptr);

    // The module's tile, made and placed in order the first time.
    ModuleTile* TileFor(const Module& module);
    ModuleTile* Find(const ModuleKey& key) const;
    const std::map<ModuleKey, ModuleTile*>& Tiles() const { return m_tiles; }
    int Columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int ColumnsFitting() const;
    void Reflow();

    QWidget* m_sheet = nullptr;
    QGridLayout* m_layout = nullptr;
    std::map<ModuleKey, ModuleTile*> m_tiles;
    int m_columns = 0;
};

} // namespace board
