#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/calculate.hpp"
#include "ui/code_page.hpp"
#include "ui/radio_group.hpp"

namespace payroll {

// The calculator window. The calculator's state lives in its controls and in the
// process-wide values below. Beside them the window keeps two facts of its own: whether it
// has been shown (shown_: the first show loads the settings again), and the settings file
// that its last load could not read to its end, which the next save keeps as a copy
// (UnreadSettings, in PayrollU.cpp). Every event handler runs through one guard that shows
// the general error report.
class TForm1 : public QWidget {
 public:
  TForm1();
  ~TForm1() override;

  QLineEdit* Edit1;         // gross salary
  QLineEdit* Edit6;         // other/misc
  QPushButton* Button1;     // Calculate
  RadioGroup* RadioGroup2;  // period
  RadioGroup* RadioGroup1;  // status
  QLineEdit* Edit7;         // dependents
  QPushButton* Button5;     // Exit
  QPushButton* Button4;     // Help
  QPushButton* Button3;     // Copy
  QPushButton* Button2;     // Clear
  QLineEdit* Edit5;         // net salary
  QLineEdit* Edit4;         // Medicare
  QLineEdit* Edit3;         // Social Security tax
  QLineEdit* Edit2;         // withholding
  QPushButton* Button6;     // home page
  QPushButton* Button7;     // Social Security toggle
  QLabel* Label1;
  QLabel* Label6;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label7;

  void Calculate();
  void readcfg();
  void writecfg();

  void FormCreate();
  void FormShow();
  void FormClose();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Edit1Click();
  void Edit2Click();
  void Edit3Click();
  void Edit4Click();
  void Edit5Click();
  void Edit6Click();

  // The calculator fields as they stand in the controls.
  CalculatorFields fields() const;

  // Runs one command or handler; a failure that escapes it is shown in the error report
  // and the program goes on. No exception may reach Qt's event loop.
  using Handler = void (TForm1::*)();
  void guarded(Handler handler) noexcept;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void copyText(QLineEdit* box);
  void showError(const QString& report) noexcept;
  void saveTo(const std::filesystem::path& path);
  void showResults(const CalculatorFields& results);
  void placeWindow(int left, int top);

  bool shown_ = false;
};

// The window, its Social Security rate text and the position last read from the
// settings file.
extern TForm1* Form1;
extern std::string SSRate;
extern std::int32_t StoredTop;
extern std::int32_t StoredLeft;

// The application title used as the caption of the error and help boxes.
QString applicationTitle();

// The settings file's name. It is opened by its bare name in the working directory, except
// where settings_place.hpp says otherwise.
inline constexpr const char* SettingsFileName = "Payroll.fig";

}  // namespace payroll
