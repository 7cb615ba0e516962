#include "drawing/schematic.h"

#include <QImage>
#include <QPainter>

#include <set>

#include <gtest/gtest.h>

namespace jtx {
namespace {

constexpr QRgb kSteam = 0xffd73f38;
constexpr QRgb kSupply = 0xff7c367c;
constexpr QRgb kReturn = 0xff362b74;
constexpr QRgb kRadiator = 0xff84863b;
constexpr QRgb kSensor = 0xff008887;
constexpr QRgb kOutline = 0xff1c2022;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kNothing = 0x00000000;

struct Probe {
  int x, y;
  QRgb colour;
};

void ExpectProbes(const QImage& image, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    EXPECT_EQ(image.pixel(p.x, p.y), p.colour)
        << "at " << p.x << "," << p.y << ": " << std::hex << image.pixel(p.x, p.y);
  }
}

TEST(Schematic, NaturalSize) {
  EXPECT_EQ(SchematicNaturalSize(96), QSize(608, 382));
  EXPECT_EQ(SchematicNaturalSize(120), QSize(760, 478));
  EXPECT_EQ(SchematicNaturalSize(72), QSize(456, 287));  // 286.55 rounds up
  EXPECT_EQ(SchematicNaturalSize(144), QSize(912, 573));
  EXPECT_EQ(SchematicNaturalSize(192), QSize(1216, 764));
  EXPECT_EQ(RenderSchematic(96).size(), QSize(608, 382));
  EXPECT_EQ(RenderSchematic(120).size(), QSize(760, 478));
}

TEST(Schematic, ImpossibleResolutionsGiveNothing) {
  for (int dpi : {0, -96, 100000}) {
    SCOPED_TRACE(dpi);
    EXPECT_TRUE(SchematicNaturalSize(dpi).isEmpty());
    EXPECT_TRUE(RenderSchematic(dpi).isNull());
  }
}

TEST(Schematic, ProbesAt96Dpi) {
  const QImage image = RenderSchematic(96);
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  ExpectProbes(image, {
                          {600, 266, kReturn},   // return main at the right edge
                          {0, 379, kReturn},     // condensate, bottom-left corner
                          {93, 0, kSupply},      // riser meets the supply main
                          {70, 320, kSteam},     // steam side of the exchanger
                          {120, 210, kSupply},   // water side of the exchanger
                          {197, 162, kSensor},   // sensor disc centre
                          {197, 100, kSupply},   // sensor line, upper part
                          {197, 220, kReturn},   // sensor line, lower part
                          {300, 300, kNothing},  // bare ground
                          {10, 266, kSteam},     // steam inlet from the left edge
                          {37, 100, kSupply},    // pump group, left leg
                          {149, 100, kSupply},   // pump group, right leg
                          {600, 2, kNothing},    // right of the supply main's end
                      });
}

TEST(Schematic, PaintsNothingOutsideItsShapes) {
  // Painted over two different grounds, the drawing must leave the ground alone wherever it
  // draws nothing, and draw the same pixels everywhere else. The box is wider and taller than
  // the picture, as Image1's is.
  const QSize natural = SchematicNaturalSize(96);
  const QImage alone = RenderSchematic(96);
  for (const QRgb ground : {qRgb(239, 239, 239), qRgb(255, 0, 0)}) {
    QImage box(633, 393, QImage::Format_ARGB32_Premultiplied);
    box.fill(ground);
    {
      QPainter painter(&box);
      PaintSchematic(painter, natural);
    }
    ExpectProbes(box, {{620, 200, ground}, {300, 388, ground}});
    for (int y = 0; y < box.height(); ++y) {
      for (int x = 0; x < box.width(); ++x) {
        const QRgb drawn = x < natural.width() && y < natural.height() ? alone.pixel(x, y) : 0;
        ASSERT_EQ(box.pixel(x, y), qAlpha(drawn) == 0 ? ground : drawn) << x << "," << y;
      }
    }
  }
}

TEST(Schematic, PaintHonoursThePaintersOffsetAndLeavesItsStateAlone) {
  // The window paints the picture at its box's corner through a translated painter.
  QImage window(700, 500, QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::transparent);
  QPainter painter(&window);
  painter.translate(64, 104);
  painter.setPen(QPen(Qt::red, 3));
  painter.setBrush(Qt::blue);
  painter.setRenderHint(QPainter::Antialiasing, true);
  PaintSchematic(painter, SchematicNaturalSize(96));
  EXPECT_EQ(painter.transform(), QTransform::fromTranslate(64, 104));
  EXPECT_EQ(painter.pen(), QPen(Qt::red, 3));
  EXPECT_EQ(painter.brush(), QBrush(Qt::blue));
  EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
  painter.end();
  EXPECT_EQ(window.copy(64, 104, 608, 382), RenderSchematic(96));
  EXPECT_EQ(window.pixel(63, 104 + 379), kNothing);
}

TEST(Schematic, OnlyTheSevenColoursOrNothing) {
  const std::set<QRgb> allowed = {kSteam,  kSupply,  kReturn, kRadiator,
                                  kSensor, kOutline, kWhite,  kNothing};
  for (int dpi : {96, 120, 192}) {
    SCOPED_TRACE(dpi);
    const QImage image = RenderSchematic(dpi);
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
    }
    EXPECT_EQ(seen, allowed);  // every colour is used, nothing smoothed
  }
}

TEST(Schematic, RepeatRendersAreIdentical) {
  const QImage first = RenderSchematic(96);
  EXPECT_EQ(RenderSchematic(96), first);
  // A fresh paint gives what the cache holds.
  QImage fresh(SchematicNaturalSize(96), QImage::Format_ARGB32_Premultiplied);
  fresh.fill(Qt::transparent);
  QPainter painter(&fresh);
  PaintSchematic(painter, fresh.size());
  EXPECT_EQ(fresh, first);
  // Painting again over itself changes nothing.
  PaintSchematic(painter, fresh.size());
  painter.end();
  EXPECT_EQ(fresh, first);
}

TEST(Schematic, MappingAt120DpiUses759And477) {
  // Edges far from the origin tell the factors apart: the return drop of branch 3 starts at
  // x 15892 (754 with 759/16000, 755 with 760, 753 with 758) and the condensate pipe along the
  // bottom at y 9944 (472 with 477/10053, 473 with 478, 471 with 476).
  const QImage image = RenderSchematic(120);
  ExpectProbes(image, {
                          {753, 308, kNothing},
                          {754, 308, kReturn},
                          {758, 308, kReturn},
                          {759, 308, kNothing},
                          {10, 471, kNothing},
                          {10, 472, kReturn},
                          {10, 476, kReturn},
                          // the probes of 96 dpi, scaled
                          {750, 332, kReturn},
                          {116, 0, kSupply},
                          {88, 400, kSteam},
                          {246, 203, kSensor},
                      });
}

TEST(Schematic, ValvesAndTheGaugesOverThem) {
  const QImage image = RenderSchematic(96);
  // Gauge1..Gauge3 cover box columns 224-248 / 344-368 / 464-488; the actuator's tip stays
  // visible to the right of each, pointing at the body's centre.
  for (const int shift : {0, 121, 241}) {
    SCOPED_TRACE(shift);
    for (int x = 249; x <= 258; ++x) {
      EXPECT_EQ(image.pixel(x + shift, 77), kOutline) << "column " << x + shift;
    }
    EXPECT_EQ(image.pixel(248 + shift, 72), kNothing);  // above the actuator
    // Both lobes of the body are filled white; beside the waist there is nothing.
    ExpectProbes(image, {{261 + shift, 64, kWhite},
                         {261 + shift, 90, kWhite},
                         {267 + shift, 77, kNothing},
                         {261 + shift, 50, kSupply},     // drop from the supply main
                         {261 + shift, 120, kSupply}});  // pipe down to the radiator
    // The body's outline: its top and bottom bases.
    EXPECT_EQ(image.pixel(256 + shift, 59), kOutline);
    EXPECT_EQ(image.pixel(256 + shift, 96), kOutline);
  }
}

TEST(Schematic, RadiatorRibsGapsAndStubs) {
  const QImage image = RenderSchematic(96);
  struct Radiator {
    int stub_end;   // last column of the stub into rib 1
    int rib1;       // first column of rib 1
    int gap;        // first of the two columns between ribs 1 and 2
    int last_stub;  // first column of the return stub, over the last rib's right column
  };
  for (const Radiator r :
       {Radiator{275, 277, 282, 348}, Radiator{396, 398, 403, 469}, Radiator{517, 519, 524, 590}}) {
    SCOPED_TRACE(r.rib1);
    ExpectProbes(image, {
                            {r.rib1, 200, kRadiator},
                            {r.gap, 200, kNothing},  // the gap shows the window
                            {r.gap + 1, 200, kNothing},
                            {r.gap + 3, 200, kRadiator},  // rib 2
                            {r.gap, 171, kRadiator},      // upper connector
                            {r.gap + 1, 232, kRadiator},  // lower connector
                            {r.gap, 166, kNothing},       // above the connector
                            {r.gap, 237, kNothing},       // below it
                            {r.stub_end, 171, kSupply},
                            {r.stub_end + 1, 171, kNothing},  // about a pixel short of rib 1
                            {r.last_stub, 231, kReturn},      // the stub covers the rib
                            {r.last_stub, 200, kRadiator},
                            {r.last_stub + 3, 231, kReturn},
                        });
  }
}

TEST(Schematic, NoLabelBoxMeetsThePicture) {
  // The labels' boxes in box pixels, at the wider of the design and the DejaVu Sans widths.
  struct Box {
    const char* caption;
    int left, top, width;
  };
  const Box labels[] = {
      {"stC", 328, 144, 18},    {"stC", 448, 144, 18},   {"stC", 568, 144, 18},
      {"%", 144, 24, 10},       {"PÁRA", 0, 248, 29},    {"KONDENZÁT", 0, 360, 68},
      {"VÝSTUP", 104, 168, 43}, {"VSTUP", 136, 240, 36}, {"SNÍMAČ", 208, 152, 43},
  };
  const QImage image = RenderSchematic(96);
  for (const Box& box : labels) {
    SCOPED_TRACE(box.caption);
    for (int y = box.top; y < box.top + 13; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x) {
        ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
      }
    }
  }
}

// Each radiator's box holds every olive pixel of that radiator and its corners are olive
// columns' ends: the ribs touch all four sides. At 96 dpi it is the radiator of the layout.
TEST(Schematic, RadiatorBoxesHoldTheirRadiators) {
  EXPECT_EQ(RadiatorBox(0, SchematicNaturalSize(96)), QRect(QPoint(277, 166), QPoint(348, 237)));
  EXPECT_EQ(RadiatorBox(3, SchematicNaturalSize(96)), QRect());
  for (int dpi : {96, 120, 144}) {
    SCOPED_TRACE(dpi);
    const QImage image = RenderSchematic(dpi);
    const QRect boxes[] = {RadiatorBox(0, image.size()), RadiatorBox(1, image.size()),
                           RadiatorBox(2, image.size())};
    int olive[3] = {0, 0, 0};
    QRect seen[3];
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != qRgb(0x84, 0x86, 0x3B)) continue;
        int in = -1;
        for (int b = 0; b < 3; ++b) {
          if (boxes[b].contains(x, y)) in = b;
        }
        ASSERT_GE(in, 0) << x << "," << y;
        ++olive[in];
        seen[in] |= QRect(x, y, 1, 1);
      }
    }
    for (int b = 0; b < 3; ++b) {
      EXPECT_GT(olive[b], 1000);
      EXPECT_EQ(seen[b], boxes[b]);
    }
  }
}

}  // namespace
}  // namespace jtx
