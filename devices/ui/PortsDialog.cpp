/*
 * Shows what COM1 to COM9 open and lets the user pin them to devices or paths. Edits go to
 * m_pinned, a draft of the saved ports, which reaches the resolver only through Save. ShowNames
 * runs MapPort on the draft and the last scan in m_found, so the table shows the effect of a pin
 * beforehand; it must run after a change to either, or the table and the Save button go stale.
 */
#include "devices/ui/PortsDialog.h"

#include "devices/PortNames.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>

namespace {
QTableWidget* MakeTable(const QStringList& headers, const char* name, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The row must exist already. The table owns its items and deletes the one a new item replaces, so
// rows can be filled again and again.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int column = 0; column < cells.size(); ++column) {
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then press
    // it.
    button->setAutoDefault(false);
    return button;
}
} // namespace

PortsDialog::PortsDialog(PortResolver ports, Settings& settings, QString settingsPath,
                         QWidget* parent)
    : QDialog(parent), m_ports(std::move(ports)), m_settings(settings),
      m_settingsPath(std::move(settingsPath)), m_pinned(settings.ports) {
    setWindowTitle(QStringLiteral("Ports"));

    m_names = MakeTable({QStringLiteral("Name"), QStringLiteral("Opens"), QStringLiteral("From")},
                        "names", this);
    // Row 0 is COM1 and row 8 is COM9; SelectedName and ShowNames both count on this order.
    m_names->setRowCount(kSelectorPorts);
    m_devices = MakeTable({QStringLiteral("By-id path"), QStringLiteral("Node"),
                           QStringLiteral("VID:PID"), QStringLiteral("Manufacturer"),
                           QStringLiteral("Product"), QStringLiteral("Serial")},
                          "devices", this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setPlaceholderText(QStringLiteral("/dev/serial/by-id/... or /dev/ttyUSB0"));

    QPushButton* pinDevice = MakeButton(QStringLiteral("Pin to &device"), "pinDevice", this);
    QPushButton* pinPath = MakeButton(QStringLiteral("Pin to p&ath"), "pinPath", this);
    QPushButton* unpin = MakeButton(QStringLiteral("&Unpin"), "unpin", this);
    QPushButton* rescan = MakeButton(QStringLiteral("&Rescan"), "rescan", this);
    connect(pinDevice, &QPushButton::clicked, this, &PortsDialog::PinToDevice);
    connect(pinPath, &QPushButton::clicked, this, &PortsDialog::PinToPath);
    connect(unpin, &QPushButton::clicked, this, &PortsDialog::Unpin);
    connect(rescan, &QPushButton::clicked, this, &PortsDialog::Rescan);

    m_save = MakeButton(QStringLiteral("&Save"), "save", this);
    QPushButton* close = MakeButton(QStringLiteral("&Close"), "close", this);
    connect(m_save, &QPushButton::clicked, this, &PortsDialog::Save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_path, &QLineEdit::returnPressed, this, &PortsDialog::PinToPath);

    auto* pinRow = new QHBoxLayout;
    pinRow->addWidget(pinDevice);
    pinRow->addWidget(m_path, 1);
    pinRow->addWidget(pinPath);
    pinRow->addWidget(unpin);
    pinRow->addWidget(rescan);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Port names (a change takes effect at the next OPEN):"), this));
    layout->addWidget(m_names);
    layout->addLayout(pinRow);
    layout->addWidget(new QLabel(QStringLiteral("Devices found:"), this));
    layout->addWidget(m_devices);
    layout->addWidget(new QLabel(QStringLiteral("Settings file: %1").arg(m_settingsPath), this));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    layout->addWidget(m_note);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_save);
    buttonRow->addWidget(close);
    layout->addLayout(buttonRow);
    resize(900, 560);

    // Needs the tables and the Save button, so it comes after all of them are made.
    Rescan();
    m_names->selectRow(0);
    // All nine names in view at once.
    m_names->setMinimumHeight(m_names->horizontalHeader()->height() +
                              m_names->verticalHeader()->length() + 2 * m_names->frameWidth());
}

void PortsDialog::Rescan() {
    // Sorted as MapPort sorts, so the device table reads in the order names are handed out, and
    // its row numbers are indexes into m_found.
    m_found = AutomaticOrder(m_ports.FindDevices());
    ShowDevices();
    ShowNames();
}

QString PortsDialog::SelectedName() const {
    const int row = m_names->currentRow();
    return row < 0 ? QString() : LogicalName(static_cast<std::uint8_t>(row + 1));
}

void PortsDialog::Pin(const QString& path) {
    const QString name = SelectedName();
    if (name.isEmpty()) {
        return;
    }
    m_note->clear();
    m_pinned[name] = path;
    ShowNames();
}

void PortsDialog::PinToDevice() {
    const int row = m_devices->currentRow();
    // The bounds check also covers having no current row, which is -1.
    if (row >= 0 && row < static_cast<int>(m_found.size())) {
        Pin(m_found[static_cast<std::size_t>(row)].OpenPath());
    }
}

void PortsDialog::PinToPath() {
    const QString path = m_path->text().trimmed();
    // ReadPorts refuses relative paths, so one saved here would be lost at the next load. Whether
    // the path exists is not checked, so an unplugged device can be pinned.
    if (!QDir::isAbsolutePath(path)) {
        m_note->setText(QStringLiteral("A device is an absolute path, such as /dev/ttyUSB0."));
        return;
    }
    Pin(path);
}

void PortsDialog::Unpin() {
    // Erasing a name that is not pinned, or the empty name, changes nothing. An unpinned name goes
    // back to the automatic map unless the command line names it.
    m_pinned.erase(SelectedName());
    ShowNames();
}

bool PortsDialog::Save() {
    // Starts from a full copy so that settings other than the ports are carried over unchanged.
    Settings changed = m_settings;
    changed.ports = m_pinned;
    if (const auto problem = SaveSettings(changed, m_settingsPath)) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(*problem));
        m_note->setText(QStringLiteral("Cannot write %1.").arg(m_settingsPath));
        return false;
    }
    m_settings = changed;
    m_ports.SetSavedMappings(m_pinned);
    m_note->setText(QStringLiteral("Saved. The next OPEN uses it."));
    // Comes after m_settings is updated, because ShowNames compares the draft with it to mark
    // unsaved pins and enable Save.
    ShowNames();
    return true;
}

void PortsDialog::ShowNames() {
    const NamedPaths commandLine = m_ports.CommandLineMappings();
    for (int row = 0; row < kSelectorPorts; ++row) {
        const QString name = LogicalName(static_cast<std::uint8_t>(row + 1));
        // m_pinned takes the place of the saved map, so Saved here may also mean pinned in the
        // draft only.
        const PortMapping mapping = MapPort(name, commandLine, m_pinned, m_found);
        const auto saved = m_settings.ports.find(name);
        // Tells the two apart: with COM2 saved as /dev/ttyUSB0 and pinned to /dev/ttyUSB1, the row
        // reads "pinned, not saved yet". A command-line mapping wins over the pin and shows as
        // such.
        const bool unsaved = mapping.source == MappingSource::Saved &&
                             (saved == m_settings.ports.end() || saved->second != mapping.path);
        SetRow(m_names, row,
               {name,
                mapping.source == MappingSource::None ? QStringLiteral("nothing") : mapping.path,
                unsaved ? QStringLiteral("pinned, not saved yet") : SourceText(mapping.source)});
    }
    m_names->resizeColumnsToContents();
    m_save->setEnabled(m_pinned != m_settings.ports);
}

void PortsDialog::ShowDevices() {
    // Sets the count first: it drops the rows of devices now gone and makes the rows SetRow needs.
    m_devices->setRowCount(static_cast<int>(m_found.size()));
    for (std::size_t i = 0; i < m_found.size(); ++i) {
        const FoundDevice& device = m_found[i];
        SetRow(m_devices, static_cast<int>(i),
               {device.byId, device.node, device.UsbId(), device.manufacturer, device.product,
                device.serialNumber});
    }
    m_devices->resizeColumnsToContents();
}

void PortsDialog::keyPressEvent(QKeyEvent* event) {
    // Enter neither saves nor closes the dialog; in the path field it pins the typed path.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Other keys go to QDialog, where Escape still closes the dialog.
    QDialog::keyPressEvent(event);
}
