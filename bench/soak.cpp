// Soak run: the real window driven through many cycles of calculate, toggle, clear and
// copy, with the real Qt platform (clipboard included). Prints the resident memory at the
// start, after a warm-up, and at the end; a leak shows as growth with the cycle count.
// Usage: soak [CYCLES]   (offscreen platform unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ui/PayrollU.hpp"

namespace {

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const long cycles = argc > 1 ? std::atol(argv[1]) : 100000;
  QTemporaryDir folder;
  QDir::setCurrent(folder.path());

  payroll::TForm1 form;
  form.show();
  QApplication::processEvents();
  const long atStart = residentKilobytes();

  const QString grosses[] = {QStringLiteral("900"), QStringLiteral("834.56"),
                             QStringLiteral("500.07"), QStringLiteral("12000")};
  long afterWarmUp = 0;
  for (long cycle = 0; cycle < cycles; ++cycle) {
    form.Edit1->setText(grosses[cycle % 4]);
    form.Edit7->setText(QString::number(cycle % 5));
    form.RadioGroup2->setItemIndex(static_cast<std::int32_t>(cycle % 4));
    form.Button1->click();  // Calculate
    form.Button7->click();  // toggle, which recalculates
    form.Button3->click();  // copy all
    form.Edit5->setFocus();
    form.Button2->click();  // clear
    if (cycle % 1000 == 0) QApplication::processEvents();
    if (cycle == cycles / 10) afterWarmUp = residentKilobytes();
  }
  QApplication::processEvents();
  const long atEnd = residentKilobytes();
  std::printf(
      "cycles %ld: resident memory at start %ld KiB, after %ld cycles %ld KiB, at end "
      "%ld KiB (growth after warm-up %ld KiB)\n",
      cycles, atStart, cycles / 10, afterWarmUp, atEnd, atEnd - afterWarmUp);
  return 0;
}
