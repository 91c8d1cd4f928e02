#pragma once

#include "framework/DialogTemplate.h"

#include <QBasicTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class DataExchange;
class WindowMessage;

// A dialog built from a control template, standing in for the original dialog framework:
// controls by id, a bulk data exchange, timers by id, window messages and an off-screen
// client image drawn under the controls.
class CDialog : public QDialog {
public:
    explicit CDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~CDialog() override;

    // Initialisation, the modal run and destruction; returns the dialog's result.
    int DoModal();
    // Initialisation and destruction without a modal run, for tools and tests.
    void Create();
    void Destroy();

    QWidget* GetDlgItem(int id) const;
    template <class Widget> Widget* DlgItem(int id) const {
        return static_cast<Widget*>(GetDlgItem(id));
    }

    // Walks the bindings of DoDataExchange: true reads the controls, false writes them.
    bool UpdateData(bool saveAndValidate = true);

    // Starts a periodic timer for the id, or restarts it from zero if it runs.
    void SetTimer(unsigned id, int milliseconds);
    void KillTimer(unsigned id);
    bool IsTimerRunning(unsigned id) const;

    // The client area's off-screen image, shown under the controls.
    QImage& ClientImage() { return m_clientImage; }
    // Repaints the given part of the client area (the client image and the controls over it)
    // on screen: at once when the last paint is kClientRepaintMs old, else gathered with the
    // parts changed meanwhile and shown together when that time is up. Paced within a display
    // frame, so a line-paced batch paints at once and a flood paints at the display's pace.
    void InvalidateClient(const QRect& rect);
    static constexpr int kClientRepaintMs = 12;

protected:
    virtual bool OnInitDialog();
    virtual void OnDestroy() {}
    virtual void OnTimer(unsigned /*id*/) {}
    virtual void DoDataExchange(DataExchange& /*dx*/) {}

    // Event map hooks, connected once by OnInitDialog of a derived window.
    void OnClicked(int id, std::function<void()> handler);
    // A change of a combo box's current item, however it was made.
    void OnSelChange(int id, std::function<void()> handler);
    void OnMessage(unsigned message, std::function<long(std::uintptr_t, std::intptr_t)> handler);

    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CreateControls();
    void RepaintPendingClient();

    const DialogTemplate& m_template;
    std::map<int, QWidget*> m_items;
    std::map<unsigned, QBasicTimer> m_timers;
    std::map<unsigned, std::function<long(std::uintptr_t, std::intptr_t)>> m_messageHandlers;
    QImage m_clientImage;
    QRegion m_pendingClient;
    QBasicTimer m_clientRepaint;
    QElapsedTimer m_sinceClientPaint;
    bool m_created = false;
};
