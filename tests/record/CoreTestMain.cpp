#include <QCoreApplication>

#include <gtest/gtest.h>

// The recording needs no display: one core application object delivers what the writers'
// threads hand to the event thread.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
