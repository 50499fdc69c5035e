#include "alerts/tray_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "alerts/tray_pixels.h"

namespace kestrin {
namespace {

inline void delete_bitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
using UniqueBitmap = UniqueHandle<HBITMAP, &delete_bitmap>;

UniqueIcon icon_from(const std::vector<std::uint32_t>& pixels, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // The mask says the same as the alpha for whoever draws the icon without it (Wine's
  // notification area does): a set bit keeps what is behind. Rows are whole 16-bit words.
  const int stride = (size + 15) / 16 * 2;
  std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>(stride) * size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if ((pixels[static_cast<std::size_t>(y) * size + x] >> 24) < 128) {
        mask_bits[static_cast<std::size_t>(y) * stride + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  UniqueBitmap mask(CreateBitmap(size, size, 1, 1, mask_bits.data()));
  if (!colour || !mask || !bits) return {};
  std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = colour.get();
  icon.hbmMask = mask.get();
  // The icon gets copies of both bitmaps; ours go when this returns.
  return UniqueIcon(CreateIconIndirect(&icon));
}

UniqueIcon program_icon(int size) {
  if (HICON own = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                                IMAGE_ICON, size, size, LR_DEFAULTCOLOR))) {
    return UniqueIcon(own);
  }
  // A program built without its icon (the tests): a copy of the stock one, ours to destroy.
  return UniqueIcon(static_cast<HICON>(
      CopyImage(LoadIconW(nullptr, IDI_APPLICATION), IMAGE_ICON, size, size, 0)));
}

}  // namespace

int tray_icon_size(int dpi) {
  const int size = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi));
  return size > 0 ? size : MulDiv(16, dpi, 96);
}

int taskbar_dpi(int fallback) {
  // Wine's notification area keeps a hidden window of that class, with no DPI of its own.
  HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  const UINT dpi = taskbar && IsWindowVisible(taskbar) ? GetDpiForWindow(taskbar) : 0;
  return dpi != 0 ? static_cast<int>(dpi) : fallback;
}

UniqueIcon draw_tray_icon(const TrayPicture& picture, int size, const TrayTheme& theme) {
  if (picture.look == TrayLook::program_icon) return program_icon(size);
  return icon_from(draw_tray_pixels(picture, size, theme), size);
}

bool high_contrast_on() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

TrayTheme taskbar_theme() {
  if (high_contrast_on()) {
    const auto rgb = [](int index) {
      const COLORREF c = GetSysColor(index);
      return static_cast<std::uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
    };
    return high_contrast_theme(rgb(COLOR_WINDOWTEXT), rgb(COLOR_HIGHLIGHT), rgb(COLOR_WINDOW));
  }
  // The taskbar is dark unless the user chose the light Windows mode; older Windows and
  // Wine have no such value and a dark taskbar.
  return personalize_value(L"SystemUsesLightTheme").value_or(0) != 0 ? light_taskbar_theme()
                                                                     : dark_taskbar_theme();
}

std::optional<DWORD> personalize_value(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", name,
                   RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

}  // namespace kestrin
