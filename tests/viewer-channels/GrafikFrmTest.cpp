/*
 * Exercises the chart frame from set-up and loading to navigation, zooming and hovering. The
 * fixture puts a frame into a message sink, so tests can read both the chart's axes and the
 * messages the frame posts. A typical test sets up one or three graphs, loads points between
 * BeginLoad and EndLoad, acts through a button, key or mouse event, and compares axis ranges with
 * worked numbers. The order matters: the first point moves the bottom axis, and pixel positions
 * are usable once the chart has been laid out and drawn.
 */
#include "GrafikFrm.h"
#include "Chartcursor.h"
#include "Chartnavigation.h"
#include "Messagesink.h"
#include "Zoomband.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// owner must be declared before frame, because members are initialised in that order and the frame
// is constructed with it.
struct FrameFixture : ::testing::Test {
    std::unique_ptr<TMessageSink> owner = std::make_unique<TMessageSink>();
    TFrameGrafik* frame = new TFrameGrafik(owner.get());

    FrameFixture() {
        owner->resize(900, 500);
        frame->resize(900, 500);
        owner->show();
    }

    // Kind 0 with speed and power maxima gives three graphs over 30 s from time 0. The default
    // limit of 5000 makes the left axis run from -500 to 500, a tenth of the limit each way.
    void SetupTorque(float limit = 5000) {
        frame->SetupChart(0, 0.0, 30.0, 550, 3300, 110, QStringLiteral("N*m"), 8, limit);
    }
    // Zero speed and power maxima give a frame with one graph and no extra axes.
    void SetupForce(float limit = 5000) {
        frame->SetupChart(1, 0.0, 30.0, 550, 0, 0, QStringLiteral("N"), 4, limit);
    }
    QCPRange Bottom() const { return frame->Chart1->xAxis->range(); }
    QCPRange Left() const { return frame->Chart1->yAxis->range(); }
    void SetBottom(double a, double b) { frame->Chart1->xAxis->setRange(a, b); }
    // A three-graph load of times 0 .. 100, each graph with values of its own.
    void LoadTorque() {
        // Graph g holds (g + 1) * 10 * sin(t / 10) + 100 * g, so the three curves differ in
        // amplitude and offset, and a mix-up of graphs or axes shows in the values.
        SetupTorque();
        frame->BeginLoad(101);
        for (int t = 0; t <= 100; ++t)
            for (int g = 0; g < 3; ++g)
                frame->AddPoint(g, t, (g + 1) * 10.0 * std::sin(t / 10.0) + g * 100);
        frame->EndLoad();
        // Set after loading, because the first point loaded moves the bottom axis to its own
        // start.
        SetBottom(10, 20);
        QCoreApplication::processEvents(); // the frame's layout settles the chart's size
        frame->Chart1->replot();
    }
    // Left, speed, power, in this order; tests index the result by it. Needs a three-graph frame,
    // as the two extra axes are null otherwise.
    std::vector<QCPRange> ValueRanges() const {
        return {Left(), frame->SpeedAxis()->range(), frame->PowerAxis()->range()};
    }
    void Wheel(const QPointF& at, int degrees, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Qt counts wheel angles in eighths of a degree, hence the factor 8: 15 degrees, one notch
        // of a usual mouse, become 120.
        QWheelEvent wheel(at, frame->Chart1->mapToGlobal(at), QPoint(), QPoint(0, degrees * 8), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frame->Chart1, &wheel);
    }
    void Drag(Qt::MouseButton button, QPoint from, QPoint to,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The move goes by way of the midpoint, so the chart sees a drag in progress before its
        // end. QTest's mouse moves take no modifiers, so these are carried by the press and the
        // release.
        QTest::mousePress(frame->Chart1, button, modifiers, from);
        QTest::mouseMove(frame->Chart1, (from + to) / 2);
        QTest::mouseMove(frame->Chart1, to);
        QTest::mouseRelease(frame->Chart1, button, modifiers, to);
    }
    QRect Plot() const { return frame->Chart1->axisRect()->rect(); }
    // Returns a copy in key order. The two range points added with the first sample are part of
    // it, so a single sample gives three entries.
    std::vector<QCPGraphData> Points(int graph) const {
        const auto& data = frame->LineSeries(graph)->data();
        return {data->constBegin(), data->constEnd()};
    }
};

void ExpectRange(const QCPRange& range, double lower, double upper) {
    EXPECT_NEAR(range.lower, lower, 1e-9);
    EXPECT_NEAR(range.upper, upper, 1e-9);
}

void ExpectRanges(const std::vector<QCPRange>& ranges, const std::vector<QCPRange>& expected) {
    // Stops before the loop if the sizes differ, which keeps the index valid for both lists.
    ASSERT_EQ(ranges.size(), expected.size());
    for (size_t a = 0; a < ranges.size(); ++a)
        ExpectRange(ranges[a], expected[a].lower, expected[a].upper);
}

} // namespace

// std::nullopt stands for an axis that is not shown. The widths and the first argument stay the
// same throughout, so the results differ purely by which axes take part.
TEST(AxisLayout, PercentagesFromLabelWidths) {
    struct Case {
        TFrameGrafik::TLabelWidths widths;
        TFrameGrafik::TAxisLayout expected;
    };
    const Case cases[] = {
        {{30, 30, 30}, {22, -13, -26}},                    // every axis shown: pL = pS = pP = 11
        {{30, std::nullopt, std::nullopt}, {2, -13, -14}}, // only the blue graph
        {{std::nullopt, 30, 30}, {22, 0, -14}},            // blue hidden: speed sits at the plot's edge
        {{std::nullopt, std::nullopt, 30}, {12, 0, 0}},    // only red
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFrameGrafik::CalcAxisLayout(600, c.widths), c.expected);
}

TEST_F(FrameFixture, OneGraphSetupHasNoExtraAxesAndNamesTheQuantity) {
    SetupForce();
    EXPECT_EQ(frame->GraphCount(), 1);
    EXPECT_EQ(frame->SpeedAxis(), nullptr);
    EXPECT_EQ(frame->PowerAxis(), nullptr);
    EXPECT_FALSE(frame->AMomentVisible->isVisible());
    // isVisibleTo asks whether the button would show along with the frame, so the answer does not
    // depend on the window's own state.
    EXPECT_FALSE(frame->Button("TBMoment")->isVisibleTo(frame));
    EXPECT_EQ(frame->LineSeries(0)->name(), QStringLiteral("Сила"));
    EXPECT_EQ(frame->Chart1->yAxis->label(), QStringLiteral("Сила (N)"));
    ASSERT_NE(frame->UpperLimitLine(), nullptr);
    ASSERT_NE(frame->LowerLimitLine(), nullptr);
}

// The speed and power graphs exist from the start but are hidden, lines and points alike, and each
// is already tied to its own axis, so showing one later needs no new set-up.
TEST_F(FrameFixture, ThreeGraphSetupShowsOnlyTheBlueGraph) {
    SetupTorque();
    EXPECT_EQ(frame->GraphCount(), 3);
    ASSERT_NE(frame->SpeedAxis(), nullptr);
    ASSERT_NE(frame->PowerAxis(), nullptr);
    EXPECT_TRUE(frame->Button("TBMoment")->isVisibleTo(frame));
    EXPECT_TRUE(frame->AMomentVisible->isChecked());
    EXPECT_FALSE(frame->ASpeedVisible->isChecked());
    EXPECT_FALSE(frame->APowerVisible->isChecked());
    for (int g : {1, 2}) {
        EXPECT_FALSE(frame->LineSeries(g)->visible());
        EXPECT_FALSE(frame->PointSeries(g)->visible());
    }
    EXPECT_FALSE(frame->SpeedAxis()->visible());
    EXPECT_FALSE(frame->PowerAxis()->visible());
    ExpectRange(frame->SpeedAxis()->range(), -10, 100);
    ExpectRange(frame->PowerAxis()->range(), -100, 100);
    EXPECT_EQ(frame->LineSeries(1)->valueAxis(), frame->SpeedAxis());
    EXPECT_EQ(frame->PointSeries(2)->valueAxis(), frame->PowerAxis());
    EXPECT_EQ(frame->Chart1->yAxis->label(), QStringLiteral("Крутящий момент (kN*m)"));
    EXPECT_EQ(frame->PowerAxis()->label(), QStringLiteral("Мощность (kW)"));
    EXPECT_EQ(frame->SpeedAxis()->label(), QStringLiteral("Частота вращения (rpm)"));

    // A second set-up reuses the axes and does not pile up title suffixes.
    QCPAxis* speed = frame->SpeedAxis();
    SetupTorque();
    EXPECT_EQ(frame->SpeedAxis(), speed);
    EXPECT_EQ(frame->PowerAxis()->label(), QStringLiteral("Мощность (kW)"));
}

// Codes 0 and 13 give the prefix mk, 2 gives m and 10 gives M, while 4, 5 and 16 give none. Kind 2
// takes no prefix whatever the code, so codes 8 and 10 both leave its unit as g.
TEST_F(FrameFixture, TitlePrefixFollowsScaleCodeAndKind) {
    struct Case {
        uint8_t kind;
        int code;
        QString unit;
        QString title;
    };
    const Case cases[] = {
        {1, 13, "N", "Сила (mkN)"},
        {1, 0, "N", "Сила (mkN)"},
        {1, 5, "N", "Сила (N)"},
        {1, 2, "N", "Сила (mN)"},
        {0, 10, "Nm", "Крутящий момент (MNm)"},
        {2, 10, "g", "Масса (g)"},
        {2, 8, "g", "Масса (g)"},
        {1, 16, "N", "Сила (N)"},
        {1, 4, "abcdefg", "Сила (abcde)"}, // the unit is cut to five characters
        {7, 4, "x", " (x)"},               // a kind beyond the name table has no name
    };
    for (const Case& c : cases) {
        // The cases share one frame, so each also shows that the title of the case before is
        // replaced and not extended.
        frame->SetupChart(c.kind, 0, 30, 100, 100, 100, c.unit, c.code, 0);
        EXPECT_EQ(frame->Chart1->yAxis->label(), c.title) << int(c.kind) << " " << c.code;
    }
}

// Limit 0 takes the axis from the maximum of 550 and puts the range points at 0. Limit 5000 gives
// 5000 / 10 = 500 for both. Limit 20000 gives an axis of 2000, but the range points stop at 1000.
TEST_F(FrameFixture, FirstPointAddsRangePointsCappedAtThousand) {
    struct Case {
        float limit;
        double leftAfterSetup;
        double rangePoint;
    };
    const Case cases[] = {{0, 550, 0}, {5000, 500, 500}, {20000, 2000, 1000}};
    for (const Case& c : cases) {
        SetupForce(c.limit);
        ExpectRange(Left(), -c.leftAfterSetup, c.leftAfterSetup);
        frame->AddPoint(0, 1.0, 42);
        // One added point yields three: the positive range point, the negative one, then the
        // sample. Finding exactly three in each case also shows that a new set-up clears the
        // earlier points.
        const auto points = Points(0);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points[0].value, c.rangePoint);
        EXPECT_EQ(points[1].value, -c.rangePoint);
        EXPECT_EQ(points[2].value, 42);
    }
}

// The samples are all 1, so the wide ranges after the load can come from nothing but the range
// points.
TEST_F(FrameFixture, ThreeGraphFirstPointAddsSpeedAndPowerRangePoints) {
    SetupTorque();
    frame->BeginLoad(1);
    for (int g = 0; g < 3; ++g)
        frame->AddPoint(g, 0.5, 1);
    frame->EndLoad();
    ExpectRange(frame->SpeedAxis()->range(), -10, 100);
    ExpectRange(frame->PowerAxis()->range(), -100, 100);
    ExpectRange(frame->SavedRange(0), -500, 500);
}

// The set-up says the time starts at 0, but the first point at 2.5 replaces that: the 30 s window
// becomes 2.5 to 32.5 and the limit lines are placed over it.
TEST_F(FrameFixture, FirstPointBecomesTheStartTimeAndPlacesTheLimitLines) {
    SetupForce(100);
    frame->AddPoint(0, 2.5, 1);
    EXPECT_EQ(frame->StartTime(), 2.5);
    ExpectRange(Bottom(), 2.5, 32.5);
    EXPECT_EQ(frame->UpperLimitLine()->start->coords(), QPointF(2.5, 100));
    EXPECT_EQ(frame->LowerLimitLine()->end->coords(), QPointF(32.5, -100));
    // The view is already at the start time, so a step back must leave it there.
    frame->TBPrevHorisClick();
    ExpectRange(Bottom(), 2.5, 32.5);
    // Moves the right end of both lines while their height stays at the limit.
    frame->SetLimitLinesEnd(80);
    EXPECT_EQ(frame->UpperLimitLine()->end->coords(), QPointF(80, 100));
    EXPECT_EQ(frame->LowerLimitLine()->end->coords(), QPointF(80, -100));
}

// Limit 20 gives range points at 2 and -2; with samples 3, 7 and 5 the saved range is -2 to 7.
// Limit 5000 gives 500 and -500, which enclose the samples.
TEST_F(FrameFixture, EndLoadSavesTheDataRangeIncludingRangePoints) {
    struct Case {
        float limit;
        double lower, upper;
    };
    for (const Case& c : {Case{5000, -500, 500}, Case{20, -2, 7}}) {
        SetupForce(c.limit);
        frame->BeginLoad(3);
        // The vertical buttons work from the saved range, which EndLoad sets, so they stay
        // disabled during the load.
        EXPECT_FALSE(frame->Button("TBPlusVert")->isEnabled());
        for (double v : {3.0, 7.0, 5.0})
            frame->AddPoint(0, v, v);
        frame->EndLoad();
        EXPECT_TRUE(frame->Button("TBPlusVert")->isEnabled());
        ExpectRange(frame->SavedRange(0), c.lower, c.upper);
        ExpectRange(Left(), c.lower, c.upper);
        // The right-hand axis mirrors the left one and must follow it.
        ExpectRange(frame->Chart1->yAxis2->range(), c.lower, c.upper);
    }
}

// The second pass brings times that lie between those of the first, as when a recording is refined
// step by step.
TEST_F(FrameFixture, LaterPassesMergeInTimeOrderAndGapsBreakTheLine) {
    SetupForce(0);
    frame->BeginLoad(3);
    for (double t : {0.0, 8.0, 16.0})
        frame->AddPoint(0, t, t);
    frame->EndLoad();
    frame->BeginLoad(2);
    frame->AddPoint(0, 4.0, 4);
    frame->AddGapPoint(0, 12.0, 12);
    frame->EndLoad();
    const auto points = Points(0);
    std::vector<double> keys;
    for (const auto& p : points)
        keys.push_back(p.key);
    // Key 0 appears three times: two range points and the first sample. That puts the gap at time
    // 12 at index 5, where its value must be NaN so that the line breaks there.
    EXPECT_EQ(keys, (std::vector<double>{0, 0, 0, 4, 8, 12, 16}));
    EXPECT_TRUE(std::isnan(points[5].value));
    ExpectRange(frame->SavedRange(0), 0, 16); // the gap's value does not count
}

TEST_F(FrameFixture, EventMarksCarryNumberAndColour) {
    SetupForce();
    frame->AddEventMark(0, 5.0, 10, 3, 0x00FFFF); // red 255, green 255, blue 0: yellow
    const auto& marks = frame->PointSeries(0)->Marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].Label, QStringLiteral("3"));
    EXPECT_EQ(marks[0].Colour, QColor(255, 255, 0));
    // Clearing removes the event marks together with the points; neither may survive into the next
    // load.
    frame->ClearGraphs();
    EXPECT_TRUE(frame->PointSeries(0)->Marks().empty());
    EXPECT_TRUE(Points(0).empty());
}

TEST_F(FrameFixture, EventLabelsStayInsideThePlotWithoutMovingTheAxes) {
    // Limit 0: no range points widen the axis, so it fits the data exactly and the marks at the maximum
    // and the minimum lie on the plot's top and bottom edges, those at the start and end on its sides.
    SetupForce(0);
    frame->BeginLoad(11);
    for (int t = 0; t <= 10; ++t)
        frame->AddPoint(0, t, t == 4 ? 100 : t == 7 ? -100 : 10 * std::sin(t));
    frame->EndLoad();
    for (const auto& [time, value] :
         {std::pair{0.0, 0.0}, {4.0, 100.0}, {7.0, -100.0}, {10.0, 10 * std::sin(10.0)}})
        frame->AddEventMark(0, time, value, 5, 0x0000FF);
    SetBottom(0, 10);
    // Drawn after the last change of range, because label positions in pixels depend on it.
    frame->Chart1->replot();
    const QRectF plot = frame->Chart1->axisRect()->rect();
    const auto boxes = frame->PointSeries(0)->LabelBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const QRectF& box : boxes)
        EXPECT_TRUE(plot.contains(box)) << box.x() << "," << box.y() << " in " << plot.x() << "," << plot.y();
    // The label of the maximum goes below its marker; that of the minimum stays above it.
    EXPECT_GT(boxes[1].top(), frame->Chart1->yAxis->coordToPixel(100));
    // Pixel y grows downwards, so a box lies above a marker when its bottom has the smaller y, and
    // below it when its top has the larger.
    EXPECT_LT(boxes[2].bottom(), frame->Chart1->yAxis->coordToPixel(-100));
    // Labels have to be fitted by moving them; widening an axis to make room would show here.
    ExpectRange(Bottom(), 0, 10);
    ExpectRange(Left(), -100, 100);
}

// Steps move the view by its own width and stop at the ends. From [85, 95] the next step would
// reach 105, so the view ends at the last time plus 0.5, giving [90.5, 100.5]. Plus halves the
// span and minus doubles it, both keeping the left edge, and the null button sets the span to 30.
TEST_F(FrameFixture, HorizontalNavigation) {
    SetupForce(0);
    frame->AddPoint(0, 0, 0);
    frame->AddPoint(0, 100, 0); // last = 100
    struct Case {
        double a, b;
        const char* button;
        double lower, upper;
    };
    // Through the toolbar's own buttons, so that each is known to reach its handler.
    const Case cases[] = {
        {10, 20, "TBPrevHoris", 0, 10},   {0, 10, "TBPrevHoris", 0, 10},
        {10, 20, "TBNextHoris", 20, 30},  {85, 95, "TBNextHoris", 90.5, 100.5},
        {30, 40, "TBRight", 90.5, 100.5}, {30, 40, "TBLeft", 0, 10},
        {2, 6, "TBPlusHoris", 2, 4},      {2, 4, "TBMinusHoriz", 2, 6},
        {2, 6, "TBNullHoris", 2, 32},
    };
    for (const Case& c : cases) {
        // The view is set anew for each case, so the cases do not depend on their order.
        SetBottom(c.a, c.b);
        frame->Button(c.button)->click();
        ExpectRange(Bottom(), c.lower, c.upper);
    }
}

// The last time is 4, so the right edge would go to 4.5 and a span of 10 would begin at -5.5.
TEST_F(FrameFixture, RightEdgeOfShortDataStaysAtTheStart) {
    SetupForce(0);
    frame->AddPoint(0, 0, 0);
    frame->AddPoint(0, 4, 0);
    SetBottom(0, 10);
    frame->TBRightClick(); // [-5.5, 4.5] would start before the start time
    ExpectRange(Bottom(), 0, 10);
}

TEST_F(FrameFixture, VerticalNavigationSequence) {
    SetupForce(0);
    frame->AddPoint(0, 0, -20);
    frame->AddPoint(0, 1, 80);
    // EndLoad is what computes the saved range, and the vertical buttons tried below need it.
    frame->EndLoad(); // saved range [-20, 80]... of the data, the range points being 0
    ExpectRange(frame->SavedRange(0), -20, 80);
    frame->Chart1->yAxis->setRange(-50, 150);
    struct Step {
        const char* button;
        double lower, upper;
    };
    // Each step starts from the result of the one before. Plus and minus keep the centre at 50;
    // bottom and top align one edge with the saved range and keep the span of 200; null restores
    // the saved range; next and previous shift by the span, by then 100.
    const Step steps[] = {
        {"TBPlusVert", 0, 100},  {"TBMinusVert", -50, 150}, {"TBBottom", -20, 180},  {"TBTop", -120, 80},
        {"TBNullVert", -20, 80}, {"TBNextVert", 80, 180},   {"TBPrevVert", -20, 80},
    };
    for (const Step& s : steps) {
        frame->Button(s.button)->click();
        ExpectRange(Left(), s.lower, s.upper);
    }
}

// Each axis is halved about its own centre: speed 0 to 40 has its centre at 20 and becomes 10 to
// 30, power -10 to 30 becomes 0 to 20.
TEST_F(FrameFixture, VerticalZoomMovesEveryAxisOfAThreeGraphFrame) {
    SetupTorque();
    frame->Chart1->yAxis->setRange(-100, 100);
    frame->SpeedAxis()->setRange(0, 40);
    frame->PowerAxis()->setRange(-10, 30);
    frame->TBPlusVertClick();
    ExpectRange(Left(), -50, 50);
    ExpectRange(frame->SpeedAxis()->range(), 10, 30);
    ExpectRange(frame->PowerAxis()->range(), 0, 20);
}

// The centred view is given up just when it would begin below zero. Start 0.5, span 10, time 3
// would give [-2, 8], so the view falls back to the start time. Start 1.5, span 4, time 3 gives
// [1, 5], which is kept although it begins before 1.5.
TEST_F(FrameFixture, CenterOnTimeTestsAgainstZero) {
    struct Case {
        double start, span, time, lower, upper;
    };
    const Case cases[] = {{0.5, 10, 3, 0.5, 10.5}, {1.5, 4, 3, 1, 5}, {0, 10, 50, 45, 55}};
    for (const Case& c : cases) {
        frame->SetupChart(1, c.start, c.span, 100, 0, 0, "N", 4, 0);
        frame->CenterOnTime(c.time);
        ExpectRange(Bottom(), c.lower, c.upper);
    }
}

TEST_F(FrameFixture, UndoAfterTwoZoomsRestoresTheRangesBeforeTheFirst) {
    SetupTorque();
    // Drawn once so that the plot has its final size; the zoom rectangles below are given in its
    // pixels.
    frame->Chart1->replot();
    const QCPRange bottom = Bottom(), left = Left();
    const QCPRange speed = frame->SpeedAxis()->range(), power = frame->PowerAxis()->range();
    const QRect plot = frame->Chart1->axisRect()->rect();
    frame->ZoomChart(plot.adjusted(50, 40, -50, -40));
    const QCPRange zoomedSpeed = frame->SpeedAxis()->range();
    EXPECT_LT(zoomedSpeed.size(), speed.size());
    EXPECT_LT(Bottom().size(), bottom.size());
    // The second zoom must not overwrite the ranges remembered by the first, since a single undo
    // has to lead back to the very beginning.
    frame->ZoomChart(plot.adjusted(100, 80, -100, -80));
    EXPECT_LT(frame->SpeedAxis()->range().size(), zoomedSpeed.size());
    EXPECT_LT(frame->PowerAxis()->range().size(), power.size());
    frame->UndoZoomChart();
    ExpectRange(frame->SpeedAxis()->range(), speed.lower, speed.upper);
    ExpectRange(frame->PowerAxis()->range(), power.lower, power.upper);
    ExpectRange(Bottom(), bottom.lower, bottom.upper);
    ExpectRange(Left(), left.lower, left.upper);
}

// A double has 64 bits and a message carries two 32-bit values, so the time travels as the bit
// pattern of its low and high halves.
TEST_F(FrameFixture, DoubleClickPostsTheTimeInTwoHalves) {
    SetupForce();
    owner->show();
    frame->Chart1->replot();
    const QRect plot = frame->Chart1->axisRect()->rect();
    const QPoint at(plot.left() + plot.width() / 3, plot.center().y());
    // Worked out from the clicked pixel before the click, so that nothing the click changes can
    // affect the expected value.
    const double expected = frame->Chart1->xAxis->pixelToCoord(at.x());
    QTest::mouseDClick(frame->Chart1, Qt::LeftButton, Qt::NoModifier, at);
    const auto messages = owner->Take(WM_FRAME_TIME);
    ASSERT_EQ(messages.size(), 1u);
    const uint64_t bits = (uint64_t(messages[0].Second) << 32) | messages[0].First;
    double time = 0;
    // Copying the bytes turns the pattern back into a double without any conversion, which is why
    // exact equality can be demanded.
    std::memcpy(&time, &bits, sizeof time);
    EXPECT_EQ(time, expected);
}

// Hiding the last visible graph makes another appear, so the chart is never left empty. The left
// axis draws the grid while its graph is shown; otherwise the grid goes to one of the other
// visible axes.
TEST_F(FrameFixture, VisibilityCycleKeepsOneGraphAndOneGrid) {
    SetupTorque();
    auto shown = [&] {
        return std::array<bool, 3>{frame->AMomentVisible->isChecked(), frame->ASpeedVisible->isChecked(),
                                   frame->APowerVisible->isChecked()};
    };
    // Exactly one axis draws a grid: a grid draws only while its axis is visible.
    auto gridCount = [&] {
        int grids = 0;
        // A grid can be switched on while its axis is hidden, so both are asked; each true counts
        // as one.
        for (QCPAxis* axis : {frame->Chart1->yAxis, frame->SpeedAxis(), frame->PowerAxis()})
            grids += axis->visible() && axis->grid()->realVisibility();
        return grids;
    };
    struct Step {
        QAction* action;
        std::array<bool, 3> after;
        QCPAxis* grid; // the axis that draws the grid afterwards
    };
    const Step steps[] = {
        {frame->AMomentVisible, {false, false, true}, frame->PowerAxis()}, // blue off: red appears
        {frame->ASpeedVisible, {false, true, true}, frame->SpeedAxis()},   // the axis shown last
        {frame->APowerVisible, {false, true, false}, frame->SpeedAxis()},
        {frame->ASpeedVisible, {true, false, false}, frame->Chart1->yAxis}, // green off: blue appears
        {frame->ASpeedVisible, {true, true, false}, frame->Chart1->yAxis},
        {frame->AMomentVisible, {false, true, false}, frame->SpeedAxis()},
        {frame->AMomentVisible, {true, true, false}, frame->Chart1->yAxis},
    };
    // The steps build on each other, and the expected states hold only in this order, beginning
    // with just the blue graph shown.
    for (const Step& s : steps) {
        s.action->trigger();
        EXPECT_EQ(shown(), s.after);
        EXPECT_EQ(gridCount(), 1);
        EXPECT_TRUE(s.grid->visible() && s.grid->grid()->visible());
        // The limit lines belong to the first graph and appear and vanish with it.
        EXPECT_EQ(frame->UpperLimitLine()->visible(), s.after[0]);
        EXPECT_EQ(frame->LineSeries(1)->visible(), s.after[1]);
        EXPECT_EQ(frame->PointSeries(2)->visible(), s.after[2]);
    }
}

TEST_F(FrameFixture, DrawKeepsTheRightAxisAndPlacesTheAxesForItsOwnLabels) {
    SetupForce();
    // The left axis is changed directly, so it is the draw itself that has to bring the right one
    // along.
    frame->Chart1->yAxis->setRange(-7, 9);
    frame->Chart1->replot();
    ExpectRange(frame->Chart1->yAxis2->range(), -7, 9);
    EXPECT_TRUE(owner->Take(WM_FRAME_LAYOUT).empty()); // never in a one-graph frame

    SetupTorque();
    frame->ASpeedVisible->trigger();
    frame->APowerVisible->trigger();
    frame->Chart1->replot();
    // The result is dropped on purpose: this clears messages from the set-up and the two triggers,
    // so the next check sees new ones alone.
    owner->Take(WM_FRAME_LAYOUT);
    frame->ApplyAxisLayout();
    frame->Chart1->replot();
    EXPECT_TRUE(owner->Take(WM_FRAME_LAYOUT).empty());
    // A resize changes the labels: the one draw after it places the axes for them, leaving nothing to
    // lay out after it (the layout is the one ApplyAxisLayout gives).
    const TFrameGrafik::TAxisLayout before = frame->CurrentAxisLayout();
    frame->resize(500, 400);
    frame->Chart1->replot();
    // A layout that stayed the same would make the checks below meaningless, so the change is
    // confirmed first.
    EXPECT_FALSE(frame->CurrentAxisLayout() == before);
    EXPECT_TRUE(frame->CurrentAxisLayout() == frame->CalcAxisLayout());
    EXPECT_TRUE(owner->Take(WM_FRAME_LAYOUT).empty());
    const TFrameGrafik::TAxisLayout drawn = frame->CurrentAxisLayout();
    const int speedOffset = frame->SpeedAxis()->offset();
    // Applying the layout again must alter nothing; if it did, drawing and laying out could keep
    // setting each other off.
    frame->ApplyAxisLayout();
    EXPECT_TRUE(frame->CurrentAxisLayout() == drawn);
    EXPECT_EQ(frame->SpeedAxis()->offset(), speedOffset);
}

// Compares the container with a plain model: the points of both passes in order of arrival, then
// sorted stably by key.
TEST(SeriesData, LaterPassesMergeInPlaceInKeyOrder) {
    struct Case {
        const char* name;
        std::vector<double> first, later; // keys of two passes; the value tells the pass
        bool prepend;                     // a point put in front before the passes
        qsizetype missingRoom = 0;        // points the later pass brings beyond the room it asked for
    };
    const Case cases[] = {
        {"interleaved", {0, 2, 4, 6}, {1, 3, 5}, false},
        {"after the end", {0, 1}, {2, 3}, false},
        {"before the start", {5, 6}, {1, 2}, false},
        {"equal keys keep the earlier first", {0, 1, 2}, {1, 1}, false},
        {"times going backwards", {0, 4, 8}, {6, 2, 7, 2, 9}, false},
        {"room kept at the front", {3, 5}, {4, 1}, true},
        {"more points than room", {0, 2, 4, 6}, {1, 3, 5, 7}, false, 2},
    };
    for (const Case& c : cases) {
        TSeriesData data;
        data.Reserve(16);
        std::vector<std::pair<double, double>> expected;
        if (c.prepend) {
            data.add(QCPGraphData(10, 0));
            data.add(QCPGraphData(2, 0)); // goes into the room in front
            expected = {{2, 0}, {10, 0}};
        }
        for (const auto& [keys, pass] : {std::pair{c.first, 1.0}, std::pair{c.later, 2.0}}) {
            // In one case the second pass announces 4 - 2 = 2 points and then brings four, so the
            // container has to cope with more than it made room for.
            data.BeginMerge(qsizetype(keys.size()) - (pass == 2 ? c.missingRoom : 0));
            for (double k : keys) {
                // Keys go in as listed, even when they run backwards; the order has to be right
                // after EndMerge.
                data.Append(k, pass);
                expected.emplace_back(k, pass);
            }
            data.EndMerge();
        }
        // The stable sort keeps points with equal keys in order of arrival: first pass {0, 1, 2}
        // and later pass {1, 1} give 0, 1, 1, 1, 2 with the earlier pass's 1 in front.
        std::stable_sort(expected.begin(), expected.end(),
                         [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::pair<double, double>> got;
        for (auto it = data.constBegin(); it != data.constEnd(); ++it)
            got.emplace_back(it->key, it->value);
        EXPECT_EQ(got, expected) << c.name;
    }
}

// Without a modifier the wheel scales the time axis alone; with Ctrl it scales the three value
// axes and leaves time alone. The value under the pointer stays fixed in both cases.
TEST_F(FrameFixture, WheelZoomsAboutThePointer) {
    LoadTorque();
    struct Case {
        int degrees;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {15, Qt::NoModifier}, {-30, Qt::NoModifier}, {15, Qt::ControlModifier}, {-45, Qt::ControlModifier}};
    // A point away from the middle, so that zooming about the centre of the plot would fail the
    // test.
    const QPoint at(Plot().left() + Plot().width() / 3, Plot().top() + Plot().height() / 4);
    for (const Case& c : cases) {
        // Read again for each case, because the view still carries the zooms of the cases before.
        const double time = frame->Chart1->xAxis->pixelToCoord(at.x());
        const QCPRange bottom = Bottom();
        const std::vector<QCPRange> before = ValueRanges();
        std::vector<double> values;
        for (QCPAxis* axis : {frame->Chart1->yAxis, frame->SpeedAxis(), frame->PowerAxis()})
            values.push_back(axis->pixelToCoord(at.y()));
        Wheel(at, c.degrees, c.modifiers);
        // One notch of 15 degrees applies the factor once; -30 degrees give the exponent -2, which
        // is two notches the other way.
        const double factor = std::pow(TChartNavigation::WheelFactor, c.degrees / 15.0);
        if (c.modifiers == Qt::NoModifier) {
            EXPECT_NEAR(frame->Chart1->xAxis->pixelToCoord(at.x()), time, 1e-9) << c.degrees;
            EXPECT_NEAR(Bottom().size(), bottom.size() * factor, 1e-9);
            ExpectRanges(ValueRanges(), before);
        } else {
            ExpectRange(Bottom(), bottom.lower, bottom.upper);
            int a = 0;
            for (QCPAxis* axis : {frame->Chart1->yAxis, frame->SpeedAxis(), frame->PowerAxis()}) {
                EXPECT_NEAR(axis->pixelToCoord(at.y()), values[a], 1e-9) << c.degrees << " axis " << a;
                EXPECT_NEAR(axis->range().size(), before[a].size() * factor, 1e-9);
                ++a;
            }
        }
    }
}

TEST_F(FrameFixture, RightDragPansByTheDraggedDistanceAndStartsNoRubberBand) {
    LoadTorque();
    const QPoint from = Plot().center();
    const QPoint to = from + QPoint(-120, 80);
    const QCPRange bottom = Bottom();
    const std::vector<QCPRange> values = ValueRanges();
    Drag(Qt::RightButton, from, to);
    EXPECT_FALSE(frame->Chart1->selectionRect()->isActive());
    // The pixel distance becomes time through the share of the plot's width it covers, multiplied
    // by the span shown.
    const double shift = 120.0 / Plot().width() * bottom.size(); // dragged left: later times come in
    ExpectRange(Bottom(), bottom.lower + shift, bottom.upper + shift);
    ExpectRanges(ValueRanges(), values);

    // With Shift the value axes follow the pointer instead, each by its own range.
    const QCPRange panned = Bottom();
    // The value ranges were not touched by the first drag, so those read at the start still serve
    // as the base here.
    Drag(Qt::RightButton, from, to, Qt::ShiftModifier);
    ExpectRange(Bottom(), panned.lower, panned.upper);
    for (size_t a = 0; a < 3; ++a) {
        const double up = 80.0 / Plot().height() * values[a].size(); // dragged down: higher values come in
        ExpectRange(ValueRanges()[a], values[a].lower + up, values[a].upper + up);
    }
}

TEST_F(FrameFixture, DragBackUndoesEveryMouseZoomOnAllThreeAxes) {
    // Each gesture below changes the view; the rubber band dragged back then returns to the view before
    // the first change, on the bottom, left, speed and power axes alike.
    using TGesture = std::function<void(FrameFixture&)>;
    const QPoint c(450, 250);
    // The gestures take the fixture as a parameter, so the table can be built before anything is
    // loaded and a case can chain several of them.
    const std::pair<const char*, std::vector<TGesture>> cases[] = {
        {"wheel", {[c](FrameFixture& f) { f.Wheel(c, 30); }}},
        {"ctrl wheel", {[c](FrameFixture& f) { f.Wheel(c, -15, Qt::ControlModifier); }}},
        {"rubber band", {[](FrameFixture& f) {
             f.Drag(Qt::LeftButton, f.Plot().topLeft() + QPoint(60, 40), f.Plot().center());
         }}},
        {"ctrl drag", {[](FrameFixture& f) {
             f.Drag(Qt::LeftButton, f.Plot().topLeft() + QPoint(60, 40), f.Plot().center(),
                    Qt::ControlModifier);
         }}},
        {"wheel, band, pan",
         {[c](FrameFixture& f) { f.Wheel(c, 15, Qt::ControlModifier); },
          [](FrameFixture& f) {
              f.Drag(Qt::LeftButton, f.Plot().topLeft() + QPoint(60, 40), f.Plot().center());
          },
          [c](FrameFixture& f) { f.Drag(Qt::RightButton, c, c + QPoint(50, 30), Qt::ShiftModifier); }}},
    };
    LoadTorque();
    // The cases share one load; each ends with its view restored, which gives the next one the
    // same start.
    for (const auto& [name, gestures] : cases) {
        const QCPRange bottom = Bottom();
        const std::vector<QCPRange> values = ValueRanges();
        for (const TGesture& gesture : gestures) {
            gesture(*this);
            frame->Chart1->replot();
        }
        EXPECT_TRUE(frame->ZoomToUndo()) << name;
        // Makes sure the gestures changed something, otherwise the restored view would prove
        // nothing.
        EXPECT_FALSE(Bottom() == bottom && ValueRanges() == values) << name;
        // Dragging up and to the left is the undo gesture. One such drag must take back the whole
        // chain, after which nothing is left to undo.
        Drag(Qt::LeftButton, Plot().center(), Plot().center() - QPoint(100, 50));
        ExpectRange(Bottom(), bottom.lower, bottom.upper);
        ExpectRanges(ValueRanges(), values);
        EXPECT_FALSE(frame->ZoomToUndo()) << name;
    }
}

TEST_F(FrameFixture, CtrlDragZoomsTimeAloneAndEveryDragEndsWithTheBandGone) {
    LoadTorque();
    const std::vector<QCPRange> values = ValueRanges();
    const QPoint from = Plot().topLeft() + QPoint(100, 30), to = from + QPoint(200, 0); // flat
    // The times under both ends of the drag are read beforehand, as the zoom changes what those
    // pixels mean.
    const double lower = frame->Chart1->xAxis->pixelToCoord(from.x());
    const double upper = frame->Chart1->xAxis->pixelToCoord(to.x());
    int replots = 0;
    QObject::connect(frame->Chart1, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    // While dragged, the band spans the plot's height: the value axes stay as they are.
    auto* band = static_cast<TZoomBand*>(frame->Chart1->selectionRect());
    // The steps are sent one at a time instead of through Drag, because the band has to be
    // examined while the button is still held.
    QTest::mousePress(frame->Chart1, Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(frame->Chart1, to);
    // The drag is flat, yet the band reaches from the top to the bottom of the plot: with Ctrl the
    // vertical distance does not count.
    EXPECT_EQ(band->DrawnRect(), QRect(QPoint(from.x(), Plot().top()), QPoint(to.x(), Plot().bottom())));
    QTest::mouseRelease(frame->Chart1, Qt::LeftButton, Qt::ControlModifier, to);
    QCoreApplication::processEvents();
    ExpectRange(Bottom(), lower, upper);
    ExpectRanges(ValueRanges(), values);
    // A flat drag without the modifier zooms nothing, but the chart is drawn again without its band.
    const QCPRange bottom = Bottom();
    // Counted afresh, so the check below sees the redraws of this drag alone.
    replots = 0;
    Drag(Qt::LeftButton, from, to);
    // Lets a queued redraw take place before the count is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->Chart1->selectionRect()->isActive());
    EXPECT_GT(replots, 0);
    ExpectRange(Bottom(), bottom.lower, bottom.upper);
}

// Expected ranges start from [10, 20]: the arrows move by the span of 10, plus halves it to [10,
// 15], minus doubles it to [10, 30], and End goes to the last time, 100, plus 0.5. Ctrl with plus
// acts on the value axis instead.
TEST_F(FrameFixture, KeysPressTheToolbarButtons) {
    LoadTorque();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        double lower, upper; // the bottom axis after the key, from [10, 20]
        double leftFactor;   // the left axis's span after the key, relative to before
    };
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, 0, 10, 1},      {Qt::Key_Right, Qt::NoModifier, 20, 30, 1},
        {Qt::Key_Plus, Qt::NoModifier, 10, 15, 1},     {Qt::Key_Minus, Qt::NoModifier, 10, 30, 1},
        {Qt::Key_End, Qt::NoModifier, 90.5, 100.5, 1}, {Qt::Key_Plus, Qt::ControlModifier, 10, 20, 0.5},
        {Qt::Key_Up, Qt::NoModifier, 10, 20, 1},
    };
    for (const Case& c : cases) {
        SetBottom(10, 20);
        // Puts the left axis back to the saved range, so zooms and shifts from earlier keys do not
        // add up.
        frame->TBNullVertClick();
        const QCPRange left = Left();
        QTest::keyClick(frame->Chart1, Qt::Key(c.key), c.modifiers);
        ExpectRange(Bottom(), c.lower, c.upper);
        // Compares spans, not positions: the Up key shifts the left axis but leaves its span,
        // hence the factor 1.
        EXPECT_NEAR(Left().size(), left.size() * c.leftFactor, 1e-9) << c.key;
    }
    QTest::keyClick(frame->Chart1, Qt::Key_PageUp);
    EXPECT_NEAR(Left().upper, frame->SavedRange(0).upper, 1e-9);
    // During a load the vertical buttons are disabled, and so are their keys.
    frame->BeginLoad(0);
    const QCPRange left = Left();
    QTest::keyClick(frame->Chart1, Qt::Key_Up);
    ExpectRange(Left(), left.lower, left.upper);
    frame->EndLoad();
}

TEST_F(FrameFixture, HoverSnapsToTheNearestLoadedSample) {
    LoadTorque();
    frame->ASpeedVisible->trigger();
    TChartCursor* cursor = frame->Cursor();
    // Samples lie at whole times from 0 to 100, so 12.4 goes to 12 and 12.6 to 13, and a time
    // outside the data goes to the nearest end: -5 to 0, 250 to 100.
    const std::pair<double, double> cases[] = {{12.4, 12}, {12.6, 13}, {-5, 0}, {0.2, 0}, {250, 100}};
    for (const auto& [time, snapped] : cases) {
        const auto sample = cursor->NearestSample(time);
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->Time, snapped) << time;
        // At time 0 the range points come first; the sample is the value loaded there.
        for (int g = 0; g < 3; ++g)
            EXPECT_DOUBLE_EQ(sample->Values[size_t(g)], (g + 1) * 10.0 * std::sin(snapped / 10.0) + g * 100);
    }
    // The view spans 10 time units over several hundred pixels, so cutting to a whole pixel moves
    // 14.2 by a few hundredths at most and 14 remains the nearest sample.
    const QPoint at(int(frame->Chart1->xAxis->coordToPixel(14.2)), Plot().center().y());
    QTest::mouseMove(frame->Chart1, at);
    ASSERT_TRUE(cursor->Hover());
    EXPECT_EQ(cursor->Hover()->Time, 14);
    // Torque and speed are shown, power hidden: the time and two values.
    EXPECT_EQ(
        cursor->HoverLines(),
        (QStringList{
            "Время: 14.0000 с",
            "Момент: " + QString::number(10 * std::sin(1.4), 'f', QLocale::FloatingPointShortest) + " kN*m",
            "Скорость: " + QString::number(20 * std::sin(1.4) + 100, 'f', QLocale::FloatingPointShortest) +
                " rpm"}));
    QTest::mouseMove(frame->Chart1, Plot().topLeft() - QPoint(5, 5)); // off the plot
    // Leaving the plot has to clear the hovered sample, or the last values would stay on display.
    EXPECT_FALSE(cursor->Hover());
}
