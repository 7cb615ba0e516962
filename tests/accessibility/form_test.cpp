// The operator screen as assistive technology reads it once the program has set it up: the tree,
// the values with their units, the relations, hit-testing, the announcements, editing a target
// through the tree, and how long what it reads lives.
#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "accessibility/form.h"
#include "accessibility/painted.h"
#include "announcements.h"
#include "screen/top.h"
#include "support/event_loop.h"
#include "support/recording_errors.h"
#include "support/recording_timers.h"

namespace jtx {
namespace {

const QString kH1 = QStringLiteral("čerpadlo č.1 - ovládání frekvenčním měničem 0 - 100%");
const QString kH2 = QStringLiteral("čerpadlo č.2 - ovládání zapnuto/vypnuto");
const QString kH3 = QStringLiteral("čerpadlo č.3 - ovládání zapnuto/vypnuto");
const QString kH4 = QStringLiteral("regulační ventil topné větve");
const QString kH5 = QStringLiteral("frekvenční měnič čerpadla č.1");
const QString kH6 = QStringLiteral("zadej teplotu v rozmezí 15 až 25stC");

// The text an accessible offers as text, or nullopt when it offers none.
std::optional<QString> TextOf(QAccessibleInterface* iface) {
  QAccessibleTextInterface* text = iface->textInterface();
  if (text == nullptr) return std::nullopt;
  return text->text(0, text->characterCount());
}

QAccessibleInterface* ChildNamed(QAccessibleInterface* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child != nullptr && child->text(QAccessible::Name) == name) return child;
  }
  return nullptr;
}

// Where an AT-SPI client ends up asking for the object at a point: from the frame down, each
// level's child at the point, until there is none.
QAccessibleInterface* DeepestAt(QAccessibleInterface* root, QPoint global) {
  QAccessibleInterface* found = root;
  while (QAccessibleInterface* child = found->childAt(global.x(), global.y())) found = child;
  return found;
}

// The main window on recording timers and errors, set up for assistive technology as the
// program sets it up: the factories before the form, its description right after it.
class ScreenReadingTest : public ::testing::Test {
 protected:
  TForm1& Make() {
    InstallFormAccessibility();
    form_ = std::make_unique<TForm1>(timers_, errors_, format_, 96);
    DescribeForAssistiveTechnology(*form_);
    return *form_;
  }
  // Shown restored at its designed bounds and active.
  TForm1& MakeShown() {
    TForm1& form = Make();
    form.setWindowState(Qt::WindowNoState);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    testing::Settle();
    return form;
  }

  QAccessibleInterface* Frame() const { return QAccessible::queryAccessibleInterface(form_.get()); }
  QAccessibleInterface* Area() const {
    return QAccessible::queryAccessibleInterface(form_->ClientArea());
  }
  QAccessibleInterface* Entry(const char* name) const {
    return ChildNamed(Area(), QString::fromUtf8(name));
  }
  QAccessibleInterface* Of(QWidget* widget) const {
    return QAccessible::queryAccessibleInterface(widget);
  }

  testing::RecordingTimers timers_;
  testing::RecordingErrors errors_;
  FormatSettings format_;
  std::unique_ptr<TForm1> form_;
};

struct ExpectedEntry {
  QAccessible::Role role;
  const char* name;
  QString description;
  std::optional<QString> text;  // what it offers as text: its value with the unit, a caption
  bool value;                   // a numeric value
};

TEST_F(ScreenReadingTest, TheTreeReadsEachControlByWhatItIsInThePlant) {
  TForm1& form = Make();
  const QString percent = QStringLiteral("%");
  const QString stc = QStringLiteral("stC");
  const ExpectedEntry expected[] = {
      {QAccessible::EditableText, "Čerpadlo 1", kH1, QStringLiteral("vypnuto"), false},
      {QAccessible::ProgressBar, "Čerpadlo 1, otáčky",
       QStringLiteral("otáčky čerpadla č.1 v procentech, řídí je frekvenční měnič"),
       QStringLiteral("0 %"), true},
      {QAccessible::Graphic, "Frekvenční měnič čerpadla 1", kH5, std::nullopt, false},
      {QAccessible::EditableText, "Čerpadlo 2", kH2, QStringLiteral("vypnuto"), false},
      {QAccessible::EditableText, "Čerpadlo 3", kH3, QStringLiteral("vypnuto"), false},
      {QAccessible::EditableText, "Průtok",
       QStringLiteral("průtok v procentech; hodnotu přepisuje program, co do pole napíšete, se "
                      "nepoužije"),
       QStringLiteral(" "), false},
      {QAccessible::StaticText, "Průtok v procentech", QString(), percent, false},
      {QAccessible::ProgressBar, "Ventil větve 1", kH4, QStringLiteral("0 %"), true},
      {QAccessible::EditableText, "Cílová teplota větve 1", kH6, QStringLiteral("20"), false},
      {QAccessible::StaticText, "Cílová teplota větve 1 ve stupních Celsia", QString(), stc, false},
      {QAccessible::ProgressBar, "Ventil větve 2", kH4, QStringLiteral("0 %"), true},
      {QAccessible::EditableText, "Cílová teplota větve 2", kH6, QStringLiteral("20"), false},
      {QAccessible::StaticText, "Cílová teplota větve 2 ve stupních Celsia", QString(), stc, false},
      {QAccessible::ProgressBar, "Ventil větve 3", kH4, QStringLiteral("0 %"), true},
      {QAccessible::EditableText, "Cílová teplota větve 3", kH6, QStringLiteral("20"), false},
      {QAccessible::StaticText, "Cílová teplota větve 3 ve stupních Celsia", QString(), stc, false},
      {QAccessible::StaticText, "PÁRA", QString(), QStringLiteral("PÁRA"), false},
      {QAccessible::StaticText, "KONDENZÁT", QString(), QStringLiteral("KONDENZÁT"), false},
      {QAccessible::StaticText, "VÝSTUP", QString(), QStringLiteral("VÝSTUP"), false},
      {QAccessible::StaticText, "VSTUP", QString(), QStringLiteral("VSTUP"), false},
      {QAccessible::StaticText, "SNÍMAČ", QString(), QStringLiteral("SNÍMAČ"), false},
  };

  // The window is a frame named by its caption, the client area right below it.
  QAccessibleInterface* frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("JTX - topení  DEMO"));
  ASSERT_EQ(frame->childCount(), 1);
  QAccessibleInterface* area = Area();
  EXPECT_EQ(frame->child(0), area);
  EXPECT_EQ(frame->indexOfChild(area), 0);
  EXPECT_EQ(area->parent(), frame);
  EXPECT_EQ(area->role(), QAccessible::Pane);
  EXPECT_EQ(area->text(QAccessible::Name), QStringLiteral("Schéma topení"));

  // Only these: the schematic, the bevels, the pump pictures and gauges folded into the pumps
  // and the hidden readouts are not in the tree.
  ASSERT_EQ(area->childCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < area->childCount(); ++i) {
    const ExpectedEntry& want = expected[i];
    SCOPED_TRACE(want.name);
    QAccessibleInterface* child = area->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->role(), want.role);
    EXPECT_EQ(child->text(QAccessible::Name), QString::fromUtf8(want.name));
    EXPECT_EQ(child->text(QAccessible::Description), want.description);
    EXPECT_EQ(TextOf(child), want.text);
    EXPECT_EQ(child->valueInterface() != nullptr, want.value);
    EXPECT_EQ(child->parent(), area);
    EXPECT_EQ(area->indexOfChild(child), i);
  }
  for (const char* hidden : {"Edit1", "Edit2", "Edit3"}) {
    EXPECT_EQ(area->indexOfChild(Of(form.Find<TEdit>(hidden))), -1) << hidden;
  }
  // The boxes carry their names themselves, so that whatever Qt says of them reads the same.
  EXPECT_EQ(form.Find<TMaskEdit>("MaskEdit1")->accessibleName(),
            QStringLiteral("Cílová teplota větve 1"));
  EXPECT_EQ(form.Find<TMaskEdit>("MaskEdit1")->accessibleDescription(), kH6);
  EXPECT_EQ(form.Find<TEdit>("Edit4")->accessibleName(), QStringLiteral("Průtok"));
}

TEST_F(ScreenReadingTest, ValuesReadAsShownWithTheirUnitAndCannotBeSetThroughTheTree) {
  TForm1& form = Make();
  form.Find<TGauge>("Gauge1")->SetProgress(21);
  form.Find<TGauge>("Gauge4")->SetProgress(48);
  form.Find<TGauge>("Gauge5")->SetProgress(100);
  form.Find<TImage>("Image6")->SetVisible(false);

  QAccessibleInterface* valve = Entry("Ventil větve 1");
  ASSERT_NE(valve, nullptr);
  EXPECT_EQ(TextOf(valve), QStringLiteral("21 %"));
  EXPECT_EQ(valve->text(QAccessible::Value), QStringLiteral("21 %"));
  QAccessibleValueInterface* value = valve->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 21);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  value->setCurrentValue(50);
  EXPECT_EQ(form.Find<TGauge>("Gauge1")->Progress(), 21) << "a gauge only shows its value";
  EXPECT_TRUE(valve->state().readOnly);
  EXPECT_EQ(valve->editableTextInterface(), nullptr);

  EXPECT_EQ(TextOf(Entry("Čerpadlo 1, otáčky")), QStringLiteral("48 %"));
  // Pump 2 is on or off; its gauge's 100 is not read as a quantity.
  QAccessibleInterface* pump = Entry("Čerpadlo 2");
  EXPECT_EQ(TextOf(pump), QStringLiteral("zapnuto"));
  EXPECT_EQ(pump->valueInterface(), nullptr);
  EXPECT_TRUE(pump->state().readOnly);
  EXPECT_EQ(pump->editableTextInterface(), nullptr);
  EXPECT_EQ(TextOf(Entry("Čerpadlo 3")), QStringLiteral("vypnuto"));
}

using testing::Announcement;
using testing::Listening;

TEST_F(ScreenReadingTest, EachChangeOfWhatAControlShowsIsAnnouncedOnceByWhatStandsForIt) {
  TForm1& form = Make();
  std::vector<Announcement> heard;
  {
    const Listening listening(heard);
    form.Find<TGauge>("Gauge1")->SetProgress(21);
    form.Find<TGauge>("Gauge1")->SetProgress(21);
  }
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, QAccessible::ValueChanged);
  EXPECT_EQ(heard[0].source, Entry("Ventil větve 1"));
  EXPECT_EQ(heard[0].value.toInt(), 21);

  // A pump that starts: its text goes from off to on, and it stays in view.
  heard.clear();
  {
    const Listening listening(heard);
    form.Find<TGauge>("Gauge5")->SetProgress(100);
    form.Find<TImage>("Image6")->SetVisible(false);
    form.Find<TImage>("Image6")->SetVisible(false);
  }
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, QAccessible::TextUpdated);
  EXPECT_EQ(heard[0].source, Entry("Čerpadlo 2"));
  EXPECT_EQ(heard[0].removed, QStringLiteral("vypnuto"));
  EXPECT_EQ(heard[0].inserted, QStringLiteral("zapnuto"));

  // Nothing is heard of what is not in the tree.
  heard.clear();
  {
    const Listening listening(heard);
    form.Find<TBevel>("Bevel3")->SetVisible(false);
    form.Find<TImage>("Image1")->SetVisible(false);
  }
  EXPECT_TRUE(heard.empty());
}

TEST_F(ScreenReadingTest, EachTargetAndTheFlowAreLabelledByTheUnitBesideThem) {
  TForm1& form = Make();
  const std::pair<const char*, const char*> pairs[] = {
      {"MaskEdit1", "Cílová teplota větve 1 ve stupních Celsia"},
      {"MaskEdit2", "Cílová teplota větve 2 ve stupních Celsia"},
      {"MaskEdit3", "Cílová teplota větve 3 ve stupních Celsia"},
      {"Edit4", "Průtok v procentech"},
  };
  for (const auto& [edit_name, label_name] : pairs) {
    SCOPED_TRACE(edit_name);
    QAccessibleInterface* edit = Of(form.Find<TEdit>(edit_name));
    QAccessibleInterface* label = Entry(label_name);
    ASSERT_NE(label, nullptr);
    const auto labels = edit->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first, label);
    const auto labelled = label->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first, edit);
  }
  EXPECT_TRUE(Entry("Ventil větve 1")->relations(QAccessible::AllRelations).isEmpty());
  EXPECT_TRUE(Entry("PÁRA")->relations(QAccessible::AllRelations).isEmpty());
}

TEST_F(ScreenReadingTest, HitTestingFindsTheTopmostControlAsTheHintsDo) {
  TForm1& form = MakeShown();
  struct Case {
    QPoint point;      // client-area coordinates
    const char* name;  // "" for the client area itself
    const char* what;
  };
  const Case cases[] = {
      {QPoint(300, 180), "Ventil větve 1", "a valve gauge"},
      {QPoint(100, 196), "Čerpadlo 1", "pump 1's picture"},
      {QPoint(112, 196), "Čerpadlo 1, otáčky", "the column pump 1's gauge covers"},
      {QPoint(150, 196), "Čerpadlo 2", "pump 2's picture"},
      {QPoint(180, 196), "Čerpadlo 2", "pump 2's gauge"},
      {QPoint(88, 190), "", "the end of a bevel line on pump 1's picture"},
      {QPoint(20, 250), "Frekvenční měnič čerpadla 1", "the converter"},
      {QPoint(370, 250), "Cílová teplota větve 1", "a target box"},
      {QPoint(395, 252), "Cílová teplota větve 1 ve stupních Celsia", "its unit"},
      {QPoint(190, 130), "Průtok", "the flow box"},
      {QPoint(70, 470), "KONDENZÁT", "a label on the schematic"},
      {QPoint(370, 300), "", "the hidden readout of branch 1"},
      {QPoint(450, 400), "", "the bare schematic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QPoint global = form.ClientArea()->mapToGlobal(c.point);
    QAccessibleInterface* found = DeepestAt(Frame(), global);
    ASSERT_NE(found, nullptr);
    if (*c.name == '\0') {
      EXPECT_EQ(found, Area());
    } else {
      EXPECT_EQ(found->text(QAccessible::Name), QString::fromUtf8(c.name));
      EXPECT_TRUE(found->rect().contains(global));
    }
  }
  // A running pump is found where its stopped picture was.
  form.Find<TImage>("Image5")->SetVisible(false);
  const QPoint pump1 = form.ClientArea()->mapToGlobal(QPoint(100, 196));
  EXPECT_EQ(DeepestAt(Frame(), pump1), Entry("Čerpadlo 1"));
}

TEST_F(ScreenReadingTest, ATargetIsReadAndSetThroughTheTreeAsByTyping) {
  TForm1& form = MakeShown();
  TMaskEdit* box = form.Find<TMaskEdit>("MaskEdit1");
  QAccessibleInterface* edit = Of(box);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->state().editable);
  EXPECT_TRUE(edit->state().focused);
  QAccessibleTextInterface* text = edit->textInterface();
  QAccessibleEditableTextInterface* editable = edit->editableTextInterface();
  ASSERT_NE(text, nullptr);
  ASSERT_NE(editable, nullptr);

  // The window's first focus selected the whole text.
  EXPECT_EQ(text->text(0, -1), QStringLiteral("20"));
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);

  // Each edit reaches the plant's target as typing does.
  const TextValue& target = *form.Plant().targets[0];
  editable->replaceText(0, 2, QStringLiteral("22"));
  EXPECT_EQ(target.Text(), "22");
  editable->insertText(2, QStringLiteral(",5"));
  EXPECT_EQ(target.Text(), "22,5");
  EXPECT_EQ(text->cursorPosition(), 4);
  editable->deleteText(0, 1);
  EXPECT_EQ(target.Text(), "2,5");
  editable->insertText(99, QStringLiteral("!"));
  EXPECT_EQ(target.Text(), "2,5!") << "an offset past the end appends";
  edit->setText(QAccessible::Value, QStringLiteral("21"));
  EXPECT_EQ(target.Text(), "21");
  EXPECT_EQ(box->text(), QStringLiteral("21"));

  text->setSelection(0, 1, 2);
  EXPECT_EQ(box->selectedText(), QStringLiteral("1"));

  // Characters are found where they are drawn, left to right inside the box.
  const QRect box_rect(box->mapToGlobal(QPoint(0, 0)), box->size());
  const QRect first = text->characterRect(0);
  const QRect second = text->characterRect(1);
  EXPECT_FALSE(first.isEmpty());
  EXPECT_TRUE(box_rect.contains(first));
  EXPECT_TRUE(box_rect.contains(second));
  EXPECT_LT(first.left(), second.left());
  EXPECT_TRUE(text->characterRect(2).isNull()) << "past the end";
  EXPECT_EQ(text->offsetAtPoint(QPoint(second.left() + 1, second.center().y())), 1);
  EXPECT_EQ(text->offsetAtPoint(box_rect.bottomRight() + QPoint(5, 5)), -1);
}

// The painted controls' accessibles of each reading, and whether a change is heard once.
std::vector<QAccessible::Id> PaintedIds(QAccessibleInterface* area) {
  std::vector<QAccessible::Id> ids;
  for (int i = 0; i < area->childCount(); ++i) {
    QAccessibleInterface* child = area->child(i);
    if (child != nullptr && child->object() == nullptr) ids.push_back(QAccessible::uniqueId(child));
  }
  return ids;
}

bool AllReleased(const std::vector<QAccessible::Id>& ids) {
  return std::all_of(ids.begin(), ids.end(), [](QAccessible::Id id) {
    return QAccessible::accessibleInterface(id) == nullptr;
  });
}

TEST_F(ScreenReadingTest, EachReadingReplacesTheOneBeforeWholeAndGoesWithTheForm) {
  // Made but not yet described: every painted control reads by itself.
  form_ = std::make_unique<TForm1>(timers_, errors_, format_, 96);
  TForm1& form = *form_;
  ASSERT_EQ(PaintedIds(Area()).size(), form.ClientArea()->Controls().size());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "described" : "described again");
    const std::vector<QAccessible::Id> before = PaintedIds(Area());
    DescribeForAssistiveTechnology(form);
    EXPECT_TRUE(AllReleased(before)) << "what read the client area before is gone";
    ASSERT_EQ(Area()->childCount(), 21);

    // Only the reading in place hears the valve move.
    std::vector<Announcement> heard;
    {
      const Listening listening(heard);
      form.ValveGauges()[0]->SetProgress(10 + round);
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].type, QAccessible::ValueChanged);
    EXPECT_EQ(heard[0].source, Entry("Ventil větve 1"));
    EXPECT_EQ(heard[0].value.toInt(), 10 + round);
  }

  const std::vector<QAccessible::Id> last = PaintedIds(Area());
  ASSERT_FALSE(last.empty());
  form_.reset();
  EXPECT_TRUE(AllReleased(last)) << "the form's accessibles go with it";
}

}  // namespace
}  // namespace jtx
