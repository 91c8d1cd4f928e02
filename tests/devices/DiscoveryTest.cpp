/*
 * Checks the search for the stable by-id name of a device node. Plain files stand for the nodes
 * and symbolic links for the by-id entries, all in a temporary directory, so no adapter is needed.
 */
#include "devices/PortDiscovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Discovery, TheByIdLinkIsTheFirstByNameThatLeadsToTheNode) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char* node : {"ttyUSB0", "ttyUSB1", "ttyS0"}) {
        QFile file(root.filePath(QString::fromLatin1(node)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(root.mkdir(QStringLiteral("by-id")));
    const QString byId = root.filePath(QStringLiteral("by-id"));
    // Links are made out of name order, two lead to one node and one dangles. The relative targets
    // resolve from by-id, hence the "../".
    for (const auto& [link, target] : {std::pair{"usb-B_Serial-if00-port0", "../ttyUSB0"},
                                       std::pair{"usb-A_Serial-if00-port0", "../ttyUSB1"},
                                       std::pair{"usb-A_Serial-if00", "../ttyUSB1"},
                                       std::pair{"usb-Gone-if00-port0", "../ttyUSB9"}}) {
        ASSERT_TRUE(
            QFile::link(QString::fromLatin1(target), byId + u'/' + QString::fromLatin1(link)));
    }
    EXPECT_EQ(ByIdLink(root.filePath(QStringLiteral("ttyUSB0")), byId),
              byId + QStringLiteral("/usb-B_Serial-if00-port0"));
    // The shorter name sorts first because it is a prefix of the other, although it was created
    // later.
    EXPECT_EQ(ByIdLink(root.filePath(QStringLiteral("ttyUSB1")), byId),
              byId + QStringLiteral("/usb-A_Serial-if00"));
    EXPECT_EQ(ByIdLink(root.filePath(QStringLiteral("ttyS0")), byId), QString());
    // A link with this target exists, but the node does not, so there is no match.
    EXPECT_EQ(ByIdLink(root.filePath(QStringLiteral("ttyUSB9")), byId), QString());
    EXPECT_EQ(
        ByIdLink(root.filePath(QStringLiteral("ttyUSB0")), root.filePath(QStringLiteral("none"))),
        QString());
}
