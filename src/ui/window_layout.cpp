// Where a window goes and how it scrolls when its screen is too small for it; how multi-line
// text boxes and lists show the whole of their text.

#include "ui/window.h"

#include <algorithm>

#include "platform/wide_win.h"

namespace kestrin {
namespace {

RECT work_area_near(const RECT& rect) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) {
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return screen;
  }
  return monitor.rcWork;
}

int line_height(HWND control) {
  HDC dc = GetDC(control);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  const bool measured = GetTextMetricsW(dc, &tm) != FALSE;
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return measured ? static_cast<int>(tm.tmHeight) : 0;
}

// One wheel notch or one arrow click moves this many DIPs.
constexpr int kScrollLine = 20;

}  // namespace

// Centres a window of this outer size in the work area of its monitor.
void Window::centre(int width, int height) {
  RECT current{};
  GetWindowRect(hwnd(), &current);
  const RECT work = work_area_near(current);
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  place({x, y, x + width, y + height});
}

void Window::show() {
  // A minimised or maximised window keeps where the system put it.
  if (!IsIconic(hwnd()) && !IsZoomed(hwnd())) {
    RECT rect{};
    GetWindowRect(hwnd(), &rect);
    place(rect);
  }
  ShowWindow(hwnd(), SW_SHOW);
}

// Puts the window at `wanted`, moved inside the work area of the monitor nearest to it, and
// made smaller (resizable, its content scrolling) where the work area is smaller: the title
// bar is always on the screen, and no part of the window off it.
void Window::place(RECT wanted) {
  const RECT work = work_area_near(wanted);
  int width = wanted.right - wanted.left;
  int height = wanted.bottom - wanted.top;
  const int room_width = work.right - work.left;
  const int room_height = work.bottom - work.top;
  if (!design_.resizable && (width > room_width || height > room_height) && !scrolling_) {
    // A sizing border and scroll bars: the window will not hold all of its table.
    scrolling_ = true;
    SetWindowLongPtrW(hwnd(), GWL_STYLE,
                      GetWindowLongPtrW(hwnd(), GWL_STYLE) | WS_THICKFRAME | WS_MAXIMIZEBOX);
  }
  width = std::min(width, room_width);
  height = std::min(height, room_height);
  const int x = std::clamp(static_cast<int>(wanted.left), static_cast<int>(work.left),
                           static_cast<int>(work.right) - width);
  const int y = std::clamp(static_cast<int>(wanted.top), static_cast<int>(work.top),
                           static_cast<int>(work.bottom) - height);
  SetWindowPos(hwnd(), nullptr, x, y, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  update_scroll_bars();
}

void Window::position_controls() {
  if (design_.resizable) {
    // Such a window lays its controls out itself on WM_SIZE; the table gives the start.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      const ControlRow& row = design_.controls[i];
      MoveWindow(controls_[i], scale(row.x, dpi_), scale(row.y, dpi_), scale(row.width, dpi_),
                 scale(row.height, dpi_), TRUE);
    }
    return;
  }
  HDWP moves = BeginDeferWindowPos(static_cast<int>(controls_.size()));
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlRow& row = design_.controls[i];
    const int x = scale(row.x, dpi_) - scroll_x_;
    const int y = scale(row.y, dpi_) - scroll_y_;
    const int w = scale(row.width, dpi_);
    const int h = scale(row.height, dpi_);
    if (moves) {
      moves =
          DeferWindowPos(moves, controls_[i], nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      MoveWindow(controls_[i], x, y, w, h, TRUE);
    }
  }
  if (moves) EndDeferWindowPos(moves);
  RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlKind kind = design_.controls[i].kind;
    if (kind == ControlKind::multi_line_text) fit_scroll_bar(controls_[i]);
    if (kind == ControlKind::list_box)
      SendMessageW(controls_[i], LB_SETHORIZONTALEXTENT, widest_row(controls_[i]), 0);
  }
}

// The scroll bars of a window smaller than its table: their pages are the client area, and
// they hide themselves where everything fits.
void Window::update_scroll_bars() {
  if (design_.resizable) return;
  RECT client{};
  GetClientRect(hwnd(), &client);
  const int content_width = scale(design_.width, dpi_);
  const int content_height = scale(design_.height, dpi_);
  if (!scrolling_) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = content_width - 1;
  info.nPage = static_cast<UINT>(std::max(0L, client.right));
  SetScrollInfo(hwnd(), SB_HORZ, &info, TRUE);
  info.nMax = content_height - 1;
  info.nPage = static_cast<UINT>(std::max(0L, client.bottom));
  SetScrollInfo(hwnd(), SB_VERT, &info, TRUE);
  scroll_to(scroll_x_, scroll_y_);
}

void Window::scroll_to(int x, int y) {
  RECT client{};
  GetClientRect(hwnd(), &client);
  x = std::clamp(x, 0, std::max(0, scale(design_.width, dpi_) - static_cast<int>(client.right)));
  y = std::clamp(y, 0, std::max(0, scale(design_.height, dpi_) - static_cast<int>(client.bottom)));
  if (scrolling_) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = x;
    SetScrollInfo(hwnd(), SB_HORZ, &info, TRUE);
    info.nPos = y;
    SetScrollInfo(hwnd(), SB_VERT, &info, TRUE);
  }
  if (x == scroll_x_ && y == scroll_y_) return;
  scroll_x_ = x;
  scroll_y_ = y;
  position_controls();
}

void Window::on_scroll(int bar, WORD request, int lines) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(hwnd(), bar, &info)) return;
  const int line = scale(kScrollLine, dpi_);
  const int page = std::max(line, static_cast<int>(info.nPage) - line);
  int pos = bar == SB_VERT ? scroll_y_ : scroll_x_;
  switch (request) {
    case SB_LINEUP:
      pos -= line;
      break;
    case SB_LINEDOWN:
      pos += line;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_TOP:
      pos = 0;
      break;
    case SB_BOTTOM:
      pos = info.nMax;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = info.nTrackPos;
      break;
    default:
      pos += lines * line;
      break;
  }
  if (bar == SB_VERT) {
    scroll_to(scroll_x_, pos);
  } else {
    scroll_to(pos, scroll_y_);
  }
}

void Window::reveal_focus() {
  if (!scrolling_) return;
  HWND focus = GetFocus();
  if (!focus || GetParent(focus) != hwnd()) return;
  RECT rect{};
  GetWindowRect(focus, &rect);
  MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&rect), 2);
  RECT client{};
  GetClientRect(hwnd(), &client);
  int x = scroll_x_;
  int y = scroll_y_;
  if (rect.bottom > client.bottom) y += rect.bottom - client.bottom;
  if (rect.top - (y - scroll_y_) < 0) y += rect.top - (y - scroll_y_);
  if (rect.right > client.right) x += rect.right - client.right;
  if (rect.left - (x - scroll_x_) < 0) x += rect.left - (x - scroll_x_);
  scroll_to(x, y);
}

std::optional<LRESULT> Window::on_layout_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (!design_.resizable) update_scroll_bars();
      return std::nullopt;
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
      // A smaller screen, a monitor gone or the taskbar moved: an open window stays whole on
      // its monitor.
      if ((message == WM_DISPLAYCHANGE || wparam == SPI_SETWORKAREA) && visible() &&
          !IsIconic(hwnd()) && !IsZoomed(hwnd())) {
        RECT rect{};
        GetWindowRect(hwnd(), &rect);
        place(rect);
      }
      return std::nullopt;
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (lparam != 0 || !scrolling_) return std::nullopt;  // a scroll bar control's
      on_scroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wparam));
      return 0;
    case WM_MOUSEWHEEL:
      if (!scrolling_) return std::nullopt;
      on_scroll(SB_VERT, SB_ENDSCROLL, -3 * GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      return 0;
    case WM_GETMINMAXINFO:
      if (scrolling_) {
        // Never larger than the whole table.
        RECT rect{0, 0, scale(design_.width, dpi_), scale(design_.height, dpi_)};
        AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)),
                                 FALSE, 0, static_cast<UINT>(dpi_));
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMaxTrackSize = {rect.right - rect.left, rect.bottom - rect.top};
        info->ptMinTrackSize = {scale(200, dpi_), scale(150, dpi_)};
        return 0;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
  return std::nullopt;
}

int widest_row(HWND list) {
  HDC dc = GetDC(list);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const std::string& row : list_rows(list)) {
    const std::wstring wide = to_wide(row);
    SIZE size{};
    if (GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size))
      widest = std::max(widest, static_cast<int>(size.cx));
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  // The list draws its rows a little in from its edge, and the focus frame around them.
  return widest == 0 ? 0 : widest + 6;
}

void fit_scroll_bar(HWND text_box) {
  // Measured without the bar, at the full width the text then wraps at.
  ShowScrollBar(text_box, SB_VERT, FALSE);
  const LRESULT lines = SendMessageW(text_box, EM_GETLINECOUNT, 0, 0);
  RECT room{};
  SendMessageW(text_box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  if (lines * line_height(text_box) > room.bottom - room.top)
    ShowScrollBar(text_box, SB_VERT, TRUE);
}

}  // namespace kestrin
