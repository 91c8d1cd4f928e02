/*
 * Builds the monitor window and ties its controls to the monitor state and the handlers. The
 * constructor gives the comm object its callbacks and connects the events; OnInitDialog later sets
 * the starting values, starts the refresh timer and shows the fields. Two tables carry the wiring:
 * kBindings names the member behind each control for DoDataExchange, and kEventMap names the
 * method for each notification. OnDestroy closes the port and stops the timers.
 */
#include "monitor/MonitorDlg.h"

#include "comm/GatherPace.h"
#include "framework/DataExchange.h"
#include "framework/MessageBox.h"
#include "monitor/AboutDlg.h"
#include "res/AppIcon.h"
#include "res/Templates.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
enum class Binding { Control, Text, SelectorText, Check };

// Text and SelectorText entries need `text`, Check entries need `check`; a Control entry uses
// neither, because DoDataExchange picks its widget member by id.
struct BindingEntry {
    int id;
    Binding kind;
    QString MonitorState::*text = nullptr;
    int MonitorState::*check = nullptr;
};

// Members bound to controls, in the order one exchange walks them.
const BindingEntry kBindings[] = {
    {IDC_PORT, Binding::Control},
    {IDC_PROGRESS_BAR, Binding::Control},
    {IDC_SPO2, Binding::Text, &MonitorState::m_strSpo2},
    {IDC_PULSE_RATE, Binding::Text, &MonitorState::m_strPulseRate},
    {IDC_WAVE_GAIN, Binding::Text, &MonitorState::m_strWaveGain},
    {IDC_PORT, Binding::SelectorText, &MonitorState::m_strPort},
    {IDC_BEEP, Binding::Text, &MonitorState::m_strBeep},
    {IDC_RX_STATUS, Binding::Text, &MonitorState::m_strRxStatus},
    {IDC_SOUND_OFF, Binding::Check, nullptr, &MonitorState::m_bSoundOff},
    {IDC_STATUS, Binding::Text, &MonitorState::m_strStatus},
    {IDC_PI, Binding::Text, &MonitorState::m_strPi},
    {IDC_VERSION, Binding::Text, &MonitorState::m_strVersion},
    {IDC_FLAG, Binding::Text, &MonitorState::m_strFlag},
    {IDC_AUTO_GAIN_OFF, Binding::Check, nullptr, &MonitorState::m_bAutoGainOff},
    {IDC_AUTO_GAIN_ON, Binding::Check, nullptr, &MonitorState::m_bAutoGainOn},
    {IDC_AVERAGE, Binding::Text, &MonitorState::m_strAverage},
    {IDC_RR_INTERVAL, Binding::Text, &MonitorState::m_strRrInterval},
};

enum class MapEvent { SelChange, Clicked, Message };

// SelChange and Clicked entries fill `command`, Message entries fill `message`. ConnectEventMap
// calls the one that belongs to the event without testing it for null.
struct EventMapEntry {
    MapEvent event;
    int id; // control id, or the message id
    void (CMonitorDlg::*command)() = nullptr;
    long (CMonitorDlg::*message)(std::uintptr_t, std::intptr_t) = nullptr;
};

// Control notifications and window messages. Window events (system command, paint, timer,
// destruction, control colours) reach their handlers through the dialog's own overrides.
// Entries for ids that no control issues stay and never fire.
const EventMapEntry kEventMap[] = {
    {MapEvent::SelChange, IDC_PORT, &CMonitorDlg::OnPortSelChange},
    {MapEvent::Clicked, IDC_OPEN, &CMonitorDlg::OnOpen},
    {MapEvent::Clicked, IDC_CLOSE, &CMonitorDlg::OnCloseButton},
    {MapEvent::Clicked, IDC_RR_INTERVAL, &CMonitorDlg::OnCmdCall},
    {MapEvent::Clicked, IDC_CMD_NEXT, &CMonitorDlg::OnCmdNext},
    {MapEvent::Clicked, IDC_AUTO_GAIN_OFF, &CMonitorDlg::OnAutoGainOff},
    {MapEvent::Clicked, IDC_SOUND_OFF, &CMonitorDlg::OnSoundOff},
    {MapEvent::Clicked, IDC_AUTO_GAIN_ON, &CMonitorDlg::OnAutoGainOn},
    {MapEvent::Clicked, IDC_CMD_STOP, &CMonitorDlg::OnCmdStop},
    {MapEvent::Clicked, IDC_AVG_2, &CMonitorDlg::OnAvg2},
    {MapEvent::Clicked, IDC_AVG_4, &CMonitorDlg::OnAvg4},
    {MapEvent::Clicked, IDC_AVG_8, &CMonitorDlg::OnAvg8},
    {MapEvent::Message, WM_COMM_RECEIVE, nullptr, &CMonitorDlg::OnCommReceive},
    {MapEvent::Clicked, IDC_AVG_16, &CMonitorDlg::OnAvg16},
};
} // namespace

CMonitorDlg::CMonitorDlg(const PortResolver& ports, std::unique_ptr<BeepPlayer> beepPlayer,
                         QWidget* parent)
    : CDialog(MonitorDialogTemplate(), parent), m_hIcon(LoadAppIcon()),
      m_beepPlayer(std::move(beepPlayer)) {
    // The resolver is captured by copy, so the lookup does not depend on the caller's object
    // staying alive.
    m_comm.SetDeviceLookup([ports](std::uint8_t port) { return ports.DevicePath(port); });
    m_comm.SetFailureReport(&ShowOwnerlessWarning);
    m_comm.SetOpenFailureReport([](const CComm::OpenFailure& failure) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                     qPrintable(failure.Describe()));
    });
    // The trace shows every frame within a display frame of its arrival.
    m_comm.SetMaxPause(GatherPace::kScreenPause);
    // Gives a reopened module the settings sent since the last successful OPEN, which clears the
    // list.
    m_comm.SetReopenedHandler([this] { ResendSettings(); });
    // Connected once for the window's life: a second set-up must not double any handler.
    ConnectEventMap();
    AddAboutItem();
}

CMonitorDlg::~CMonitorDlg() = default;

void CMonitorDlg::DoDataExchange(DataExchange& dx) {
    for (const BindingEntry& binding : kBindings) {
        switch (binding.kind) {
        case Binding::Control:
            // Any Control entry other than IDC_PORT is bound to the progress bar, so a further
            // control needs a branch of its own here.
            if (binding.id == IDC_PORT) {
                dx.Control(binding.id, m_cbPort);
            } else {
                dx.Control(binding.id, m_progressBar);
            }
            break;
        case Binding::Text:
            dx.Text(binding.id, this->*binding.text);
            break;
        case Binding::SelectorText:
            dx.SelectorText(binding.id, this->*binding.text);
            break;
        case Binding::Check:
            dx.Check(binding.id, this->*binding.check);
            break;
        }
    }
}

void CMonitorDlg::ConnectEventMap() {
    for (const EventMapEntry& entry : kEventMap) {
        switch (entry.event) {
        case MapEvent::SelChange:
            // The lambda keeps its own copy of the member pointer and calls it on this window.
            OnSelChange(entry.id, [this, handler = entry.command] { (this->*handler)(); });
            break;
        case MapEvent::Clicked:
            OnClicked(entry.id, [this, handler = entry.command] { (this->*handler)(); });
            break;
        case MapEvent::Message:
            OnMessage(entry.id, [this, handler = entry.message](std::uintptr_t w, std::intptr_t l) {
                return (this->*handler)(w, l);
            });
            break;
        }
    }
    // A choice in the port selector is kept at once, so a later writing exchange keeps it.
    auto* selector = DlgItem<QComboBox>(IDC_PORT);
    // This signal comes only from a choice by the user, not from setCurrentIndex in the code.
    connect(selector, &QComboBox::activated, this,
            [this, selector](int index) { m_strPort = selector->itemText(index); });
    // Typed text selects the item it names (in any case), or nothing: OPEN opens what is shown.
    connect(selector->lineEdit(), &QLineEdit::textEdited, this,
            [this, selector](const QString& text) {
                m_strPort = text;
                // Keeps the selection change below from signalling, so OnPortSelChange runs once,
                // at the end, when index and text are both settled.
                const QSignalBlocker quiet(selector);
                // Without a match findText returns -1, which clears the selection, and
                // OnPortSelChange then stores 255.
                selector->setCurrentIndex(selector->findText(text, Qt::MatchFixedString));
                // Changing the index has replaced the text in the edit field, so what the user
                // typed is put back.
                selector->setEditText(text);
                OnPortSelChange();
            });
}

bool CMonitorDlg::OnInitDialog() {
    // Comes first, because m_cbPort and m_progressBar are used below and must be bound by then.
    CDialog::OnInitDialog();
    // Palettes stand in for the control colour query.
    ApplyTextColours();

    setWindowIcon(m_hIcon);

    m_nIdleTicks = 0;
    m_nLinkLost = 0;
    // The receiver starts with an empty ring and outside a frame, so no earlier bytes can become
    // part of the first one.
    m_nStreamCount = 0;
    m_nFrameLen = 0;
    m_bInFrame = 0;
    m_byFlagOk = 0;
    m_nTraceX = kTraceLeft;
    m_nTraceY = kTraceStartY;
    // The port number is the selector's index, with 0 meaning that none is chosen. Number, index
    // and text must therefore agree.
    m_byPort = 1;
    m_cbPort->setCurrentIndex(1);
    m_strPort = QStringLiteral("COM1");

    CreateFonts();
    m_strSpo2 = QStringLiteral("---");
    m_strPulseRate = QStringLiteral("---");
    m_strStatus = QStringLiteral("---");
    m_strWaveGain = QStringLiteral("-");
    AssignFont(IDC_RX_STATUS, m_fontRx);
    m_strRxStatus = QStringLiteral("대기");
    m_strFlag = QStringLiteral("-");
    m_strVersion = QStringLiteral("---");
    m_strPi = QStringLiteral("--.--");
    m_strAverage = QStringLiteral("-");
    m_strRrInterval.clear();

    m_progressBar->setRange(0, 10);
    m_progressBar->setValue(0);

    // Marks both values as absent until a frame brings readings.
    m_nSpo2 = kNoReading;
    m_nPulseRate = kNoReading;
    m_byWaveGain = 0;
    m_byStatus = 0;
    m_byOption = 0;
    m_nRrInterval = 0;
    m_nPi = 0;

    SetTimer(TIMER_REFRESH, kTimerPeriodMs);
    // Comes last, so one exchange shows all the values set above.
    UpdateData(false);
    return true;
}

void CMonitorDlg::AddAboutItem() {
    // The window manager owns the system menu: the About item lives in the context menu,
    // and its mnemonic works on the whole window.
    const QString aboutText = LoadResourceString(IDS_ABOUTBOX);
    if (!aboutText.isEmpty()) {
        auto* about = new QAction(aboutText, this);
        // The shortcut works because AddMenuItem adds the action to the window itself, not just to
        // a menu.
        about->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
        connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
        AddMenuItem(about);
    }
}

void CMonitorDlg::AddMenuItem(QAction* item) {
    // The window's own action list is also what the context menu shows, so an item added here
    // appears there without further work.
    addAction(item);
}

void CMonitorDlg::OnSysCommand(unsigned id) {
    // The low four bits of the id are ignored, so IDM_ABOUTBOX must have them clear to match.
    if ((id & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about(m_hIcon, this);
        about.DoModal();
    }
}

void CMonitorDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Without any action there would be only an empty popup.
    if (actions().isEmpty()) {
        return;
    }
    QMenu menu(this);
    // The menu only borrows the actions; they outlive it and are used again the next time.
    menu.addActions(actions());
    menu.exec(event->globalPos());
}

void CMonitorDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the focused push button, as Space does; it is nobody's default.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        }
        // Accepted even when no push button has the focus, so Enter never reaches the base dialog,
        // which could press a default button.
        event->accept();
        return;
    }
    CDialog::keyPressEvent(event);
}

void CMonitorDlg::OnDestroy() {
    // Closes the port and tells the observers only if it is still open, so a port closed earlier
    // is not reported twice.
    OnCloseButton();
    DeleteFonts();
    KillTimer(TIMER_BEAT);
    KillTimer(TIMER_REFRESH);
}
