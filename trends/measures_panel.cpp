/*
 * Keeps a table of control measures in step with the span a trend window shows, at a bounded cost.
 * A new span, another separator or the opening of the table leads to Request, which measures at
 * once or sets a timer. Measure feeds the rows not yet read to a measurer that is kept between
 * calls, and Show writes its result into cells that the constructor made once. The two row lists
 * near the top set the order of the table's rows, and building, filling and looking up cells all
 * go by the index in them.
 */
#include "trends/measures_panel.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

#include "measures/measure_report.h"
#include "plant/regional.h"

namespace jtx {
namespace {

constexpr std::uint64_t kMinuteMs = 60 * 1000;

// A row of the table: the measure's key, its short Czech caption (the unit is the measures' own)
// and what it is in full, its places. A step's own measures have no value over the span as a
// whole.
struct Shown {
  std::string_view key;
  const char* caption;
  const char* tip;
  // Used for numbers and for times in seconds; counts are written whole whatever it says.
  int places;
  // Leaves the whole span's column blank, where a measure that is merely absent from the step's
  // column gets a dash.
  bool step_only;
};

// The keys have to match those of the measure lines exactly: Show finds values by them, and one
// without a match stays without a value.
constexpr Shown kBranchRows[] = {
    {"target", "žádaná", "text žádané teploty", 0, true},
    {"band", "pásmo", "teploty, které regulátor drží", 0, true},
    {"start", "začátek", "kde teplota byla při změně žádané", 0, true},
    {"reached", "dosaženo po", "první vzorek v pásmu nebo za ním, od změny žádané", 0, true},
    {"settled", "ustáleno po", "od kdy teplota zůstává v toleranci 0,1 °C od pásma", 0, true},
    {"overshoot", "překmit", "nejdál za pásmem na opačné straně, než kde začala", 2, true},
    {"peak", "špička", "teplota v největším překmitu", 2, true},
    {"peak_at", "špička po", "kdy nastal největší překmit", 0, true},
    {"swing_low", "kmit min.", "nejnižší teplota po ustálení", 2, true},
    {"swing_high", "kmit max.", "nejvyšší teplota po ustálení", 2, true},
    {"swing", "rozkmit", "rozdíl nejvyšší a nejnižší teploty po ustálení", 2, true},
    {"period", "perioda", "průměrná doba mezi vrcholy kmitu po ustálení", 1, true},
    {"duration", "trvání", "délka úseku", 0, false},
    {"no_target", "bez čísla", "doba, kdy žádaná nebyla číslo", 0, false},
    {"iae", "IAE", "integrál absolutní odchylky od žádané", 1, false},
    {"ise", "ISE", "integrál čtverce odchylky od žádané", 1, false},
    {"mae", "odchylka", "střední absolutní odchylka od žádané", 3, false},
    {"band_iae", "IAE pásma", "integrál vzdálenosti od pásma", 1, false},
    {"band_ise", "ISE pásma", "integrál čtverce vzdálenosti od pásma", 1, false},
    {"band_mae", "od pásma", "střední vzdálenost od pásma", 3, false},
    {"travel", "dráha ventilu", "součet změn otevření ventilu", 0, false},
    {"reversals", "obraty ventilu", "změny směru pohybu ventilu", 0, false},
    {"at_0", "ventil 0 %", "doba se zavřeným ventilem", 0, false},
    {"at_100", "ventil 100 %", "doba s plně otevřeným ventilem", 0, false},
    {"runs", "vzorky", "vzorky záznamu", 0, false},
    {"failed", "selhání", "vzorky se selháním regulátoru větve", 0, false},
    {"failed_share", "podíl selhání", "podíl vzorků se selháním", 1, false},
    {"faults", "poruchy", "poruchy a vlivy, které byly zapnuté", 0, false},
};

constexpr Shown kPumpRows[] = {
    {"duration", "trvání", "délka úseku", 0, false},
    {"starts1", "čerpadlo 1 – spuštění", "kolikrát se čerpadlo rozběhlo", 0, false},
    {"starts2", "čerpadlo 2 – spuštění", "kolikrát se čerpadlo rozběhlo", 0, false},
    {"starts3", "čerpadlo 3 – spuštění", "kolikrát se čerpadlo rozběhlo", 0, false},
    {"running1", "čerpadlo 1 – v chodu", "doba, kdy čerpadlo běželo", 0, false},
    {"running2", "čerpadlo 2 – v chodu", "doba, kdy čerpadlo běželo", 0, false},
    {"running3", "čerpadlo 3 – v chodu", "doba, kdy čerpadlo běželo", 0, false},
    {"mean_flow", "průměrný průtok", "průměr průtoku za dobu, kdy byl zobrazen", 1, false},
    {"faults", "poruchy", "poruchy čerpadel, které byly zapnuté", 0, false},
};

// The span points into constant arrays that last for the whole run, so it may be kept.
std::span<const Shown> RowsOf(TrendKind kind) {
  if (kind == TrendKind::kPumps) return kPumpRows;
  return kBranchRows;
}

// A key that kMeasureNames does not list, or lists without a unit, keeps its bare caption.
QString CaptionOf(const Shown& shown) {
  QString caption = QString::fromUtf8(shown.caption);
  for (const MeasureName& name : kMeasureNames) {
    if (name.key != shown.key) continue;
    if (!name.unit.empty()) {
      caption += QStringLiteral(" [") +
                 QString::fromUtf8(name.unit.data(), static_cast<qsizetype>(name.unit.size())) +
                 QStringLiteral("]");
    }
    break;
  }
  return caption;
}

// The length is passed along because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QString& Nothing() {
  static const QString dash = QStringLiteral("—");
  return dash;
}

// A value as the table shows it, with the window's decimal separator.
QString TextOf(const Shown& shown, const MeasureValue& v, const QLocale& locale) {
  // Each kind but text is finished here; texts go on to the rules for single keys below.
  switch (v.kind) {
    case MeasureValue::Kind::kNone:
      return Nothing();
    case MeasureValue::Kind::kNever:
      return QStringLiteral("nikdy");
    case MeasureValue::Kind::kNumber:
      return locale.toString(v.number, 'f', shown.places);
    case MeasureValue::Kind::kMillis:
      // Times are held in milliseconds and shown in seconds: 12300 at one place reads 12,3 with a
      // decimal comma.
      return locale.toString(static_cast<double>(v.whole) / 1000, 'f', shown.places);
    case MeasureValue::Kind::kCount:
      return locale.toString(static_cast<double>(v.whole), 'f', 0);
    case MeasureValue::Kind::kFlag:
      return v.whole != 0 ? QStringLiteral("ano") : QStringLiteral("ne");
    case MeasureValue::Kind::kText:
      break;
  }
  // Comes before the test for empty text, so an empty target shows as a pair of quotes and not as
  // the dash for no value.
  if (shown.key == "target") return QStringLiteral("„") + FromUtf8(v.text) + QStringLiteral("“");
  if (shown.key == "start") {
    // Whatever is neither below nor above reads as within the band.
    if (v.text == SideText(BandSide::kBelow)) return QStringLiteral("pod pásmem");
    if (v.text == SideText(BandSide::kAbove)) return QStringLiteral("nad pásmem");
    return QStringLiteral("v pásmu");
  }
  if (v.text.empty()) return Nothing();
  QString text = FromUtf8(v.text);
  // "[24; 25)": the comma is the decimal separator.
  if (shown.key == "band") text.replace(QStringLiteral(", "), QStringLiteral("; "));
  return text;
}

}  // namespace

MeasuresPanel::MeasuresPanel(TrendKind kind, const PlantRecorder& recorder, QWidget* parent)
    : QWidget(parent), kind_(kind), recorder_(recorder) {
  settings_.separator = UserDecimalSeparator();
  // Only the newest step is shown: the older ones need not be kept.
  settings_.kept_spans = 1;
  setObjectName(QStringLiteral("measures"));

  const std::span<const Shown> rows = RowsOf(kind);
  const bool branch = kind != TrendKind::kPumps;
  table_ = new QTableWidget(static_cast<int>(rows.size()), branch ? 2 : 1, this);
  table_->setObjectName(QStringLiteral("measuresTable"));
  table_->setHorizontalHeaderLabels(
      branch ? QStringList{QStringLiteral("rozsah"), QStringLiteral("krok")}
             : QStringList{QStringLiteral("rozsah")});
  QStringList captions;
  for (const Shown& shown : rows) captions << CaptionOf(shown);
  table_->setVerticalHeaderLabels(captions);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    table_->verticalHeaderItem(static_cast<int>(r))->setToolTip(QString::fromUtf8(rows[r].tip));
  }
  table_->horizontalHeaderItem(0)->setToolTip(QStringLiteral("celý zobrazený rozsah"));
  if (branch) {
    table_->horizontalHeaderItem(1)->setToolTip(
        QStringLiteral("poslední krok: od poslední změny žádané teploty v zobrazeném rozsahu"));
  }
  for (int r = 0; r < table_->rowCount(); ++r) {
    for (int c = 0; c < table_->columnCount(); ++c) {
      // Every cell gets its item now, since SetText and Cell use the items without a null check.
      // The table owns them.
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      table_->setItem(r, c, item);
    }
  }
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setCornerButtonEnabled(false);
  QFont small = table_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  table_->setFont(small);
  table_->horizontalHeader()->setFont(small);
  table_->verticalHeader()->setFont(small);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always shown, so that its width can be counted into the fixed width below and the table never
  // changes size when it would appear.
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Columns as wide as a long figure or their heading, whatever they show: the table keeps its
  // width as the values change, and the chart beside it keeps its own.
  const QFontMetrics metrics(small);
  QStringList widest = {QStringLiteral("000 000,0"), QStringLiteral("pod pásmem"),
                        QStringLiteral("nad pásmem")};
  for (int c = 0; c < table_->columnCount(); ++c) widest << table_->horizontalHeaderItem(c)->text();
  int column = 0;
  for (const QString& text : widest) column = std::max(column, metrics.horizontalAdvance(text));
  column += 12;
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  for (int c = 0; c < table_->columnCount(); ++c) table_->setColumnWidth(c, column);
  // The row captions, the equal columns, the scroll bar and the frame on both sides: exactly what
  // is needed, as there is no horizontal scroll bar to reach anything cut off.
  table_->setFixedWidth(
      table_->verticalHeader()->sizeHint().width() + column * table_->columnCount() +
      table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * table_->frameWidth());

  note_ = new QLabel;
  note_->setFont(small);
  note_->setWordWrap(true);
  note_->setEnabled(false);  // greyed: a note, not a control
  note_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_, 1);
  layout->addWidget(note_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  hide();

  // Made without a parent, for the window to place in its bar. Until then the destructor answers
  // for it.
  auto* toggle = new QPushButton(QStringLiteral("&Ukazatele"));
  toggle->setObjectName(QStringLiteral("measuresToggle"));
  toggle->setCheckable(true);
  toggle->setToolTip(QStringLiteral("ukazatele regulace v zobrazeném rozsahu"));
  toggle_ = toggle;
  connect(toggle, &QAbstractButton::toggled, this, &MeasuresPanel::SetOpen);

  later_.setSingleShot(true);
  connect(&later_, &QTimer::timeout, this, &MeasuresPanel::Measure);
}

MeasuresPanel::~MeasuresPanel() {
  // A button with a parent is deleted by that parent. If that has already happened, the QPointer
  // is null and there is nothing left to do.
  if (toggle_ != nullptr && toggle_->parent() == nullptr) delete toggle_.data();
}

void MeasuresPanel::SetSeparator(DecimalSeparator separator) {
  if (separator == settings_.separator) return;
  settings_.separator = separator;
  // Without a measurer the next Measure reads the whole span anew, also when the table is closed
  // now and opened later.
  measurer_.reset();  // the texts read so far were read with the other one
  if (open_) Request();
}

void MeasuresPanel::Update(std::uint64_t from_ms, std::uint64_t to_ms) {
  // Kept even while the table is closed, so that opening it measures the span shown at that time.
  wanted_.emplace(from_ms, to_ms);
  if (open_) Request();
}

void MeasuresPanel::SetOpen(bool open) {
  // setChecked emits toggled, which calls SetOpen again. When code opens the panel, that inner
  // call does the work, and the outer one then finds open_ already set and returns below.
  if (toggle_ != nullptr && toggle_->isChecked() != open) toggle_->setChecked(open);
  if (open == open_) return;
  open_ = open;
  setVisible(open);
  if (open) {
    Request();
  } else {
    later_.stop();
  }
}

// With a least time of 1000 ms and the last measuring 300 ms ago, the timer is set to 700 ms.
// Further requests leave a running timer alone, so a steady stream of them cannot put the
// measuring off for ever; Measure takes the newest span when it fires.
void MeasuresPanel::Request() {
  if (!since_.isValid() || since_.elapsed() >= least_ms_) {
    Measure();
  } else if (!later_.isActive()) {
    later_.start(static_cast<int>(least_ms_ - since_.elapsed()));
  }
}

// Rounds up to the first full step inside the span: 1500 ms gives 2000 by seconds, 61000 ms gives
// 120000 by minutes. A minute older than the record's first is replaced by that one.
std::uint64_t MeasuresPanel::FirstRowMs(std::uint64_t from_ms, bool by_seconds) const {
  if (by_seconds) return (from_ms + 999) / 1000 * 1000;
  return std::max((from_ms + kMinuteMs - 1) / kMinuteMs, recorder_.FirstMinute()) * kMinuteMs;
}

void MeasuresPanel::Measure() {
  later_.stop();
  // There is no span before the first Update, even if the table is already open.
  if (!open_ || !wanted_) return;
  const auto [from, to] = *wanted_;
  // At one second where all of the span is kept so, as the record reads it.
  const bool by_seconds = (from + 999) / 1000 >= recorder_.FirstSecond();
  const std::uint64_t first = FirstRowMs(from, by_seconds);
  // A start that moves within a second (a minute) gives the same rows.
  const bool anew = !measurer_ || by_seconds != by_seconds_ || first != first_row_ms_ ||
                    (next_ms_ > first_row_ms_ && next_ms_ - 1 > to);
  // What the record holds past what has been read.
  const std::uint64_t next_second = recorder_.NextSecond();
  const std::uint64_t start = anew ? first : next_ms_;
  // next_second is one past the newest second, and 0 means an empty record. Testing that first
  // keeps the subtractions below from wrapping round.
  bool more = next_second != 0 && start <= to;
  if (more && by_seconds) {
    // The next second to read against the last one available. With start 60001, next_second 100
    // and an end of 200000 ms, 61 is compared with 99, so there is more.
    more = (start + 999) / 1000 <= std::min(to / 1000, next_second - 1);
  } else if (more) {
    more = std::max((start + kMinuteMs - 1) / kMinuteMs, recorder_.FirstMinute()) <=
           std::min(to / kMinuteMs, (next_second - 1) / 60);
  }
  // Leaves the cells as they are, and since_ too: a call that finds nothing new does not delay the
  // next measuring.
  if (!anew && !more) return;
  since_.start();

  if (anew) {
    measurer_.emplace(settings_);
    by_seconds_ = by_seconds;
    first_row_ms_ = first;
    next_ms_ = first;
    error_.clear();
  }
  const bool faults = recorder_.CarriesFaults();
  auto feed = [this, faults](const RecordedRow& r) {
    // The measurer gets a null pointer where the record carries no faults, which keeps that apart
    // from faults that are all off.
    const RowFaults row_faults{r.row.faults, r.row.pump_faults};
    // The record's rows come in time order and its fault texts are the plant's own: a row that
    // is refused all the same counts for nothing, and says why.
    if (!measurer_->Add(r.row, faults ? &row_faults : nullptr) && error_.empty()) {
      error_ = measurer_->Error();
    }
    ++rows_read_;
    // Moves on past a refused row as well, so it is not offered again at the next measuring. Only
    // the first error is kept for the note.
    next_ms_ = r.row.t_ms + 1;
  };
  if (more && by_seconds) {
    recorder_.Rows(next_ms_, to, feed);
  } else if (more) {
    // Rows() would read seconds once these are kept: the minutes go on as minutes.
    RecordedRow row;
    const std::uint64_t last = std::min(to / kMinuteMs, (next_second - 1) / 60);
    // Rounding up skips the minute already read: after a row at 120000, next_ms_ is 120001 and the
    // loop starts at minute 3.
    for (std::uint64_t m =
             std::max((next_ms_ + kMinuteMs - 1) / kMinuteMs, recorder_.FirstMinute());
         m <= last; ++m) {
      recorder_.ReadMinute(m, row);
      feed(row);
    }
  }
  ++measured_;
  // Taking the result does not end the measurer; later rows are added to the same one.
  Show(measurer_->Result());
}

void MeasuresPanel::SetText(int row, int column, const QString& text) {
  QTableWidgetItem* item = table_->item(row, column);
  // An unchanged cell is not drawn again.
  if (item->text() == text) return;
  item->setText(text);
  // A text may be longer than its cell.
  item->setToolTip(text);
}

void MeasuresPanel::Show(const RunMeasures& measures) {
  const bool pumps = kind_ == TrendKind::kPumps;
  // A branch's kind serves as its index into measures.branches, and its section is that index plus
  // one. Reordering either enum would show another branch's figures.
  const auto branch = static_cast<std::size_t>(kind_);
  const MeasureSection section =
      pumps ? MeasureSection::kPumps : static_cast<MeasureSection>(branch + 1);
  // The pumps' lines come only with every branch's.
  const std::vector<MeasureLine> lines =
      LinesOf(measures, pumps ? std::nullopt : std::optional<std::size_t>(branch));
  // The newest step: the last span, when it began at a change within the rows.
  std::size_t step = 0;
  // Span 0 stands for the whole and the steps count from 1. With a count of 3 the newest step is
  // span 3; with a count of 1 the target never changed within the rows, so step stays 0 and the
  // column shows dashes.
  if (!pumps && measures.rows != 0 && measures.branches[branch].span_count >= 2) {
    step = measures.branches[branch].span_count;
  }
  // The pointer refers into lines and is valid only as long as that vector; null means no such
  // line.
  auto find = [&](std::string_view key, std::size_t span) -> const MeasureValue* {
    for (const MeasureLine& line : lines) {
      if (line.section == section && line.span == span && line.measure == key) return &line.value;
    }
    return nullptr;
  };
  const std::span<const Shown> rows = RowsOf(kind_);
  // Read at each showing, so a new locale of the widget takes effect with the next measuring.
  const QLocale shown_locale = locale();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Shown& shown = rows[r];
    const int row = static_cast<int>(r);
    const MeasureValue* whole = shown.step_only ? nullptr : find(shown.key, 0);
    SetText(row, 0, whole != nullptr ? TextOf(shown, *whole, shown_locale) : QString());
    // The pumps' table has no second column, and so no item there for SetText to write to.
    if (pumps) continue;
    const MeasureValue* newest = step != 0 ? find(shown.key, step) : nullptr;
    SetText(row, 1, newest != nullptr ? TextOf(shown, *newest, shown_locale) : Nothing());
  }
  QString note;
  // An error outweighs the note on minute samples, as there is room for one message only.
  if (!error_.empty()) {
    note = QStringLiteral("Část záznamu nelze změřit: ") + FromUtf8(error_);
  } else if (!by_seconds_) {
    note = QStringLiteral("z minutových vzorků: co se stalo mezi nimi, nevidí");
  }
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

// The views point to string literals and stay valid after the panel is gone.
std::vector<std::string_view> MeasuresPanel::Keys() const {
  std::vector<std::string_view> keys;
  for (const Shown& shown : RowsOf(kind_)) keys.push_back(shown.key);
  return keys;
}

// An unknown key or column gives the same empty text as a blank cell, so a caller cannot tell them
// apart by the result.
QString MeasuresPanel::Cell(std::string_view key, int column) const {
  if (column < 0 || column >= table_->columnCount()) return {};
  const std::span<const Shown> rows = RowsOf(kind_);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].key == key) return table_->item(static_cast<int>(r), column)->text();
  }
  return {};
}

}  // namespace jtx
