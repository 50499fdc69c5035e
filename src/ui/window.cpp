#include "ui/window.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "platform/wide_win.h"
#include "ui/theme.h"

namespace kestrin {
namespace {

constexpr wchar_t kClassName[] = L"KestrinWindow";
constexpr wchar_t kCanvasClassName[] = L"KestrinCanvas";
// Controls get window ids from 100 on: IDOK (1) and IDCANCEL (2) must stay free, because
// the keyboard navigation sends them as commands without a control.
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kSubclassId = 1;

struct KindStyle {
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
};

// The fixed styles of each kind; every control is a visible child, all but labels and
// progress bars are tab stops. Labels lack SS_NOPREFIX, so "&" underlines the next letter
// and Alt with it moves to the next control.
KindStyle kind_style(ControlKind kind) {
  switch (kind) {
    case ControlKind::label:
      return {L"STATIC", SS_LEFT, 0};
    case ControlKind::push_button:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::check_box:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::text_box:
      return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::multi_line_text:
      return {L"EDIT",
              ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::list_box:
      // No integral height: the list keeps exactly the height of its row. The horizontal
      // scroll bar shows only while a row is wider than the list.
      return {L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::progress_bar:
      return {PROGRESS_CLASSW, PBS_MARQUEE, 0};
    case ControlKind::radio_button:
      return {L"BUTTON", BS_AUTORADIOBUTTON, 0};
    case ControlKind::canvas:
      return {kCanvasClassName, WS_TABSTOP, 0};
  }
  return {L"STATIC", 0, 0};
}

bool is_text_kind(ControlKind kind) {
  return kind == ControlKind::text_box || kind == ControlKind::multi_line_text;
}

DWORD window_style(const WindowDesign& design) {
  return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN |
         (design.minimize_box ? WS_MINIMIZEBOX : 0) |
         (design.resizable ? WS_THICKFRAME | WS_MAXIMIZEBOX : 0);
}

// The program's own icon (the first icon of the program file) at the size the system uses at
// this DPI; a copy of the stock one for a program built without it.
UniqueIcon program_icon(int size_metric, int dpi) {
  int size = GetSystemMetricsForDpi(size_metric, static_cast<UINT>(dpi));
  if (size <= 0) size = scale(size_metric == SM_CXSMICON ? 16 : 32, dpi);
  if (HICON own = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                                IMAGE_ICON, size, size, LR_DEFAULTCOLOR))) {
    return UniqueIcon(own);
  }
  return UniqueIcon(static_cast<HICON>(
      CopyImage(LoadIconW(nullptr, IDI_APPLICATION), IMAGE_ICON, size, size, 0)));
}

// "Segoe UI" at the system's default height for the family; at another DPI than 96 that
// height is scaled like every other size. Null when the font cannot be made: the controls
// then keep the system font.
UniqueFont make_font(int dpi) {
  LOGFONTW lf{};
  lf.lfHeight = 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  lf.lfPitchAndFamily = VARIABLE_PITCH;
  wcscpy(lf.lfFaceName, L"Segoe UI");
  UniqueFont font(CreateFontIndirectW(&lf));
  if (!font || dpi == 96) return font;
  // The default height is only known once the font exists: measure it, then scale it.
  HDC dc = GetDC(nullptr);
  if (!dc) return font;
  HGDIOBJ old = SelectObject(dc, font.get());
  TEXTMETRICW tm{};
  const bool measured = GetTextMetricsW(dc, &tm) != FALSE;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (!measured) return font;
  lf.lfHeight = scale(tm.tmHeight, dpi);
  UniqueFont scaled(CreateFontIndirectW(&lf));
  if (scaled) return scaled;
  return font;
}

}  // namespace

bool prepare_toolkit() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  return InitCommonControlsEx(&icc) != FALSE;
}

int screen_dpi() {
  const UINT dpi = GetDpiForSystem();
  return dpi == 0 ? 96 : static_cast<int>(dpi);
}

std::unique_ptr<Window> Window::create(const WindowDesign& design, int dpi) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Window::window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    WNDCLASSEXW canvas{};
    canvas.cbSize = sizeof(canvas);
    canvas.style = CS_HREDRAW | CS_VREDRAW;
    canvas.lpfnWndProc = &Window::canvas_proc;
    canvas.hInstance = GetModuleHandleW(nullptr);
    canvas.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    canvas.lpszClassName = kCanvasClassName;
    return RegisterClassExW(&canvas) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return nullptr;
  std::unique_ptr<Window> window(new Window(design, dpi));
  if (!window->build()) return nullptr;
  return window;
}

bool Window::build() {
  // No owner, so every window is a top-level window of its own with its own taskbar entry.
  HWND hwnd = CreateWindowExW(0, kClassName, to_wide(design_.title).c_str(), window_style(design_),
                              CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, /*parent*/ nullptr,
                              /*menu*/ nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd) return false;
  window_.reset(hwnd);
  follow_app_theme(hwnd);
  for (const ControlRow& row : design_.controls) {
    const KindStyle kind = kind_style(row.kind);
    HWND control = CreateWindowExW(
        kind.ex_style, kind.window_class, to_wide(row.text).c_str(),
        WS_CHILD | WS_VISIBLE | kind.style | row.extra_style, 0, 0, 0, 0, hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + row.id)),
        GetModuleHandleW(nullptr), row.kind == ControlKind::canvas ? this : nullptr);
    if (!control) return false;
    controls_.push_back(control);
    if (row.extra_style & kMasked) SendMessageW(control, EM_SETPASSWORDCHAR, kMaskCharacter, 0);
    const bool watch_keys = is_text_kind(row.kind) ||
                            (design_.ctrl_comma_message != 0 && row.kind != ControlKind::label);
    if (watch_keys && !SetWindowSubclass(control, &Window::control_proc, kSubclassId,
                                         reinterpret_cast<DWORD_PTR>(this))) {
      return false;
    }
  }
  relayout(dpi_);
  return true;
}

void Window::use_icons() {
  // The title bar and Alt+Tab take them from the window; the old ones go once replaced.
  UniqueIcon big = program_icon(SM_CXICON, dpi_);
  UniqueIcon small = program_icon(SM_CXSMICON, dpi_);
  if (big) SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  if (small) SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  if (big) big_icon_ = std::move(big);
  if (small) small_icon_ = std::move(small);
}

Window::~Window() {
  handler_ = nullptr;
  hook_ = nullptr;
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  window_.reset();  // destroys the controls with it, before the font they use
  font_.reset();
}

HWND Window::control_at(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= controls_.size()) return nullptr;
  return controls_[static_cast<std::size_t>(id)];
}

int Window::id_of(HWND child) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i] == child) return static_cast<int>(i);
  }
  return -1;
}

void Window::relayout(int dpi) {
  dpi_ = dpi;
  UniqueFont font = make_font(dpi);
  for (HWND control : controls_) {
    if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  }
  if (font) font_ = std::move(font);  // the old font is deleted only once nothing uses it
  use_icons();

  // The client area gets the table's size; the frame goes around it at the DPI the system
  // draws it with (the same as the layout's, unless a test lays out at another DPI).
  const DWORD style = window_style(design_);
  constexpr LONG_PTR kSizing = WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VSCROLL | WS_HSCROLL;
  SetWindowLongPtrW(
      hwnd(), GWL_STYLE,
      (GetWindowLongPtrW(hwnd(), GWL_STYLE) & ~kSizing) | static_cast<LONG_PTR>(style));
  scrolling_ = false;
  scroll_x_ = scroll_y_ = 0;
  RECT rect{0, 0, scale(design_.width, dpi), scale(design_.height, dpi)};
  const UINT frame_dpi = GetDpiForWindow(hwnd());
  AdjustWindowRectExForDpi(&rect, style, FALSE, 0, frame_dpi ? frame_dpi : static_cast<UINT>(dpi));
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The controls first: a window that lays itself out does so on the WM_SIZE of the move.
  position_controls();
  centre(width, height);
}

std::string Window::window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return to_utf8(text);
}

SecretText Window::secret_window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::vector<wchar_t, WipingAllocator<wchar_t>> wide(static_cast<std::size_t>(length) + 1, L'\0');
  const std::size_t got = static_cast<std::size_t>(GetWindowTextW(window, wide.data(), length + 1));
  SecretText text;
  // Three bytes of UTF-8 at most for each UTF-16 unit: reserved whole, the text never
  // moves and leaves no copy behind.
  text.reserve(3 * got);
  std::string one;  // one character at a time, inside the string object itself
  for (std::size_t i = 0; i < got; ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < got && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementCharacter;  // a lone surrogate half
    }
    one.clear();
    append_utf8(one, c);
    text.append(one);
  }
  wipe_string(one);
  return text;
}

void Window::set_window_text(HWND window, std::string_view text) {
  SetWindowTextW(window, to_wide(text).c_str());
}

void Window::deliver(Event event) {
  // A copy: the handler may replace the window's handler while it runs.
  EventHandler handler = handler_;
  if (handler) handler(event);
}

// The Window a window or canvas was made for: handed over at WM_NCCREATE and kept in the
// window's user data; nothing before that, or once the Window has let the handle go.
Window* Window::window_of(HWND hwnd, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self && self->window_ ? self : nullptr;
}

LRESULT CALLBACK Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* self = window_of(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Nothing may unwind through the system's code.
  try {
    return self->on_message(message, wparam, lparam);
  } catch (...) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT Window::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (MessageHook hook = hook_) {
    if (std::optional<LRESULT> handled = hook(message, wparam, lparam)) return *handled;
  }
  if (std::optional<LRESULT> handled = on_layout_message(message, wparam, lparam)) return *handled;
  switch (message) {
    case WM_COMMAND:
      return on_command(HIWORD(wparam), LOWORD(wparam), reinterpret_cast<HWND>(lparam));
    case WM_CLOSE:
      // Never destroyed: what a close request does is the handler's business.
      deliver({EventKind::close_request});
      return 0;
    case kNoticeMessage:
      deliver({EventKind::notice});
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd(), focus)) remembered_ = focus;
      }
      break;
    case WM_SETFOCUS:
      on_set_focus();
      return 0;
    case WM_SETTINGCHANGE:  // the apps' light or dark mode
      follow_app_theme(hwnd());
      break;
    case WM_NEXTDLGCTL:
      // Sent by the keyboard navigation for Alt with a label's letter; only dialog
      // classes answer it themselves.
      on_next_control(reinterpret_cast<HWND>(wparam), LOWORD(lparam) != 0);
      return 0;
    case WM_DPICHANGED: {
      relayout(HIWORD(wparam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      RECT rect{};
      GetWindowRect(hwnd(), &rect);
      // Where the system suggests, at the size the new DPI gives.
      place({suggested->left, suggested->top, suggested->left + rect.right - rect.left,
             suggested->top + rect.bottom - rect.top});
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd(), message, wparam, lparam);
}

LRESULT Window::on_command(WORD code, WORD command, HWND from) {
  if (!from) {
    // Enter and Escape, from the keyboard navigation of process_message.
    if (command == IDOK) on_enter();
    if (command == IDCANCEL) on_escape();
    return 0;
  }
  const int id = id_of(from);
  if (id < 0) return 0;
  const ControlKind kind = design_.controls[static_cast<std::size_t>(id)].kind;
  const bool button = kind == ControlKind::push_button || kind == ControlKind::check_box ||
                      kind == ControlKind::radio_button;
  if (button && code == BN_CLICKED) deliver({EventKind::click, id});
  if (is_text_kind(kind) && code == EN_CHANGE) deliver({EventKind::text_change, id});
  if (kind == ControlKind::list_box && code == LBN_SELCHANGE)
    deliver({EventKind::selection_change, id});
  return 0;
}

void Window::on_enter() {
  HWND focus = GetFocus();
  const int id = id_of(focus);
  if (id < 0) return;
  if (design_.controls[static_cast<std::size_t>(id)].kind == ControlKind::push_button) {
    SendMessageW(focus, BM_CLICK, 0, 0);
  } else if (id == design_.keyboard.enter_box) {
    SendMessageW(control_at(design_.keyboard.enter_button), BM_CLICK, 0, 0);
  }
}

void Window::on_escape() {
  HWND focus = GetFocus();
  if (focus && IsChild(hwnd(), focus)) remembered_ = focus;
  if (design_.keyboard.escape_button < 0) {
    deliver({EventKind::close_request});
  } else {
    SendMessageW(control_at(design_.keyboard.escape_button), BM_CLICK, 0, 0);
  }
}

void Window::on_set_focus() {
  HWND target = remembered_;
  // A control disabled since cannot take the focus, which would stay on the bare window.
  if (!target || !IsWindow(target) || !IsChild(hwnd(), target) || !IsWindowEnabled(target)) {
    target = control_at(design_.keyboard.default_focus);
  }
  if (target) SetFocus(target);
}

void Window::on_next_control(HWND given, bool is_handle) {
  HWND target =
      is_handle ? given : GetNextDlgTabItem(hwnd(), GetFocus(), /*previous*/ given != nullptr);
  if (!target) return;
  SetFocus(target);
  // As in a dialog box, a text box reached from the keyboard has its text selected.
  if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(target, EM_SETSEL, 0, -1);
}

LRESULT CALLBACK Window::canvas_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* self = window_of(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  try {
    const CanvasHandler handler = self->canvas_handler_;
    const int id = self->id_of(hwnd);
    switch (message) {
      case WM_ERASEBKGND:
        return 1;  // the paint fills every pixel
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT area{};
        GetClientRect(hwnd, &area);
        // Drawn into a bitmap first and copied in one go, so the chart never flickers.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, area.right, area.bottom);
        if (memory && bitmap) {
          HGDIOBJ old = SelectObject(memory, bitmap);
          FillRect(memory, &area, GetSysColorBrush(COLOR_WINDOW));
          if (handler) handler({CanvasEvent::Kind::paint, id, memory, area});
          BitBlt(dc, 0, 0, area.right, area.bottom, memory, 0, 0, SRCCOPY);
          SelectObject(memory, old);
        }
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        EndPaint(hwnd, &paint);
        return 0;
      }
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        [[fallthrough]];
      case WM_MOUSEMOVE:
        if (handler) {
          const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
          handler({CanvasEvent::Kind::mouse_move, id, nullptr, {}, at});
        }
        return 0;
      case WM_KEYDOWN:
        if (handler)
          handler({CanvasEvent::Kind::key, id, nullptr, {}, {}, static_cast<UINT>(wparam)});
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        if (handler) handler({CanvasEvent::Kind::focus_change, id});
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      default:
        break;
    }
  } catch (...) {
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Window::control_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR /*subclass*/, DWORD_PTR self_data) {
  auto* self = reinterpret_cast<Window*>(self_data);
  const int id = self->id_of(hwnd);
  if (message == WM_GETDLGCODE && id >= 0 &&
      is_text_kind(self->design_.controls[static_cast<std::size_t>(id)].kind)) {
    return kTextBoxDialogCode;
  }
  if (message == WM_SETTEXT && id >= 0 &&
      self->design_.controls[static_cast<std::size_t>(id)].kind == ControlKind::multi_line_text) {
    const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
    fit_scroll_bar(hwnd);
    return result;
  }
  if (message == WM_KEYDOWN && wparam == VK_OEM_COMMA && self->design_.ctrl_comma_message != 0 &&
      GetKeyState(VK_CONTROL) < 0) {
    PostMessageW(self->hwnd(), self->design_.ctrl_comma_message, 0, 0);
    return 0;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void process_message(MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  HWND focus = GetFocus();
  if (root && IsDialogMessageW(root, &message)) {
    // A control reached from the keyboard in a window too small for its table is scrolled
    // into view.
    if (GetFocus() != focus) {
      wchar_t name[32] = {};
      GetClassNameW(root, name, 32);
      auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(root, GWLP_USERDATA));
      if (self && std::wcscmp(name, kClassName) == 0 && self->hwnd() == root) self->reveal_focus();
    }
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void set_list_rows(HWND list, const std::vector<std::string>& rows) {
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& row : rows) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(row).c_str()));
  }
  SendMessageW(list, LB_SETHORIZONTALEXTENT, widest_row(list), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

std::vector<std::string> list_rows(HWND list) {
  std::vector<std::string> rows;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::wstring row(static_cast<std::size_t>(length) + 1, L'\0');
    row.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                                     reinterpret_cast<LPARAM>(row.data()))));
    rows.push_back(to_utf8(row));
  }
  return rows;
}

std::optional<int> selected_row(HWND list) {
  const LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return std::nullopt;
  return static_cast<int>(row);
}

void select_row(HWND list, std::optional<int> row) {
  SendMessageW(list, LB_SETCURSEL, row ? static_cast<WPARAM>(*row) : static_cast<WPARAM>(-1), 0);
}

}  // namespace kestrin
