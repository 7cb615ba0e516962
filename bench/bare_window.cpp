// The reference for the desktop figures: a bare Qt Widgets program that shows one empty window
// maximized and runs the event loop until it is closed. With --label the window also shows one
// line of text in the window font, so that the font set-up (fontconfig, FreeType) is paid too;
// with --edit it holds one focused edit box, whose caret blinks as the target edits' does.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
  window.showMaximized();
  return QApplication::exec();
}
