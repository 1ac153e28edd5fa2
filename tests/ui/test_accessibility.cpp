// What assistive technology is told about the window, through Qt's accessibility
// interfaces: a name and role for every control, the edit boxes named by their labels,
// the result boxes read-only with their values, the hints as descriptions. The system
// test reads the same through the real accessibility bus.
#include <QAccessible>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "window_fixture.hpp"

using namespace payroll;

class TestAccessibility : public WindowTest {
  Q_OBJECT

 private slots:
  void editBoxesAreNamedByTheirLabels_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("description");
    const QString copy = QStringLiteral("Click to copy single value to clipboard.");
    QTest::newRow("gross") << "Edit1"
                           << "Gross Salary" << false << "Enter total salary for pay period.";
    QTest::newRow("other") << "Edit6"
                           << "Other/Misc" << false << "Enter other or misc pay adjustments.";
    QTest::newRow("withholding") << "Edit2"
                                 << "Withholding" << true << copy;
    QTest::newRow("social security") << "Edit3"
                                     << "SS Tax" << true << copy;
    QTest::newRow("medicare") << "Edit4"
                              << "Medicare" << true << copy;
    QTest::newRow("net") << "Edit5"
                         << "Net Salary" << true << copy;
    QTest::newRow("dependents") << "Edit7"
                                << "Dependents" << false << "Enter any additional dependents.";
  }
  void editBoxesAreNamedByTheirLabels() {
    QFETCH(QString, box);
    QFETCH(QString, label);
    QFETCH(bool, readOnly);
    QFETCH(QString, description);
    TForm1& form = fixture->start();
    form.Edit1->setText(QStringLiteral("900"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    auto* edit = form.findChild<QLineEdit*>(box);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(access != nullptr);
    QCOMPARE(access->role(), QAccessible::EditableText);
    QCOMPARE(access->text(QAccessible::Name), label);
    QCOMPARE(access->text(QAccessible::Description), description);
    QCOMPARE(bool(access->state().readOnly), readOnly);
    // The value read out is the text as it stands, after the calculation.
    QCOMPARE(access->text(QAccessible::Value), edit->text());
    QVERIFY(access->textInterface() != nullptr);
    QCOMPARE(access->textInterface()->text(0, access->textInterface()->characterCount()),
             edit->text());
    // The label is tied to its box, so a reader can go from one to the other.
    const auto labels = access->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0].first->text(QAccessible::Name), label);
  }

  void everyControlHasANameAndARole() {
    TForm1& form = fixture->start();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Talvex Withholding Tax 2015"));
    QCOMPARE(window->role(), QAccessible::Window);
    QStringList seen;
    for (QWidget* control : form.findChildren<QWidget*>()) {
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
      QVERIFY(access != nullptr);
      const QString what = control->objectName();
      QVERIFY2(!access->text(QAccessible::Name).isEmpty(), qPrintable(what));
      QVERIFY2(access->role() != QAccessible::NoRole && access->role() != QAccessible::Client,
               qPrintable(what));
      if (!control->toolTip().isEmpty()) {
        QCOMPARE(access->text(QAccessible::Description), control->toolTip());
      }
      seen << access->text(QAccessible::Name);
    }
    for (const char* name : {"Calculate", "Clear", "Copy", "Exit", "Help", "Talvex Home",
                             "Social Security is 6.2%. Click to Toggle", "Period", "Status",
                             "Weekly", "SemiMonthly", "Married", "Gross Salary"}) {
      QVERIFY2(seen.contains(QLatin1String(name)), name);
    }
  }

  // A screen reader reads each command's shortcuts as the key bindings of its press
  // action; the buttons stay push buttons that the reader can press.
  void commandKeysAreKeyBindings_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("keys");
    // clang-format off
    QTest::newRow("Calculate") << "Button1" << QStringList({"Alt+A"});
    QTest::newRow("Clear") << "Button2" << QStringList({"Alt+L"});
    QTest::newRow("Copy") << "Button3" << QStringList({"Alt+C"});
    QTest::newRow("Help") << "Button4" << QStringList({"F1", "Alt+H"});
    QTest::newRow("Exit") << "Button5" << QStringList({"Ctrl+Q", "Alt+X"});
    QTest::newRow("Talvex Home") << "Button6" << QStringList();
    QTest::newRow("toggle") << "Button7" << QStringList();
    // clang-format on
  }
  void commandKeysAreKeyBindings() {
    QFETCH(QString, button);
    QFETCH(QStringList, keys);
    TForm1& form = fixture->start();
    auto* control = form.findChild<QPushButton*>(button);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
    QCOMPARE(access->role(), QAccessible::Button);
    QCOMPARE(access->text(QAccessible::Name), control->text());
    QVERIFY(access->state().focusable);
    QAccessibleActionInterface* actions = access->actionInterface();
    QVERIFY(actions != nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    QVERIFY(actions->actionNames().contains(press));
    QCOMPARE(actions->keyBindingsForAction(press), keys);
    // Pressed through the interface, the button runs its command as a click does.
    if (button == QLatin1String("Button2")) {
      actions->doAction(press);
      QTRY_COMPARE(form.Edit5->text(), QStringLiteral("0"));
    }
  }

  void choicesCarryTheirGroupsHint() {
    TForm1& form = fixture->start();
    for (RadioGroup* group : {form.RadioGroup1, form.RadioGroup2}) {
      QCOMPARE(QAccessible::queryAccessibleInterface(group)->role(), QAccessible::Grouping);
      for (QRadioButton* choice : group->findChildren<QRadioButton*>()) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(choice);
        QCOMPARE(access->role(), QAccessible::RadioButton);
        QCOMPARE(access->text(QAccessible::Name), choice->text());
        QCOMPARE(access->text(QAccessible::Description),
                 QStringLiteral("Select before you calculate taxes."));
      }
    }
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestAccessibility)

#include "test_accessibility.moc"
