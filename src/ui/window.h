#pragma once
// The program's own small windowing layer: top-level windows whose controls come from a
// table of rows, laid out at a given DPI, with dialog-style keyboard handling and every
// control notification delivered as one Event to one handler per window. It knows
// nothing of what the windows are for.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_text.h"
#include "platform/handle_win.h"

namespace kestrin {

enum class ControlKind {
  label,            // static text; "&" underlines the next letter
  push_button,      // height 30 in the tables
  check_box,        // automatic two-state, height 24
  text_box,         // single line, border, horizontal auto-scroll, height 26
  multi_line_text,  // wrapping lines, read-only, a vertical scroll bar when the text is longer
  list_box,         // unsorted, single selection, border, scroll bars as wide and long as its rows
  progress_bar,     // marquee (moves while something runs), no tab stop
  radio_button,     // automatic; the first of a group has WS_GROUP | WS_TABSTOP in its row
  canvas,           // drawn by the window's canvas handler, double-buffered; takes the focus
};

// Styles a row may add to the fixed ones of its kind.
inline constexpr DWORD kReadOnly = ES_READONLY;
inline constexpr DWORD kMasked = ES_PASSWORD;
inline constexpr wchar_t kMaskCharacter = L'*';

// One control of a window. `id` is the window's control enum and equals the row's place in
// the table, so that the table order is also the creation and tab order.
struct ControlRow {
  int id;
  ControlKind kind;
  const char* text;         // UTF-8
  int x, y, width, height;  // client pixels at 96 DPI
  DWORD extra_style = 0;
};

// What Enter and Escape do in a window, and where the focus goes first. Enter on a focused
// push button clicks it; Enter in `enter_box` clicks `enter_button`.
struct KeyboardRow {
  int escape_button;  // -1: Escape is a close request
  int default_focus;
  int enter_box = -1;
  int enter_button = -1;
};

struct WindowDesign {
  const char* title;  // UTF-8
  int width, height;  // client size at 96 DPI
  bool minimize_box;
  std::span<const ControlRow> controls;
  KeyboardRow keyboard;
  // Posted to the window when Ctrl+comma is pressed in any of its controls; 0 for none.
  UINT ctrl_comma_message = 0;
  // A sizing border and a maximize box; the window lays its controls out on WM_SIZE itself.
  bool resizable = false;
};

// The table's ids must be its row numbers; checked at compile time by each window file.
constexpr bool ids_match_rows(std::span<const ControlRow> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id != static_cast<int>(i)) return false;
  }
  return true;
}

enum class EventKind { click, text_change, selection_change, notice, close_request };

struct Event {
  EventKind kind;
  int control = -1;  // the row id; -1 for the window itself (notice, close request)

  template <class Id>
  bool is(EventKind k, Id id) const {
    return kind == k && control == static_cast<int>(id);
  }
};

// The cross-thread notice: posted, so raising it never blocks; each raise is delivered
// once, as a notice event, from the window's message loop.
inline constexpr UINT kNoticeMessage = WM_APP + 1;

class NoticeSender {
 public:
  explicit NoticeSender(HWND window) : window_(window) {}
  // Safe from any thread. False when the window is gone.
  bool raise() const { return PostMessageW(window_, kNoticeMessage, 0, 0) != FALSE; }

 private:
  HWND window_;
};

// What text boxes answer to WM_GETDLGCODE: arrows and characters, but Tab, Enter and
// Escape stay with the window's keyboard navigation, also in the multi-line text.
inline constexpr LRESULT kTextBoxDialogCode = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;

// Visual styles come from the manifest; this registers the common controls. False when that
// fails. COM starts when first needed (ui/com.h).
bool prepare_toolkit();

// The DPI of the screen as it reports it to the program.
int screen_dpi();

inline int scale(int value, int dpi) { return MulDiv(value, dpi, 96); }

// What a canvas control asks of its window: to be painted (into `dc`, a bitmap of the
// control's size, already filled with the window colour), or what the user did on it.
struct CanvasEvent {
  enum class Kind { paint, mouse_move, key, focus_change } kind;
  int control = -1;
  HDC dc = nullptr;
  RECT area{};
  POINT point{};  // mouse_move: where, in client coordinates
  UINT key = 0;   // key: the virtual key
};

class Window {
 public:
  using EventHandler = std::function<void(const Event&)>;
  using CanvasHandler = std::function<void(const CanvasEvent&)>;
  // Sees every message first; a value means handled (the toolkit does nothing more).
  using MessageHook = std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)>;

  // Builds the window hidden and centred on the nearest monitor, with every control of the
  // table and the program's icon; nullptr when the window or any control cannot be made.
  static std::unique_ptr<Window> create(const WindowDesign& design, int dpi);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void set_event_handler(EventHandler handler) { handler_ = std::move(handler); }
  void set_message_hook(MessageHook hook) { hook_ = std::move(hook); }
  void set_canvas_handler(CanvasHandler handler) { canvas_handler_ = std::move(handler); }
  // The font of the controls (null when the system font is used).
  HFONT font() const { return font_.get(); }

  HWND hwnd() const { return window_.get(); }
  int dpi() const { return dpi_; }
  const WindowDesign& design() const { return design_; }
  NoticeSender notice_sender() const { return NoticeSender(hwnd()); }

  template <class Id>
  HWND control(Id id) const {
    return control_at(static_cast<int>(id));
  }
  HWND control_at(int id) const;
  // The row id of a child window, or -1.
  int id_of(HWND child) const;

  // Brings the window back inside its monitor's work area first (the monitor may be gone, or
  // smaller, since it was last shown).
  void show();
  void hide() { ShowWindow(hwnd(), SW_HIDE); }
  bool visible() const { return IsWindowVisible(hwnd()) != FALSE; }

  // Lays every control out again at another DPI (also done on WM_DPICHANGED), and places the
  // window centred on its monitor.
  void relayout(int dpi);
  // True while the window is smaller than its table (a small screen at a large scale): it
  // can then be resized, and its content scrolls.
  bool scrolling() const { return scrolling_; }
  // Scrolls a window smaller than its table so that the focused control is in view.
  void reveal_focus();

  template <class Id>
  std::string text(Id id) const {
    return window_text(control(id));
  }
  // A password box's text: no copy of it, UTF-16 or UTF-8, is left in freed memory.
  template <class Id>
  SecretText secret_text(Id id) const {
    return secret_window_text(control(id));
  }
  template <class Id>
  void set_text(Id id, std::string_view text) {
    set_window_text(control(id), text);
  }
  template <class Id>
  bool checked(Id id) const {
    return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  // Raises no click.
  template <class Id>
  void set_checked(Id id, bool on) {
    SendMessageW(control(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  template <class Id>
  void enable(Id id, bool on) {
    EnableWindow(control(id), on ? TRUE : FALSE);
  }
  template <class Id>
  void focus(Id id) {
    SetFocus(control(id));
  }
  // Masks a text box with "*" or shows its text, and redraws it at once.
  template <class Id>
  void set_masked(Id id, bool masked) {
    HWND box = control(id);
    SendMessageW(box, EM_SETPASSWORDCHAR, masked ? kMaskCharacter : 0, 0);
    InvalidateRect(box, nullptr, TRUE);
  }

  static std::string window_text(HWND window);
  static SecretText secret_window_text(HWND window);
  static void set_window_text(HWND window, std::string_view text);

 private:
  Window(const WindowDesign& design, int dpi) : design_(design), dpi_(dpi) {}
  bool build();
  void use_font();
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_command(WORD code, WORD command, HWND from);
  void on_enter();
  void on_escape();
  void on_set_focus();
  void on_next_control(HWND given, bool is_handle);
  void use_icons();
  void position_controls();
  void centre(int width, int height);
  void place(RECT wanted);
  std::optional<LRESULT> on_layout_message(UINT message, WPARAM wparam, LPARAM lparam);
  void update_scroll_bars();
  void scroll_to(int x, int y);
  void on_scroll(int bar, WORD request, int lines = 0);
  void deliver(Event event);
  static Window* window_of(HWND hwnd, UINT message, LPARAM lparam);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK canvas_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK control_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR subclass, DWORD_PTR self);

  WindowDesign design_;
  int dpi_;
  UniqueWindow window_;
  UniqueFont font_;
  UniqueIcon big_icon_;
  UniqueIcon small_icon_;
  // What a window smaller than its table has scrolled away, in client pixels.
  int scroll_x_ = 0;
  int scroll_y_ = 0;
  bool scrolling_ = false;
  std::vector<HWND> controls_;  // owned by the window, destroyed with it
  HWND remembered_ = nullptr;   // the child that last had the focus
  EventHandler handler_;
  MessageHook hook_;
  CanvasHandler canvas_handler_;
};

// Gives a message to the dialog-style keyboard navigation of the top-level window it
// belongs to, and only when that does not take it, translates and dispatches it.
void process_message(MSG& message);

// List boxes. Setting the rows also sets how far the list scrolls sideways, so that the
// widest row can be read whole.
void set_list_rows(HWND list, const std::vector<std::string>& rows);
std::vector<std::string> list_rows(HWND list);
std::optional<int> selected_row(HWND list);
void select_row(HWND list, std::optional<int> row);  // raises no selection change
// The width, in pixels, of the widest row as the list draws it (with its own font).
int widest_row(HWND list);

// A multi-line text box shows its vertical scroll bar only while its text is longer than its
// room; done whenever its text or size changes.
void fit_scroll_bar(HWND text_box);

}  // namespace kestrin
