#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace payroll {

// An input box that holds one line, as single-line boxes on desktops do: a text pasted
// (Ctrl+V, Shift+Insert, the context menu's Paste, the middle button's paste of the
// selection) or dropped into it is inserted up to its first line break (CR or LF) only, so
// that a spreadsheet cell copied with its line end puts just its value in the box. Any
// other change that would leave a line break in the box (a text set from code, an input
// method, an accessibility client) cuts the box's text at it. A change that would put in a
// character that the settings file's code page cannot hold (code_page.hpp) is not taken:
// the box keeps its text, so nothing typed is ever saved as another character. The box
// stays a QLineEdit to Qt (no class of its own), so it is found, presented and styled as
// one.
class SingleLineBox : public QLineEdit {
 public:
  SingleLineBox(const QString& text, QWidget* parent);

  // `text` up to its first CR or LF, all of it when it has none.
  static QString firstLine(const QString& text);

  // Inserts the first line of the clipboard's text (or of the selection's, for
  // QClipboard::Selection) as QLineEdit::paste() inserts the whole of it: over the selected
  // text, at the caret. Does nothing in a read-only box.
  void pasteFirstLine(QClipboard::Mode mode = QClipboard::Clipboard);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace payroll
