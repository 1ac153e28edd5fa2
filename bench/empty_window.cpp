// The reference for the start-up benchmark: the smallest Qt Widgets program that shows a
// window of the calculator's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Empty"));
  window.setFixedSize(332, 245);
  window.show();
  return QApplication::exec();
}
