// libFuzzer target for the fiscal printer's parsers: any bytes from the wire
// must neither crash the frame check, the S1 and report parsers or the report
// stream, nor produce JSON text that cannot be written (invalid UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "hka_protocol/frame.hpp"
#include "hka_protocol/report.hpp"
#include "hka_protocol/status.hpp"
#include "hka_protocol/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velto::hka;
  const std::span<const std::uint8_t> bytes(data, size);

  auto frame = parse_frame(bytes);
  if (frame.ok() && frame.value().size() + 3 > size) std::abort();  // a body never outgrows its frame

  const S1Status status = parse_status_s1(bytes);
  (void)status_json(status).dump();  // throws (and so fails) on invalid UTF-8

  ReportStream stream;
  std::size_t fed = 0;
  for (const auto b : bytes) {
    ++fed;
    if (stream.feed(b) == ReportStream::Step::end) break;
  }
  if (stream.raw().size() != fed || stream.text().size() > fed) std::abort();

  const ReportFields fields = parse_report_fields(stream.text());
  (void)report_to_json(size % 2 == 0, status, fields, stream.raw()).dump();
  (void)format_printer_datetime(decode_utf8_lossy(bytes), decode_utf8_lossy(bytes));
  return 0;
}
