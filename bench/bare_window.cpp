// The reference for the desktop figures: a bare Qt Widgets program that shows one empty window
// maximized and runs the event loop until it is closed. With --label the window also shows one
// line of text in the window font, so that the font set-up (fontconfig, FreeType) is paid too;
// with --edit it holds one focused edit box, whose caret blinks as the target edits' does.
//
// --edit --replay ROWS adds the screen work of the operator screen without the plant: ROWS are
// the CSV rows of jtx-topeni-sim, one per run, and at the moment of each run (counted from the
// window's creation, as the tasks' countdowns are) the bars whose value changed are repainted at
// once, as the tasks' writes to the gauges are, and an edit box whose readout changed gets its
// new text. The bars are two filled rectangles without a text, and repaints go to the X server
// as the program's do (without shared memory): less than the operator screen must draw, the floor
// of what Qt takes to show the same changes at the same moments.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class Bar : public QWidget {
 public:
  using QWidget::QWidget;
  int value = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int filled = height() * value / 100;
    painter.fillRect(QRect(0, height() - filled, width(), filled), QColor(0, 128, 0));
  }
};

// What the screen shows of one run: the six gauges and the four readouts.
struct Shown {
  long long t_ms = 0;
  std::array<int, 6> bars{};
  std::array<QString, 4> texts;
};

// The columns of jtx-topeni-sim's CSV: openings 2-4, readouts 8-10, pumps 14-16, flow 20.
bool ReadRows(const char* path, std::vector<Shown>& rows) {
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  file.readLine();  // the header
  while (!file.atEnd()) {
    const QList<QByteArray> f = file.readLine().trimmed().split(',');
    if (f.size() < 21) return false;
    Shown shown;
    shown.t_ms = f[0].toLongLong();
    for (int i = 0; i < 3; ++i) {
      shown.bars[static_cast<std::size_t>(i)] = f[2 + i].toInt();
      shown.bars[static_cast<std::size_t>(3 + i)] = f[14 + i].toInt();
      shown.texts[static_cast<std::size_t>(i)] = QString::fromLatin1(f[8 + i]);
    }
    shown.texts[3] = QString::fromLatin1(f[20]);
    rows.push_back(shown);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool replay =
      argc > 3 && std::strcmp(argv[1], "--edit") == 0 && std::strcmp(argv[2], "--replay") == 0;
  std::vector<Shown> rows;
  if (replay) {
    if (!ReadRows(argv[3], rows)) {
      std::fprintf(stderr, "jtx-bench-bare-window: cannot read the rows of %s\n", argv[3]);
      return 1;
    }
    qputenv("QT_XCB_NO_MITSHM", "1");
  }
  QApplication app(argc, argv);
  QElapsedTimer since_created;
  since_created.start();
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
    auto* label = new QLabel(QStringLiteral("KONDENZÁT"), &window);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    label->setFont(font);
    label->move(8, 8);
  }
  if (argc > 1 && std::strcmp(argv[1], "--edit") == 0) {
    auto* edit = new QLineEdit(QStringLiteral("20"), &window);
    edit->setGeometry(8, 8, 25, 21);
    edit->setFocus();
  }

  std::array<Bar*, 6> bars{};
  std::array<QLineEdit*, 4> readouts{};
  std::size_t next = 0;
  QTimer moment;
  if (replay) {
    for (std::size_t i = 0; i < bars.size(); ++i) {
      bars[i] = new Bar(&window);
      bars[i]->setGeometry(100 + 60 * static_cast<int>(i), 100, 17, 49);
    }
    for (std::size_t i = 0; i < readouts.size(); ++i) {
      readouts[i] = new QLineEdit(&window);
      readouts[i]->setReadOnly(true);
      readouts[i]->setFocusPolicy(Qt::NoFocus);
      readouts[i]->setGeometry(100 + 60 * static_cast<int>(i), 200, 33, 21);
    }
    moment.setTimerType(Qt::PreciseTimer);
    moment.setSingleShot(true);
    auto arm = [&] {
      if (next < rows.size())
        moment.start(static_cast<int>(std::max(0LL, rows[next].t_ms - since_created.elapsed())));
    };
    QObject::connect(&moment, &QTimer::timeout, [&] {
      const long long t = rows[next].t_ms;
      for (; next < rows.size() && rows[next].t_ms == t; ++next) {
        const Shown& shown = rows[next];
        const Shown* before = next > 0 ? &rows[next - 1] : nullptr;
        for (std::size_t i = 0; i < bars.size(); ++i) {
          if (before != nullptr && before->bars[i] == shown.bars[i]) continue;
          bars[i]->value = shown.bars[i];
          bars[i]->repaint();
        }
        for (std::size_t i = 0; i < readouts.size(); ++i) {
          if (readouts[i]->text() != shown.texts[i]) readouts[i]->setText(shown.texts[i]);
        }
      }
      arm();
    });
    arm();
  }
  window.showMaximized();
  return QApplication::exec();
}
