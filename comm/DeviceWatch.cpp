/*
 * Runs the callback when a folder change or an elapsed wait makes a new attempt worthwhile. Both
 * paths share one single-shot timer, so changes that come before it expires give one question, and
 * Arm moves the watch as folders come and go.
 */
#include "comm/DeviceWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

DeviceWatch::DeviceWatch(QString path, std::function<void()> maybeBack)
    : m_path(std::move(path)), m_maybeBack(std::move(maybeBack)),
      m_watcher(std::make_unique<QFileSystemWatcher>()), m_ask(std::make_unique<QTimer>()) {
    m_ask->setSingleShot(true);
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     [this] {
                         Arm();
                         m_nextRetry = kFirstRetry;
                         m_ask->start(0);
                     });
    QObject::connect(m_ask.get(), &QTimer::timeout, m_ask.get(), [this] { m_maybeBack(); });
    Arm();
    m_ask->start(0); // it may be back already
}

DeviceWatch::~DeviceWatch() = default;

void DeviceWatch::RetryLater() {
    // A question already due is not put off by the longer wait.
    if (!m_ask->isActive()) {
        m_ask->start(m_nextRetry);
        // The waits run 100, 200, 400, 800, 1600 and then 3000 ms.
        m_nextRetry = std::min(m_nextRetry * 2, kSlowRetry);
    }
}

void DeviceWatch::Arm() {
    QString folder = QFileInfo(m_path).absolutePath();
    // Climbs to the nearest existing folder: with /dev/serial/by-id gone, /dev/serial or /dev is
    // watched.
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath()) {
        folder = QFileInfo(folder).absolutePath();
    }
    const QStringList watched = m_watcher->directories();
    if (watched != QStringList{folder}) {
        if (!watched.isEmpty()) {
            m_watcher->removePaths(watched);
        }
        m_watcher->addPath(folder);
    }
}
