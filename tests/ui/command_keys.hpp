#pragma once

// The keys pressed with Alt, Ctrl or Meta, and the window's shortcuts, for the keyboard
// tests on the offscreen platform (QtTest's key events) and on X (real key presses).
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QtTest>
#include <functional>

#include "ui/PayrollU.hpp"

namespace payroll::test {

// The window's commands and their keys, as a user would look them up.
struct CommandKey {
  const char* name;    // the row's name
  const char* button;  // the button the key presses
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
inline const CommandKey CommandKeys[] = {
    {"Alt+A calculates", "Button1", Qt::Key_A, Qt::AltModifier},
    {"Alt+L clears", "Button2", Qt::Key_L, Qt::AltModifier},
    {"Alt+C copies", "Button3", Qt::Key_C, Qt::AltModifier},
    {"F1 opens the help", "Button4", Qt::Key_F1, Qt::NoModifier},
    {"Alt+H opens the help", "Button4", Qt::Key_H, Qt::AltModifier},
    {"Ctrl+Q exits", "Button5", Qt::Key_Q, Qt::ControlModifier},
    {"Alt+X exits", "Button5", Qt::Key_X, Qt::AltModifier},
};

inline bool isCommandKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  for (const CommandKey& command : CommandKeys) {
    if (command.key == key && command.modifiers == modifiers) return true;
  }
  return false;
}

// Every combination of Alt, Ctrl and Meta, each alone and with Shift.
inline QList<Qt::KeyboardModifiers> commandModifierSets() {
  QList<Qt::KeyboardModifiers> sets;
  for (int bits = 1; bits < 8; ++bits) {
    Qt::KeyboardModifiers set;
    if (bits & 1) set |= Qt::AltModifier;
    if (bits & 2) set |= Qt::ControlModifier;
    if (bits & 4) set |= Qt::MetaModifier;
    sets << set << (set | Qt::ShiftModifier);
  }
  return sets;
}

// "Ctrl+Alt+Shift" and so on.
inline QString modifierNames(Qt::KeyboardModifiers modifiers) {
  QString name = QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString();
  name.chop(2);  // "+A"
  return name;
}

// The rows of the table of keys that must type nothing: every edit box of the window with
// every set of command modifiers (its typing keys are tried in the test).
inline void addBoxAndModifierRows() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<int>("modifiers");
  for (const char* box : {"Edit1", "Edit6", "Edit7", "Edit2", "Edit3", "Edit4", "Edit5"}) {
    for (const Qt::KeyboardModifiers modifiers : commandModifierSets()) {
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(box, modifierNames(modifiers))))
          << QString::fromLatin1(box) << int(modifiers);
    }
  }
}

// What "2", with the caret after it and nothing selected, turns into when `key` with
// `modifiers` reaches `box`: "2" itself, unless the key is one of the box's own editing
// commands that empty it in that state (Ctrl+U deletes the whole line in Qt's keys for X
// desktops).
inline QString boxTextAfter(const QLineEdit& box, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  const QKeyEvent probe(QEvent::KeyPress, key, modifiers);
  const bool empties = probe.matches(QKeySequence::DeleteCompleteLine) ||
                       probe.matches(QKeySequence::Backspace) ||
                       probe.matches(QKeySequence::DeleteStartOfWord);
  return empties && !box.isReadOnly() ? QString() : QStringLiteral("2");
}

// The keys tried in every box: the letters, and what amounts are typed with (the digits,
// the minus sign, the full stop).
inline QList<Qt::Key> typingKeys() {
  QList<Qt::Key> keys;
  for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key) keys << Qt::Key(key);
  for (int key = Qt::Key_0; key <= Qt::Key_9; ++key) keys << Qt::Key(key);
  return keys << Qt::Key_Minus << Qt::Key_Period;
}

// Presses a key with modifiers in a box; false when it never arrived.
using KeyPress = std::function<bool(QLineEdit&, Qt::Key, Qt::KeyboardModifiers)>;
// Names a key with modifiers.
using KeyTest = std::function<bool(Qt::Key, Qt::KeyboardModifiers)>;

// Presses each of the typing keys with `modifiers` in `box` of `form` through `press`, the
// box holding the text "2" with the caret after it each time, and returns the keys after
// which the box held anything else than boxTextAfter() (as "O: 2o"). The window's own
// shortcuts are left out: they run their commands (tested on their own); so are the keys
// `taken` names, which never reach the window (a window manager's own keys). The clipboard
// is emptied each time, so that a paste adds nothing either.
inline QStringList keysThatChangeTheBox(QLineEdit& box, Qt::KeyboardModifiers modifiers,
                                        const KeyPress& press, const KeyTest& taken) {
  QStringList changed;
  for (const Qt::Key key : typingKeys()) {
    if (isCommandKey(key, modifiers) || (taken && taken(key, modifiers))) continue;
    QGuiApplication::clipboard()->setText(QString());
    box.setText(QStringLiteral("2"));
    box.setCursorPosition(1);
    box.setFocus(Qt::OtherFocusReason);
    const QString name = QKeySequence(key).toString();
    if (!press(box, key, modifiers)) {
      changed << name + QStringLiteral(": never arrived");
    } else if (box.text() != boxTextAfter(box, key, modifiers)) {
      changed << name + QStringLiteral(": ") + box.text();
    }
  }
  return changed;
}

// The body of the test of that table, the row's box and modifiers fetched: every typing key
// pressed through `press` in the shown and active `form` leaves the box as boxTextAfter()
// says, runs no command (`log`, the recording platform's, stays empty) and leaves the
// window open; the keys `taken` names are not tried.
inline void verifyCommandKeysTypeNothing(TForm1& form, const QStringList& log,
                                         const KeyPress& press, const KeyTest& taken = {}) {
  QFETCH(QString, box);
  QFETCH(int, modifiers);
  auto* edit = form.findChild<QLineEdit*>(box);
  QVERIFY(edit != nullptr);
  const QStringList changed = keysThatChangeTheBox(
      *edit, Qt::KeyboardModifiers::fromInt(unsigned(modifiers)), press, taken);
  QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QStringLiteral(", "))));
  QVERIFY(log.isEmpty());
  QVERIFY(form.isVisible());
}

}  // namespace payroll::test
