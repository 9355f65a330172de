// src/hka_native/fiscal_reading.hpp: the read-only exchanges with the fiscal
// printer: status ("S1") and the X or Z report, each answering the JSON object
// of `hka_status` / `hka_report`. Printer or port failures are answers with `ok`
// false, never exceptions. Blocking: run on a blocking worker.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "hka_native/fiscal_port.hpp"
#include "hka_protocol/status.hpp"

namespace velto::hka {

struct ReadingTimings {
  std::chrono::milliseconds status{5000};  // the whole "S1" exchange
  std::chrono::milliseconds report{15000};  // the report, from its request
  std::chrono::milliseconds turn{kTurnWait};  // for the port, before the exchange
};

// "S1" on an open port: the status, or a failure text of the link
// ("La impresora no respondió al status S1." when no frame came).
Result<S1Status> query_status_s1(FiscalPort& port, Deadline deadline);

nlohmann::json read_fiscal_status(const std::string& port, const ReadingTimings& t = {});

// `kind` as the page sent it: "Z"/"z" read the last Z report, anything else the X.
// A report that did not arrive whole, or whose blocks fail their check byte, is
// answered `ok` false: zeros read from silence must never pass for a report.
nlohmann::json read_fiscal_report(const std::string& port, const std::optional<std::string>& kind,
                                  const ReadingTimings& t = {});

}  // namespace velto::hka
