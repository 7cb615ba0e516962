#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/recorder.h"
#include "measures/run_measures.h"
#include "plant/numbers.h"
#include "trend_host/trend_kind.h"

class QLabel;
class QTableWidget;

namespace jtx {

// The measures of the span a trend window shows, as jtx-topeni-measure defines them, in a small
// table beside its chart that the user opens and closes: for a branch the span as a whole and its
// newest step (from the last change of the target within the span), for the pumps their starts,
// running times and mean flow. Czech captions with the units of the measures, numbers with the
// decimal separator of the widget's locale (the window gives it its chart's) and a fixed number
// of places, right-aligned, "nikdy" where a step never reached or settled, "—" where there is
// nothing to measure.
//
// Nothing is computed while the table is closed. While it is open, at most once a second: from
// the record's rows of the span (every second, or every minute where the span reaches further
// back than the seconds kept, as the window draws them), fed to the measures as the record grows
// while the span stays where it is (following the present), read anew only when the span's start
// moves, the resolution changes or the record no longer holds the rows as they were read.
class MeasuresPanel : public QWidget {
  Q_OBJECT

 public:
  MeasuresPanel(TrendKind kind, const PlantRecorder& recorder, QWidget* parent = nullptr);
  ~MeasuresPanel() override;

  // The span the window shows now; measured at once while the table is open, or a second after
  // the last time it was.
  void Update(std::uint64_t from_ms, std::uint64_t to_ms);
  void SetOpen(bool open);
  bool IsOpen() const { return open_; }
  // A checkable button that opens and closes the table ("Ukazatele", Alt+U), for the window's bar.
  QAbstractButton* Toggle() const { return toggle_; }
  // How the plant reads target texts: the regional setting's separator unless told.
  void SetSeparator(DecimalSeparator separator);

  // The measures shown, by their keys as jtx-topeni-measure names them (the newest step's in
  // column 1): the table's text; empty where the column has none.
  std::vector<std::string_view> Keys() const;
  QString Cell(std::string_view key, int column) const;
  QTableWidget* Table() const { return table_; }
  // For checks of what it costs: rows read from the record, and the times it measured.
  std::size_t RowsRead() const { return rows_read_; }
  std::size_t Measured() const { return measured_; }
  // The least time between two measurings; a second but in checks that step through time.
  void SetLeastMs(int ms) { least_ms_ = ms; }

  static constexpr int kLeastMs = 1000;

 private:
  // Measures now, or puts it off to a second after the last time.
  void Request();
  void Measure();
  void Show(const RunMeasures& measures);
  void SetText(int row, int column, const QString& text);
  // The first row the record gives of a span from `from_ms` at that resolution.
  std::uint64_t FirstRowMs(std::uint64_t from_ms, bool by_seconds) const;

  TrendKind kind_;
  const PlantRecorder& recorder_;
  MeasureSettings settings_;
  QTableWidget* table_;
  QLabel* note_;
  // Lives in the window's bar once the window has put it there; else it is the panel's to delete.
  QPointer<QAbstractButton> toggle_;
  bool open_ = false;
  int least_ms_ = kLeastMs;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> wanted_;
  // What has been read of the record: at which resolution, from which row, up to where.
  std::optional<RunMeasurer> measurer_;
  bool by_seconds_ = true;
  std::uint64_t first_row_ms_ = 0;
  std::uint64_t next_ms_ = 0;  // the first moment not yet read
  std::string error_;          // why a row of the record could not be measured
  QElapsedTimer since_;        // the last measuring
  QTimer later_;               // the measuring put off to a second after the last
  std::size_t rows_read_ = 0;
  std::size_t measured_ = 0;
};

}  // namespace jtx
