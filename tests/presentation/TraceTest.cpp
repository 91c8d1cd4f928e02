#include "monitor/MonitorDlg.h"
#include "monitor/TraceGeometry.h"
#include "monitor/TraceTools.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {
// Pixels are compared by name, so a failure shows the colour.
const QString kBackground = QStringLiteral("#0000ff");
const QString kBlack = QStringLiteral("#000000");
const QString kWhite = QStringLiteral("#ffffff");
const QString kAltColour = QStringLiteral("#80ffff");

// A monitor window whose client image starts blue, so every black or coloured pixel is drawn.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg.Create();
        dlg.ClientImage().fill(QColor(kBackground));
    }
    void TearDown() override { dlg.Destroy(); }

    // One receive batch: the tools are made with the colour toggle as it is now.
    QRect Batch(std::initializer_list<std::uint32_t> samples) {
        TraceTools tools(dlg.ClientImage(), dlg.m_bAltColor != 0);
        for (const std::uint32_t sample : samples) {
            dlg.PlotSample(sample, tools);
        }
        return tools.dirty;
    }

    QString Pixel(int x, int y) { return dlg.ClientImage().pixelColor(x, y).name(); }

    CMonitorDlg dlg;
};

TEST_F(TraceTest, FirstStepAfterOpenClearsStripAndDrawsInFlippedColour) {
    // What a successful OPEN leaves: the cursor at the left edge and the toggle flipped.
    dlg.m_nTraceX = 20;
    dlg.m_bAltColor = 1;

    const QRect dirty = Batch({0});

    EXPECT_EQ(dlg.m_nTraceX, 21u);
    EXPECT_EQ(dlg.m_nTraceY, 348);
    // The strip x 20..23, y 18..347, and nothing beside it.
    for (const QPoint corner : {QPoint(20, 18), QPoint(23, 18), QPoint(23, 347)}) {
        EXPECT_EQ(Pixel(corner.x(), corner.y()), kBlack) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(Pixel(24, 100), kBackground);
    EXPECT_EQ(Pixel(23, 17), kBackground);
    // Erase line at x 22 from y 17 to 348.
    EXPECT_EQ(Pixel(22, 17), kBlack);
    EXPECT_EQ(Pixel(22, 348), kBlack);
    EXPECT_EQ(Pixel(22, 14), kBackground);
    // Segment from (20, 183) down to (21, 348) in the flipped colour.
    EXPECT_EQ(Pixel(20, 183), kAltColour);
    EXPECT_EQ(Pixel(21, 348), kAltColour);
    EXPECT_EQ(Pixel(19, 150), kBackground);
    // Only the drawn region is repainted.
    EXPECT_TRUE(dirty.contains(QRect(QPoint(20, 17), QPoint(23, 348))));
    EXPECT_LT(dirty.width(), 12);
}

TEST_F(TraceTest, ScaleCapAndClampWithinASweep) {
    struct Case {
        std::uint32_t sample;
        std::int32_t scaled;
        std::int32_t y;
    };
    const Case cases[] = {
        {0, 0, 348},  {15, 0, 348},    {16, 1, 348}, // 347 is drawn at the baseline
        {20, 1, 348}, {4999, 329, 19}, {5000, 330, 18}, {9999, 330, 18},
    };
    for (const Case& c : cases) {
        dlg.m_nTraceX = 100;
        dlg.m_nTraceY = 183;
        Batch({c.sample});
        EXPECT_EQ(dlg.m_nScaledWave, c.scaled) << "sample " << c.sample;
        EXPECT_EQ(dlg.m_nTraceY, c.y) << "sample " << c.sample;
        EXPECT_EQ(Pixel(101, c.y), kWhite) << "sample " << c.sample;
    }
}

TEST_F(TraceTest, LastStepOfASweepAndTheWrapAfterIt) {
    dlg.m_nTraceX = 1157;
    dlg.m_nTraceY = 200;
    Batch({20});

    EXPECT_EQ(dlg.m_nTraceX, 1158u);
    EXPECT_EQ(Pixel(1159, 17), kBlack);
    EXPECT_EQ(Pixel(1159, 348), kBlack);
    EXPECT_EQ(Pixel(1157, 200), kWhite);
    EXPECT_EQ(Pixel(1158, 348), kWhite);
    EXPECT_EQ(Pixel(24, 100), kBackground) << "no strip before the wrap";
    EXPECT_EQ(dlg.m_bAltColor, 0);

    Batch({5000});
    EXPECT_EQ(dlg.m_nTraceX, 21u);
    EXPECT_EQ(dlg.m_nTraceY, 18);
    EXPECT_EQ(dlg.m_bAltColor, 1);
    EXPECT_EQ(Pixel(23, 18), kBlack);
    EXPECT_EQ(Pixel(22, 17), kBlack);
    EXPECT_EQ(Pixel(20, 347), kWhite);
    EXPECT_EQ(Pixel(21, 18), kWhite);
}

// The wrap restarts from the previous sample's height with its own upper clamp: a scaled value
// of 1 starts the new sweep at 347, where a step would have drawn 348.
// The erase is filled, not stroked: it must cover exactly what the erase pen would, at the
// trace's own column range and at both edges of the image.
TEST(TraceToolsTest, TheErasedColumnIsWhatTheErasePenPaints) {
    const auto render = [](const QLine& line, bool stroke) {
        QImage image(1180, 400, QImage::Format_RGB32);
        image.fill(Qt::blue);
        TraceTools tools(image, false);
        if (stroke) {
            tools.Painter().setPen(tools.erasePen);
            tools.Painter().drawLine(line);
        } else {
            FillColumn(image, ErasedColumn(line), tools.erasePen.color());
        }
        return image;
    };
    for (const int x : {0, 20, 22, 600, 1160, 1179, 1180}) {
        for (const auto& [top, bottom] : {std::pair{17, 348}, {0, 1}, {5, 399}}) {
            SCOPED_TRACE(testing::Message() << "x " << x << ", y " << top << ".." << bottom);
            EXPECT_TRUE(render(QLine(x, top, x, bottom), true) ==
                        render(QLine(x, top, x, bottom), false));
        }
    }
}

TEST(TraceGeometryTest, WrapStartHeight) {
    struct Case {
        std::int32_t scaledBefore;
        int startY;
    };
    for (const Case c : {Case{0, 348}, Case{1, 347}, Case{2, 346}, Case{330, 18}}) {
        MonitorState state;
        state.m_nTraceX = kTraceWrapX;
        state.m_nScaledWave = c.scaledBefore;
        state.m_bAltColor = 3;
        const TraceStep step = StepTrace(state, 0);
        EXPECT_EQ(step.segment.p1(), QPoint(20, c.startY)) << "scaled " << c.scaledBefore;
        EXPECT_EQ(step.strip, kTraceStrip);
        EXPECT_EQ(state.m_bAltColor, 0) << "any nonzero toggle flips to 0";
    }
}

TEST_F(TraceTest, ColourChangesFromTheBatchAfterTheWrap) {
    dlg.m_nTraceX = 1157;
    Batch({0, 0, 0}); // steps at 1157, the wrap at 20, then 21
    EXPECT_EQ(dlg.m_bAltColor, 1);
    EXPECT_EQ(Pixel(21, 348), kWhite);
    EXPECT_EQ(Pixel(22, 348), kWhite);

    Batch({0});
    EXPECT_EQ(Pixel(23, 348), kAltColour);
}
} // namespace
