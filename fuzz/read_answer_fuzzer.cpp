// The reading of a received answer: the head up to the first blank line, the status word
// and the chunked coding. What it promises: a failure is the one "couldn't read" message
// (the other message of an exchange, "couldn't be reached", comes only from the network),
// an answer without a blank line never reads, a reply's body is valid UTF-8, a head that
// does not speak of chunks leaves the body as it came, and a reply sent again, plain or in
// chunks of any sizes, reads back the same; cut before its last chunk it never reads.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/unicode.h"
#include "fuzz_support.h"
#include "gateway/http.h"

namespace {

using kestrin::fuzz::require;

constexpr std::string_view kUnreadable = "Your T-Mobile box sent an answer Kestrin couldn't read.";

// Chunk size lines in the forms a box may write them: either letter case, a leading "+",
// blanks around the number, an extension after ";".
std::string size_line(std::size_t size, std::uint32_t style) {
  constexpr char kLower[] = "0123456789abcdef";
  constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digits = style & 1 ? kUpper : kLower;
  std::string hex;
  do {
    hex.insert(hex.begin(), digits[size % 16]);
    size /= 16;
  } while (size > 0);
  if (style & 2) hex = "+" + hex;
  if (style & 4) hex = " " + hex + "\t";
  if (style & 8) hex += ";name=value";
  return hex + "\r\n";
}

// The body in chunks whose sizes and forms come from `seed`, without the last chunk.
std::string chunks_of(std::string_view body, std::uint32_t seed) {
  std::string out;
  while (!body.empty()) {
    seed = seed * 1664525u +
           1013904223u;  // a small generator of our own: the same run again gives the same
    const std::size_t size = std::min<std::size_t>(body.size(), 1 + (seed >> 8) % 64);
    out += size_line(size, seed >> 24);
    out.append(body.substr(0, size));
    out += "\r\n";
    body.remove_prefix(size);
  }
  return out;
}

void check_reads_back(const kestrin::HttpReply& reply, std::uint32_t seed) {
  const std::string status = kestrin::decimal(std::uint64_t{reply.status});
  const std::string plain =
      kestrin::fill("HTTP/1.1 {} Whatever\r\nContent-Length: 1\r\n\r\n{}", {status, reply.body});
  const kestrin::Result<kestrin::HttpReply> plain_back = kestrin::read_answer(plain);
  require(plain_back && *plain_back == reply, "a plain answer does not read back", plain);

  const std::string head = kestrin::fill(
      "HTTP/1.1 {}\r\nServer: box\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n", {status});
  const std::string chunked = head + chunks_of(reply.body, seed);
  const kestrin::Result<kestrin::HttpReply> chunked_back =
      kestrin::read_answer(chunked + "0\r\nTrailer: x\r\n\r\n");
  require(chunked_back && *chunked_back == reply, "a chunked answer does not read back", chunked);
  require(!kestrin::read_answer(chunked), "a chunked answer without its last chunk reads", chunked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kestrin::Result<kestrin::HttpReply> reply = kestrin::read_answer(bytes);
  const std::size_t blank = bytes.find("\r\n\r\n");
  if (!reply) {
    require(reply.message() == kUnreadable, "not the message of an unreadable answer",
            reply.message());
    return 0;
  }
  require(blank != std::string_view::npos, "an answer without a blank line reads", bytes);
  require(kestrin::is_valid_utf8(reply->body), "the body is not valid UTF-8", reply->body);
  if (kestrin::ascii_lower(bytes.substr(0, blank)).find("chunked") == std::string::npos) {
    require(reply->body == kestrin::decode_utf8_lossy(bytes.substr(blank + 4)),
            "a plain body changed", bytes);
  }
  check_reads_back(*reply, static_cast<std::uint32_t>(size) * 2654435761u);
  return 0;
}
