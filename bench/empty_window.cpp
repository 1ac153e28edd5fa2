// The references for the start-up benchmark: the smallest Qt Widgets program that shows a
// window of the calculator's size, and with --text the same window with one line of text,
// which adds what every window with text pays: loading the font database and a font.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Empty"));
  window.setFixedSize(332, 245);
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
    new QLabel(QStringLiteral("Gross Salary"), &window);
  }
  window.show();
  return QApplication::exec();
}
