/*
 * Builds one fixed palette by looping over the active, inactive and disabled groups and filling
 * each from a single role table. The disabled group differs only in grey texts, face-coloured edit
 * boxes and a grey selection, so the other two groups come out identical.
 */
#include "ui/classic_palette.hpp"

#include <utility>

namespace payroll {

QPalette classicPalette() {
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  const QColor face(240, 240, 240);  // buttons and the window behind them
  const QColor grey(109, 109, 109);  // disabled texts
  QPalette colours;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // The choices below switch on this flag alone, so active and inactive get the same colours.
    const bool disabled = group == QPalette::Disabled;
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::WindowText, disabled ? grey : black},
        {QPalette::Button, face},
        {QPalette::Light, white},
        {QPalette::Midlight, QColor(227, 227, 227)},
        {QPalette::Dark, QColor(160, 160, 160)},
        {QPalette::Mid, QColor(160, 160, 160)},
        {QPalette::Text, disabled ? grey : black},
        {QPalette::BrightText, white},
        {QPalette::ButtonText, disabled ? grey : black},
        {QPalette::Base, disabled ? face : white},
        {QPalette::Window, face},
        {QPalette::Shadow, QColor(105, 105, 105)},
        {QPalette::Highlight, disabled ? QColor(204, 204, 204) : QColor(0, 120, 215)},
        {QPalette::HighlightedText, disabled ? grey : white},
        {QPalette::Link, QColor(0, 0, 255)},
        {QPalette::LinkVisited, QColor(128, 0, 128)},
        {QPalette::AlternateBase, QColor(245, 245, 245)},
        {QPalette::ToolTipBase, QColor(255, 255, 225)},
        {QPalette::ToolTipText, black},
        {QPalette::PlaceholderText, grey},
    };
    for (const auto& [role, colour] : roles) colours.setBrush(group, role, colour);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // The Accent role exists only from Qt 6.6; copying Highlight keeps accents the same blue as
    // the selection, or grey when disabled.
    colours.setBrush(group, QPalette::Accent, colours.brush(group, QPalette::Highlight));
#endif
  }
  return colours;
}

}  // namespace payroll
