#include "ui/PayrollU.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QShowEvent>
#include <QWindow>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/numbers.hpp"
#include "engine/selections.hpp"
#include "settings/settings_format.hpp"
#include "ui/accessibility.hpp"
#include "ui/classic_palette.hpp"
#include "ui/command_button.hpp"
#include "ui/copied_hint.hpp"
#include "ui/keyboard.hpp"
#include "ui/platform.hpp"
#include "ui/read_only_box.hpp"
#include "ui/settings_place.hpp"
#include "ui/single_line_box.hpp"
#include "ui/texts.hpp"

namespace payroll {

TForm1* Form1 = nullptr;
// The values the program starts with are the settings file's start values.
std::string SSRate = SettingsItems{}.ssRate;
std::int32_t StoredTop = SettingsItems{}.top;
std::int32_t StoredLeft = SettingsItems{}.left;

QString applicationTitle() {
  return QString::fromStdString(payroll::applicationTitle(
      QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()));
}

namespace {

const QColor Lime(0, 255, 0);
const QColor Aqua(0, 255, 255);
const QColor Red(255, 0, 0);
const QColor Yellow(255, 255, 0);

// The window's fonts are "MS Sans Serif", bold, wherever the system draws it as a scalable
// face. Windows' own is a bitmap font of a few fixed sizes (9, 10 and 12 pixels all become 13,
// and it has no bold), so there it is passed over for the face the window is laid out with,
// Liberation Sans Bold: built into the Windows program, as a Windows machine may lack it or
// have none whose widths keep every caption inside its control. Linux has it from its
// package (fonts-liberation2), with DejaVu Sans as the last resort. The font names the first
// of them that the font database has, alone: Qt asks fontconfig for the whole sorted list of
// substitutes of a family (more than loading the font costs) as soon as a font names a
// missing family first or a second family at all, while a font of one family that is there
// takes its substitutes only for a character it lacks. With none of them installed the font
// names all of them, and Qt falls back as it would.
QStringList windowFamilies() {
  static const QStringList families = [] {
    QStringList wanted = {QStringLiteral("MS Sans Serif")};
#ifdef PAYROLL_BUILT_IN_FONT
    // Registered before the database is read below, so that it lists the face too.
    wanted << QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFont(QStringLiteral(PAYROLL_BUILT_IN_FONT)));
#endif
    wanted << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
    wanted.removeDuplicates();
    // A family made by more than one foundry is listed once for each, as "Family [Foundry]".
    QStringList installed;
    for (const QString& name : QFontDatabase::families()) {
      installed << name.section(u'[', 0, 0).trimmed();
    }
    for (const QString& family : wanted) {
      if (!installed.contains(family, Qt::CaseInsensitive)) continue;
      if (!QFontDatabase::isSmoothlyScalable(family)) continue;
      return QStringList{family};
    }
    return wanted;
  }();
  return families;
}

// The window's texts are Latin, which reads right without shaping; shaped, each size of the
// font would get a HarfBuzz face of its own, with a copy of the font's positioning tables
// (76 KB of them in Liberation Sans Bold): about 0.7 MB more at the first paint, and 2 M more
// instructions. Unshaped, pairs such as "Ta" are set without kerning, as the classic window
// set them. A script that needs shaping (Arabic, the Indic scripts) is still shaped.
QFont boldFont(int pixelHeight) {
  QFont font;
  font.setFamilies(windowFamilies());
  font.setPixelSize(pixelHeight);
  font.setBold(true);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

template <typename Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height,
               int fontPixels) {
  control->setObjectName(QLatin1String(name));
  control->setGeometry(left, top, width, height);
  control->setFont(boldFont(fontPixels));
  return control;
}

template <typename Box = SingleLineBox>
Box* editBox(QWidget* parent, const char* name, int left, int top, int width, int height,
             const char* hint) {
  auto* box = place(new Box(QStringLiteral("0"), parent), name, left, top, width, height, 12);
  box->setToolTip(QLatin1String(hint));
  // A box holds as long a text as the settings file may: Qt's default of 32767 characters
  // would cut a long text from the file, and the cut text would be saved back; a longer one
  // would be saved to a file that no load could read.
  box->setMaxLength(static_cast<int>(MaxItemBytes));
  return box;
}

QLineEdit* resultBox(QWidget* parent, const char* name, int top, int height) {
  auto* box = editBox<ReadOnlyBox>(parent, name, 117, top, 80, height,
                                   "Click to copy single value to clipboard.");
  box->setFocusPolicy(Qt::ClickFocus);
  QPalette colours = box->palette();
  colours.setColor(QPalette::Text, Red);
  colours.setColor(QPalette::Base, Yellow);
  box->setPalette(colours);
  return box;
}

QPushButton* commandButton(QWidget* parent, const char* name, const QString& caption, int left,
                           int top, int width, int height, int fontPixels, const char* hint,
                           bool tabStop, std::initializer_list<QKeyCombination> keys = {}) {
  auto* control =
      place(new CommandButton(caption, parent), name, left, top, width, height, fontPixels);
  if (hint != nullptr) control->setToolTip(QLatin1String(hint));
  control->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  control->setAutoDefault(false);
  for (const QKeyCombination key : keys) control->addShortcut(QKeySequence(key));
  return control;
}

QString latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A selection's choice names, in index order, as the radio group's captions.
template <std::size_t N>
QStringList names(const std::array<std::string_view, N>& choices) {
  QStringList captions;
  for (const std::string_view choice : choices) captions << latin1(choice);
  return captions;
}

RadioGroup* radioGroup(QWidget* parent, const char* name, const QString& caption,
                       const QStringList& choices, int top, int height) {
  auto* group = place(new RadioGroup(caption, choices, parent), name, 204, top, 119, height, 15);
  group->setToolTip(QStringLiteral("Select before you calculate taxes."));
  QPalette colours = group->palette();
  colours.setColor(QPalette::Window, Aqua);
  colours.setColor(QPalette::WindowText, Qt::black);
  colours.setColor(QPalette::ButtonText, Qt::black);
  group->setPalette(colours);
  group->setAutoFillBackground(true);
  return group;
}

// Labels size themselves to their caption, so a fallback font a few pixels wider than the
// original is never cut off.
QLabel* label(QWidget* parent, const char* name, std::string_view caption, int left, int top,
              int width) {
  auto* control = place(
      new QLabel(QLatin1String(caption.data(), static_cast<qsizetype>(caption.size())), parent),
      name, left, top, width, 16, 15);
  control->adjustSize();
  return control;
}

// The code of the I/O error "File access denied".
constexpr int AccessDenied = 5;

// The settings file that the last load could not read to its end: the save keeps a copy of
// it before replacing it, so that what the load did not apply is not lost.
UnreadFile UnreadSettings;

// The items of the settings file that the window's controls hold, each with its control:
// readcfg sets them to their start values and then to what the file holds, and writecfg
// saves them from there. The other three items are the process-wide values beside the
// window (StoredTop, StoredLeft, SSRate).
struct BoxItem {
  std::string SettingsItems::*value;
  QLineEdit* TForm1::*box;
};
constexpr std::array<BoxItem, 3> BoxItems{{{&SettingsItems::gross, &TForm1::Edit1},
                                           {&SettingsItems::other, &TForm1::Edit6},
                                           {&SettingsItems::dependents, &TForm1::Edit7}}};
struct ChoiceItem {
  std::int32_t SettingsItems::*value;
  RadioGroup* TForm1::*group;
};
constexpr std::array<ChoiceItem, 2> ChoiceItems{{{&SettingsItems::status, &TForm1::RadioGroup1},
                                                 {&SettingsItems::period, &TForm1::RadioGroup2}}};

// Sets the control that holds the item of `value`, if one does, from `items`.
template <typename Value>
void applyToControl(TForm1& form, Value SettingsItems::*value, const SettingsItems& items) {
  if constexpr (std::is_same_v<Value, std::string>) {
    for (const BoxItem& item : BoxItems) {
      if (item.value == value) (form.*item.box)->setText(fromBytes(items.*value));
    }
  } else {
    for (const ChoiceItem& item : ChoiceItems) {
      if (item.value == value) (form.*item.group)->setItemIndex(items.*value);
    }
  }
}

// Applies each item of the settings file as soon as it has been read, so that a bad item
// leaves the ones before it in place.
class FormReceiver final : public SettingsReceiver {
 public:
  explicit FormReceiver(TForm1& form) : form_(form) {}
  void itemRead(SettingsItem item, const SettingsItems& read) override {
    if (item == SettingsItem::Top) StoredTop = read.top;
    if (item == SettingsItem::Left) StoredLeft = read.left;
    if (item == SettingsItem::SocialSecurityRate) SSRate = read.ssRate;
    std::visit([&](auto value) { applyToControl(form_, value, read); },
               SettingsLines[static_cast<std::size_t>(item)].member);
  }

 private:
  TForm1& form_;
};

}  // namespace

TForm1::TForm1()
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint) {
  installAccessibleInterfaces();
  Form1 = this;
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Talvex Withholding Tax 2015"));
  setFixedSize(332, 245);
  // The fixed colours are chosen against the classic light scheme, so the window keeps it
  // under any desktop theme: a dark one would put white text on lime.
  QPalette colours = classicPalette();
  colours.setColor(QPalette::Window, Lime);
  setPalette(colours);
  setAutoFillBackground(true);
  // While a control is made it lays out its text in its parent's font, before it has its own,
  // and a line edit once more in the application's. So that no font is loaded for a size and
  // weight that nothing in the window draws, both are the edit boxes' own font while the
  // controls are made; the application's font is back before anything could show it (a
  // report of FormCreate). QGuiApplication's, unlike QApplication's, leaves the fonts the
  // platform theme gives each kind of widget as they are.
  const QFont applicationFont = QGuiApplication::font();
  QGuiApplication::setFont(boldFont(12));
  setFont(boldFont(12));
  // Created in tab order: the focus chain follows creation, and the controls that are no
  // tab stops take the focus on a click only. The commands have the keys desktop users try
  // first: Alt with a letter of the caption (no letter is underlined: the captions stay as
  // they are), F1 for Help and Ctrl+Q for Exit.
  Edit1 = editBox(this, "Edit1", 117, 6, 80, 21, "Enter total salary for pay period.");
  Edit6 = editBox(this, "Edit6", 117, 29, 80, 21, "Enter other or misc pay adjustments.");
  Button1 =
      commandButton(this, "Button1", QStringLiteral("Calculate"), 117, 155, 80, 48, 15,
                    "Click to calculate Fed taxes and net salary.", true, {Qt::ALT | Qt::Key_A});
  RadioGroup2 =
      radioGroup(this, "RadioGroup2", QStringLiteral("Period"), names(period::Names), 7, 94);
  RadioGroup1 =
      radioGroup(this, "RadioGroup1", QStringLiteral("Status"), names(status::Names), 106, 52);
  Edit7 = editBox(this, "Edit7", 304, 171, 19, 21, "Enter any additional dependents.");
  Button5 = commandButton(this, "Button5", QStringLiteral("Exit"), 5, 168, 58, 18, 12, nullptr,
                          false, {Qt::CTRL | Qt::Key_Q, Qt::ALT | Qt::Key_X});
  Button4 =
      commandButton(this, "Button4", QStringLiteral("Help"), 68, 168, 40, 18, 12, "Click for help.",
                    false, {QKeyCombination(Qt::Key_F1), Qt::ALT | Qt::Key_H});
  Button3 = commandButton(this, "Button3", QStringLiteral("Copy"), 68, 146, 40, 18, 12,
                          "Click to copy all values to clipboard.", false, {Qt::ALT | Qt::Key_C});
  Button2 = commandButton(this, "Button2", QStringLiteral("Clear"), 5, 146, 58, 18, 12,
                          "Click to clear all values.", false, {Qt::ALT | Qt::Key_L});
  Edit5 = resultBox(this, "Edit5", 124, 19);
  Edit4 = resultBox(this, "Edit4", 100, 19);
  Edit3 = resultBox(this, "Edit3", 76, 20);
  Edit2 = resultBox(this, "Edit2", 53, 21);
  Button6 = commandButton(this, "Button6", QStringLiteral("Talvex Home"), 5, 189, 103, 18, 9,
                          "Talvex Graphics Home Page", true);
  Button7 = commandButton(this, "Button7", fromBytes(toggleCaption(SSRate)), 5, 212, 319, 25, 12,
                          nullptr, true);
  Label1 = label(this, "Label1", "Gross Salary", 5, 8, 91);
  Label6 = label(this, "Label6", "Other/Misc", 5, 32, 75);
  Label2 = label(this, "Label2", result_label::Withholding, 5, 55, 82);
  Label3 = label(this, "Label3", result_label::SocialSecurity, 5, 79, 51);
  Label4 = label(this, "Label4", result_label::Medicare, 5, 102, 66);
  Label5 = label(this, "Label5", result_label::Net, 5, 125, 74);
  Label7 = label(this, "Label7", "Dependents", 208, 174, 85);
  // The window's own font is the only one not bold; each control has a font of its own.
  QFont formFont = boldFont(10);
  formFont.setBold(false);
  setFont(formFont);
  QGuiApplication::setFont(applicationFont);
  RadioGroup1->setItemIndex(indexOf(status::None));
  RadioGroup2->setItemIndex(indexOf(period::None));

  const std::pair<QPushButton*, Handler> commands[] = {
      {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click},
      {Button3, &TForm1::Button3Click}, {Button4, &TForm1::Button4Click},
      {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
      {Button7, &TForm1::Button7Click}};
  for (const auto& [control, handler] : commands) {
    connect(control, &QPushButton::clicked, this, [this, handler = handler] { guarded(handler); });
  }
  for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6}) box->installEventFilter(this);
  installEntryKeys(*this, {{Edit1, Edit6, Edit7},
                           {Edit2, Edit3, Edit4, Edit5},
                           RadioGroup2->choices() + RadioGroup1->choices(),
                           {Button1, Button2, Button3, Button4, Button5, Button6, Button7},
                           Button1});
  describeControls(*this,
                   {{Label1, Edit1},
                    {Label6, Edit6},
                    {Label2, Edit2},
                    {Label3, Edit3},
                    {Label4, Edit4},
                    {Label5, Edit5},
                    {Label7, Edit7}},
                   {RadioGroup1, RadioGroup2});

  guarded(&TForm1::FormCreate);
}

TForm1::~TForm1() {
  // Tests make many windows in one process: the global never points at a destroyed one.
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::guarded(Handler handler) noexcept {
  QString report;
  try {
    (this->*handler)();
    return;
  } catch (const ConversionError& error) {
    // The text between the quotes may hold NUL bytes; what() would cut it there.
    report = fromBytes(errorReportText(error.message()));
  } catch (const std::exception& error) {
    report = fromBytes(errorReportText(error.what()));
  } catch (...) {
    report = QStringLiteral("Unknown error.");
  }
  showError(report);
}

void TForm1::showError(const QString& report) noexcept {
  try {
    platform().errorBox(this, applicationTitle(), report);
  } catch (...) {
    // Nothing is left to report with; the command has ended all the same.
  }
}

CalculatorFields TForm1::fields() const {
  CalculatorFields current;
  current.Edit1 = toBytes(Edit1->text());
  current.Edit6 = toBytes(Edit6->text());
  current.Edit7 = toBytes(Edit7->text());
  current.status = status::fromIndex(RadioGroup1->itemIndex());
  current.period = period::fromIndex(RadioGroup2->itemIndex());
  current.Edit2 = toBytes(Edit2->text());
  current.Edit3 = toBytes(Edit3->text());
  current.Edit4 = toBytes(Edit4->text());
  current.Edit5 = toBytes(Edit5->text());
  return current;
}

void TForm1::showResults(const CalculatorFields& results) {
  Edit2->setText(fromBytes(results.Edit2));
  Edit3->setText(fromBytes(results.Edit3));
  Edit4->setText(fromBytes(results.Edit4));
  Edit5->setText(fromBytes(results.Edit5));
}

void TForm1::Calculate() {
  CalculatorFields current = fields();
  CalcOutcome outcome;
  try {
    outcome = payroll::Calculate(current, SSRate);
  } catch (...) {
    // A failed read-back has already written the new withholding: show what it wrote.
    showResults(current);
    throw;
  }
  showResults(current);
  if (outcome != CalcOutcome::Done) {
    platform().warningBox(this, fromBytes(std::string(warningText(outcome))));
    platform().beep();
  }
}

// The stored top and left are the frame's top-left, as x() and y() give them back to the
// save. Once the native window exists, Qt places its frame at a point only when asked
// through QWindow::setFramePosition (on X: north-west gravity in the size hints); a plain
// move would place the client area there, and the window would come back lower and
// further right by its frame on every start. Both happen before the window is mapped.
void TForm1::placeWindow(int left, int top) {
  move(left, top);
  if (QWindow* native = windowHandle()) native->setFramePosition(QPoint(left, top));
}

void TForm1::readcfg() {
  const SettingsItems start;
  placeWindow(start.left, start.top);
  for (const ChoiceItem& item : ChoiceItems) (this->*item.group)->setItemIndex(start.*item.value);
  for (const BoxItem& item : BoxItems) (this->*item.box)->setText(fromBytes(start.*item.value));
  FormReceiver receiver(*this);
  readSettingsFile(settingsPath(), receiver, UnreadSettings);
  placeWindow(StoredLeft > 0 ? StoredLeft : start.left, StoredTop > 0 ? StoredTop : start.top);
  Button7->setText(fromBytes(toggleCaption(SSRate)));
  Calculate();
}

void TForm1::writecfg() {
  saveTo(settingsPath());
}

void TForm1::saveTo(const std::filesystem::path& path) {
  SettingsItems items;
  items.top = y();
  items.left = x();
  for (const BoxItem& item : BoxItems) items.*item.value = toBytes((this->*item.box)->text());
  for (const ChoiceItem& item : ChoiceItems) items.*item.value = (this->*item.group)->itemIndex();
  items.ssRate = SSRate;
  writeSettingsFile(path, items, UnreadSettings);
}

void TForm1::FormCreate() {
  readcfg();
}
void TForm1::FormShow() {
  readcfg();
}
void TForm1::FormClose() {
  try {
    writecfg();
  } catch (const IoError& error) {
    // A folder that refuses the save (File access denied) need not cost the user what was
    // typed: after the report, as every failed save has it, the user may keep the settings
    // in a folder of their own, where the calculator started from the Start menu finds them.
    // Any other failure (a file another program holds, a full disk) is only reported: it
    // passes, and the user's folder would hide the settings from this one.
    const std::optional<std::filesystem::path> folder = userSettingsFolder();
    if (error.code() != AccessDenied || !folder) throw;
    showError(fromBytes(errorReportText(error.what())));
    const QString question =
        QStringLiteral(
            "Keep the settings in \"%1\" instead? The calculator started from the "
            "Start menu finds them there.")
            .arg(QString::fromStdWString(folder->wstring()));
    if (!platform().questionBox(this, applicationTitle(), question)) return;
    std::error_code failed;
    std::filesystem::create_directories(*folder, failed);
    saveTo(*folder / SettingsFileName);
  }
}

void TForm1::Button1Click() {
  Calculate();
}

void TForm1::Button2Click() {
  for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7}) {
    box->setText(QStringLiteral("0"));
  }
}

void TForm1::Button3Click() {
  // Period and status names fall back to the last choice for any other index.
  const QString periodName = latin1(period::nameOf(period::fromIndex(RadioGroup2->itemIndex())));
  const QString statusName = latin1(status::nameOf(status::fromIndex(RadioGroup1->itemIndex())));
  const QStringList lines = {Edit1->text(), Edit6->text(), Edit2->text(),
                             Edit3->text(), Edit4->text(), Edit5->text(),
                             periodName,    statusName,    Edit7->text()};
  platform().setClipboardText(lines.join(QStringLiteral("\r\n")));
  showCopiedHint(Button3);
}

void TForm1::Button4Click() {
  platform().plainBox(this, applicationTitle(), fromBytes(helpText()));
}

void TForm1::Button5Click() {
  close();
}

void TForm1::Button6Click() {
  platform().openUrl(fromBytes(std::string(HomePageUrl)));
}

void TForm1::Button7Click() {
  // Back to the rate the program starts with, or off for wages past the year's limit.
  SSRate = SSRate == "0.0" ? SettingsItems{}.ssRate : "0.0";
  Button7->setText(fromBytes(toggleCaption(SSRate)));
  Calculate();
}

void TForm1::copyText(QLineEdit* box) {
  platform().setClipboardText(box->text());
  showCopiedHint(box);
}

void TForm1::Edit1Click() {
  copyText(Edit1);
}
void TForm1::Edit2Click() {
  copyText(Edit2);
}
void TForm1::Edit3Click() {
  copyText(Edit3);
}
void TForm1::Edit4Click() {
  copyText(Edit4);
}
void TForm1::Edit5Click() {
  copyText(Edit5);
}
void TForm1::Edit6Click() {
  copyText(Edit6);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first show loads the settings again while the window is still invisible, so it
  // appears at its stored position without a visible move.
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
    guarded(&TForm1::FormShow);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  guarded(&TForm1::FormClose);
  // The window closes even after a failed save has been reported: the user always has a
  // way to end the program, and the previous settings file is still intact.
  event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const std::pair<QObject*, Handler> clicks[] = {
        {Edit1, &TForm1::Edit1Click}, {Edit2, &TForm1::Edit2Click}, {Edit3, &TForm1::Edit3Click},
        {Edit4, &TForm1::Edit4Click}, {Edit5, &TForm1::Edit5Click}, {Edit6, &TForm1::Edit6Click}};
    for (const auto& [box, handler] : clicks) {
      if (watched == box) guarded(handler);
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace payroll
