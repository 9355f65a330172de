// Test helpers for receipt printers: the simulated printer as a child process
// (a loopback TCP port and a pseudo-terminal that record every byte) driven
// through its control lines, and a fake spooler whose queues come from a list
// and whose job fails at any step the test names.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "printing/spooler.hpp"

extern char** environ;

namespace velto::testing {

class ReceiptPrinterSim {
 public:
  explicit ReceiptPrinterSim(int tcp_port = 0) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> all = {VELTO_RECEIPT_PRINTER_SIM, "--tcp-port", std::to_string(tcp_port)};
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, all[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (rc != 0) throw std::runtime_error("spawn receipt printer simulator");
    pty_ = after(read_line(), "PTY ");
    address_ = after(read_line(), "TCP ");
  }
  ~ReceiptPrinterSim() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(to_);
    ::close(from_);
  }
  ReceiptPrinterSim(const ReceiptPrinterSim&) = delete;
  ReceiptPrinterSim& operator=(const ReceiptPrinterSim&) = delete;

  const std::string& pty() const { return pty_; }
  const std::string& address() const { return address_; }  // "127.0.0.1:{port}"

  std::string control(const std::string& line) {
    const std::string l = line + "\n";
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("control");
    return read_line();
  }
  nlohmann::json state() { return nlohmann::json::parse(control("state")); }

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
  std::string read_line() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("simulator silent");
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char b[4096];
      const ssize_t n = ::read(from_, b, sizeof b);
      if (n <= 0) throw std::runtime_error("simulator gone");
      buf_.append(b, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pty_, address_, buf_;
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
