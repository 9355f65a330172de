// Test helpers for receipt printers: the simulated printer as a child process
// (a loopback TCP port and a pseudo-terminal that record every byte) driven
// through its control lines, and a fake spooler whose queues come from a list
// and whose job fails at any step the test names.
#pragma once

#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "printing/spooler.hpp"
#include "sim_process.hpp"

namespace velto::testing {

class ReceiptPrinterSim {
 public:
  explicit ReceiptPrinterSim(int tcp_port = 0)
      : proc_({VELTO_RECEIPT_PRINTER_SIM, "--tcp-port", std::to_string(tcp_port)}) {
    pty_ = after(proc_.read_line(), "PTY ");
    address_ = after(proc_.read_line(), "TCP ");
  }

  const std::string& pty() const { return pty_; }
  const std::string& address() const { return address_; }  // "127.0.0.1:{port}"

  std::string control(const std::string& line) {
    proc_.send_line(line);
    return proc_.read_line();
  }
  nlohmann::json state() { return nlohmann::json::parse(control("state")); }

  // The state once it has seen `count` TCP connections (it accepts them in its own
  // time, after the till may already have closed its side); as it is after 10 s otherwise.
  nlohmann::json state_after_connections(int count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    nlohmann::json s;
    do {
      s = state();
      if (s["connections"].get<int>() >= count) break;
      ::usleep(10'000);
    } while (std::chrono::steady_clock::now() < give_up);
    return s;
  }

  // The bytes of one channel ("tcp" or "serial") once `count` of them arrived
  // (the printer reads them in its own time); what it holds after 10 s otherwise.
  std::vector<std::uint8_t> received(const std::string& channel, std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string hex;
    do {
      hex = state()[channel].get<std::string>();
      if (hex.size() >= 2 * count) break;
      ::usleep(10'000);
    } while (std::chrono::steady_clock::now() < give_up);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  }

 private:
  static std::string after(const std::string& line, const std::string& prefix) {
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("simulator said: " + line);
    return line.substr(prefix.size());
  }

  SimProcess proc_;
  std::string pty_, address_;
};

// What the fake spooler saw, shared by the fresh spooler of every call.
struct FakeQueues {
  struct Job {
    std::string printer, title;
    std::vector<std::uint8_t> bytes;
    bool finished = false;
  };
  std::vector<std::string> names;
  std::string fail_at;  // "open", "start", "write" or "finish"; empty: none
  int opened = 0, closed = 0;
  std::vector<std::string> opened_names;
  std::vector<Job> jobs;
};

class FakeSpooler final : public printing::Spooler {
 public:
  explicit FakeSpooler(std::shared_ptr<FakeQueues> q) : q_(std::move(q)) {}

  std::vector<std::string> printer_names() override { return q_->names; }

  std::variant<std::unique_ptr<printing::PrinterSession>, printing::PrintersError> open_printer(
      const std::string& name) override {
    if (q_->fail_at == "open") return printing::PrintersError{"open failed"};
    ++q_->opened;
    q_->opened_names.push_back(name);
    return std::make_unique<Session>(q_, name);
  }

 private:
  class Session final : public printing::PrinterSession {
   public:
    Session(std::shared_ptr<FakeQueues> q, std::string name) : q_(std::move(q)), name_(std::move(name)) {}
    ~Session() override { ++q_->closed; }
    std::optional<printing::PrintersError> start_document(const std::string& title) override {
      if (q_->fail_at == "start") return printing::PrintersError{"start failed"};
      q_->jobs.push_back({name_, title, {}, false});
      return std::nullopt;
    }
    std::optional<printing::PrintersError> write(std::span<const std::uint8_t> bytes) override {
      if (q_->fail_at == "write") return printing::PrintersError{"write failed"};
      q_->jobs.back().bytes.assign(bytes.begin(), bytes.end());
      return std::nullopt;
    }
    std::optional<printing::PrintersError> finish_document() override {
      if (q_->fail_at == "finish") return printing::PrintersError{"finish failed"};
      q_->jobs.back().finished = true;
      return std::nullopt;
    }

   private:
    std::shared_ptr<FakeQueues> q_;
    std::string name_;
  };

  std::shared_ptr<FakeQueues> q_;
};

}  // namespace velto::testing
