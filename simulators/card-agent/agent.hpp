// simulators/card-agent/agent.hpp: the card agent's memory and operations: the
// charge and menu paths, the ledger of charges, batches and their vouchers, and
// the faults armed through /__control/. Kept in its folder so that a restart
// (the till restarts the agent after fixing its ini) finds the same ledger.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http_server.hpp"

namespace agent_sim {

/** One misbehaviour, armed through POST /__control/faults (README.md lists the keys). */
struct Fault {
  std::string on = "venta";  // "venta" (charges) or a menu operation "1" … "12"
  std::string name;
  std::optional<std::string> declined;  // the agent's refusal text
  std::string codigo = "05";            // the code sent with `declined`
  long late_ms = 0;
  bool drop = false;
  bool duplicate = false;
  bool full_card = false;
  bool full_card_in_voucher = false;
  std::optional<std::string> not_json;
  int status = 200;  // with `not_json`
  int times = -1;    // -1: until cleared
};

struct AgentConfig {
  std::string folder;       // the agent's own folder: CliSitef.ini and its state file live there
  std::string pinpad_port;  // from CliSitef.ini at start
  int port = 0;
  int pinpad_timeout_ms = 3000;
};

class Agent {
 public:
  explicit Agent(AgentConfig config);
  HttpReply handle(const HttpRequest& req);
  /** The HTTP port kept from an earlier run, or 0. */
  static int remembered_port(const std::string& folder);

 private:
  HttpReply sale(const nlohmann::ordered_json& body, std::size_t log_index);
  HttpReply menu(const nlohmann::ordered_json& body, std::size_t log_index);
  HttpReply control(const HttpRequest& req);
  nlohmann::ordered_json void_charge(const nlohmann::ordered_json& body);
  nlohmann::ordered_json close_or_report(const std::string& op, const std::string& doc);
  nlohmann::ordered_json communication_test();
  HttpReply finish(nlohmann::ordered_json answer, const std::optional<Fault>& fault, std::size_t log_index);
  std::optional<Fault> take_fault(const std::string& on);
  void wait_late(long ms);
  void note_answer(std::size_t log_index, const std::string& how);
  void save_locked();
  void load();
  std::string next_reference_locked();
  nlohmann::ordered_json batch_totals_locked(long batch) const;
  std::string totals_voucher_locked(const std::string& title, long batch, const nlohmann::ordered_json& totals) const;

  AgentConfig config_;
  std::mutex m_;            // everything below
  std::mutex pinpad_m_;     // one question to the pin pad at a time
  std::condition_variable release_cv_;
  std::uint64_t release_generation_ = 0;
  long batch_ = 1;
  long next_reference_ = 100001;
  std::vector<std::string> networks_{"platco"};
  nlohmann::ordered_json ledger_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json voids_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json closes_ = nlohmann::ordered_json::array();
  std::string last_voucher_;
  std::vector<Fault> faults_;
  std::deque<nlohmann::ordered_json> requests_;
  std::uint64_t request_seq_ = 0;
};

}  // namespace agent_sim
