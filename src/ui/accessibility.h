#pragma once
// What a screen reader hears of the program's own controls: a name, a value and a
// description for a chart (answered on WM_GETOBJECT), a name for a text box with no label
// before it, and the live status lines it reads out without the focus there. oleacc.dll and
// oleaut32.dll are loaded from System32 when first needed; without them the controls stay as
// Windows describes them.

#include <windows.h>

#include <functional>
#include <string>

namespace kestrin {

// What a control tells a screen reader now.
struct AccessibleText {
  std::string name;
  std::string value;
  std::string description;  // empty: what Windows says of the control
};
using AccessibleSource = std::function<AccessibleText()>;

// The chart answers as a slider whose value is the reading shown; `source` is asked at
// each question (it may outlive what it reads: then it answers empty texts).
void make_chart_accessible(HWND chart, AccessibleSource source);

// A text box whose label is not the control before it: its own name, its text the value.
void name_control(HWND control, std::string name);

// Tells a screen reader that the control's value changed (after a key moved the reading).
void announce_value_change(HWND control);

// A status line's new text is read out politely, without the focus there.
void announce_live(HWND status_line);

}  // namespace kestrin
