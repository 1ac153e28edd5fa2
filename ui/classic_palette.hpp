#pragma once

#include <QPalette>

namespace payroll {

// The light classic desktop scheme that the window's fixed colours (lime, aqua, yellow,
// red) are chosen against: black text, white edit boxes, grey buttons, a blue selection.
// Every colour role of every group is set, so a widget given this palette keeps it
// whatever palette the desktop theme gives the application, before or after the window
// is made.
QPalette classicPalette();

}  // namespace payroll
