// src/printing/spooler_cups.cpp: print queues through CUPS. The scheduler is
// the one CUPS_SERVER (or the client configuration) names; each open printer is
// a connection of its own, closed with it. Without a scheduler the listing is
// empty and the reason goes to the log.
#include <cups/cups.h>

#include "printing/spooler.hpp"
#include "runtime/log.hpp"

namespace velto::printing {
namespace {

// Lists queues and sends raw jobs through libcups, on connections it opens itself. A session takes
// over the connection made for it and keeps the job's id from creation to finish; start, write and
// finish must follow in that order on it, because the data is the body of one request that
// finishing completes. Failures become records that name the CUPS call.
constexpr int kConnectMs = 5000;

std::string last_cups_error() {
  // The library keeps only its latest error, so this must be read before another CUPS call
  // replaces it.
  const char* s = cupsLastErrorString();
  return s ? s : "";
}

PrintersError cups_failure(const std::string& step) {
  const std::string cause = last_cups_error();
  return PrintersError{cause.empty() ? step + " failed" : step + " failed: " + cause};
}

http_t* connect_scheduler() {
  // The 1 asks for a blocking connection; kConnectMs limits the connecting, not the requests made
  // on it later.
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
}

class CupsPrinter final : public PrinterSession {
 public:
  // Takes ownership of the connection, which the destructor closes.
  CupsPrinter(http_t* http, std::string name) : http_(http), name_(std::move(name)) {}
  ~CupsPrinter() override {
    // The cancel needs the connection, so it comes before the close. Job 0 must not get here: CUPS
    // reads it as the queue's current job, which may be someone else's.
    if (job_ != 0 && !finished_) cupsCancelJob2(http_, name_.c_str(), job_, 0);
    httpClose(http_);
  }
  // A copy would close the same connection twice.
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  std::optional<PrintersError> start_document(const std::string& title) override {
    // The id is stored before the document starts, so that a failed start still leaves the
    // destructor a job to cancel.
    job_ = cupsCreateJob(http_, name_.c_str(), title.c_str(), 0, nullptr);
    if (job_ == 0) return cups_failure("cupsCreateJob");
    // The raw format keeps CUPS from converting the bytes, and the final 1 marks this as the job's
    // last document. CONTINUE means that the server is ready for data.
    if (cupsStartDocument(http_, name_.c_str(), job_, title.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
      return cups_failure("cupsStartDocument");
    return std::nullopt;
  }

  std::optional<PrintersError> write(std::span<const std::uint8_t> bytes) override {
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    if (cupsWriteRequestData(http_, data, bytes.size()) != HTTP_STATUS_CONTINUE)
      return cups_failure("cupsWriteRequestData");
    return std::nullopt;
  }

  std::optional<PrintersError> finish_document() override {
    const ipp_status_t status = cupsFinishDocument(http_, name_.c_str());
    // IPP success codes 0 to 2 pass, which includes jobs accepted with some attributes ignored or
    // conflicting.
    if (status > IPP_STATUS_OK_CONFLICTING) return cups_failure("cupsFinishDocument");
    // Set only on success, so a job whose finish failed is cancelled too.
    finished_ = true;
    return std::nullopt;
  }

 private:
  http_t* http_;
  std::string name_;
  int job_ = 0;
  bool finished_ = false;
};

class CupsSpooler final : public Spooler {
 public:
  std::vector<std::string> printer_names() override {
    std::vector<std::string> names;
    http_t* http = connect_scheduler();
    if (!http) {
      log_warn("printing", std::string("CUPS scheduler unreachable at ") + cupsServer() + ": " + last_cups_error());
      return names;
    }
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(http, &dests);
    for (int i = 0; i < n; ++i)  // instances are option sets of a queue, not queues
      if (dests[i].name && !dests[i].instance) names.emplace_back(dests[i].name);
    cupsFreeDests(n, dests);
    httpClose(http);
    return names;
  }

  std::variant<std::unique_ptr<PrinterSession>, PrintersError> open_printer(const std::string& name) override {
    http_t* http = connect_scheduler();
    if (!http) return cups_failure("httpConnect2");
    return std::make_unique<CupsPrinter>(http, name);
  }
};

}  // namespace

std::unique_ptr<Spooler> make_system_spooler() { return std::make_unique<CupsSpooler>(); }

}  // namespace velto::printing
