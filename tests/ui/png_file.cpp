/*
 * Turns the pixels of a window or device context into a PNG file without an image or compression
 * library. The pixels are copied to a 32-bit bitmap, repacked as RGB rows, wrapped in a zlib
 * stream and framed as PNG chunks. The helpers append to byte vectors, so the order of calls is
 * the order of bytes in the file. The whole picture is built in memory first, so a failed copy
 * returns before the file is opened.
 */
#include "ui/png_file.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace kestrin::test {
namespace {

// Works a byte at a time from a table built on the first call. The value is inverted on entry and
// again on return, so a result passed back as `crc` carries on over further data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG stores its numbers: 0x01020304 becomes 01 02 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so it starts here, after the
  // length was written.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of uncompressed ("stored") deflate blocks: big files, no compressor needed.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t pos = 0;
  // The body runs once even for empty input, since the stream needs a final block. A block's
  // 16-bit length holds at most 65535: 70000 bytes become a block of 65535 with flag 0 and one of
  // 4465 with flag 1.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    out.push_back(pos + n == raw.size() ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    // The length again with its bits inverted, low byte first like the length itself; deflate
    // requires both.
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
               raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw bytes alone, without the block headers. It goes out high byte first,
  // unlike the block lengths.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

}  // namespace

bool save_client_area_png(HWND window, const std::string& path) {
  RECT client{};
  GetClientRect(window, &client);
  HDC window_dc = GetDC(window);
  const bool saved = save_dc_png(window_dc, client.right, client.bottom, path);
  ReleaseDC(window, window_dc);
  return saved;
}

bool save_dc_png(HDC window_dc, int width, int height, const std::string& path) {
  if (width <= 0 || height <= 0) return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory_dc = CreateCompatibleDC(window_dc);
  HBITMAP bitmap = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (memory_dc && bitmap) {
    HGDIOBJ old = SelectObject(memory_dc, bitmap);
    copied = BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY) != FALSE;
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory_dc, old);
  }
  std::vector<std::uint8_t> raw;
  if (copied) {
    // Three bytes a pixel and one filter byte a row: 2 by 2 pixels take 14 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
      raw.push_back(0);  // no filter
      for (int x = 0; x < width; ++x) {
        // Rows of 32-bit pixels need no padding, so the offset follows from the width alone. The
        // bitmap holds blue, green, red and an unused byte; PNG wants red first.
        const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
        raw.insert(raw.end(), {p[2], p[1], p[0]});
      }
    }
  }
  // `bits` points into the bitmap's own memory, so it is deleted only after the rows are copied
  // out.
  if (bitmap) DeleteObject(bitmap);
  if (memory_dc) DeleteDC(memory_dc);
  if (!copied) return false;

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", {});
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(file);
}

}  // namespace kestrin::test
