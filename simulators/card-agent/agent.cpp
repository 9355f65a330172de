// simulators/card-agent/agent.cpp: the operations as the till expects the agent to
// answer them (JSON keys codigo, resultado/descripcion, ticket, nroperac, …), the
// vouchers (batch totals in the layout the till reads back), the ledger and the
// control interface. Never logs a card number.
#include "agent.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "pinpad_link.hpp"

namespace agent_sim {
namespace {

using json = nlohmann::ordered_json;

// Answers a till's card charges and menu operations over HTTP, asking a pin pad for the card and
// keeping the results in a JSON ledger. A request enters at handle, which logs it and passes it to
// sale or menu; both take an armed fault, do their work and end in finish, where the fault may
// delay, cut or replace the answer. The control paths arm faults, release held answers and reset
// the memory. Requests share the state behind m_, while pinpad_m_ guards the talk with the pin
// pad. Neither mutex is recursive, so finish must run with m_ free.
constexpr std::size_t kRequestsKept = 5000;
const char* const kStateFile = "e-sitef.state.json";
const char* const kTerminal = "12345678";
const char* const kSerial = "PPC930-8C0001";

void logf(const std::string& line) { std::fprintf(stderr, "[card-agent] %s\n", line.c_str()); }

std::string now_text(const char* format) {
  char b[32];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

std::string iso_now() {
  char b[32];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return b;
}

// Rounds instead of truncating, because a decimal amount is rarely exact in binary: 19.99 * 100
// comes out just under 1999, and a plain cast would lose a cent. Charges are compared and added up
// in these whole cents.
std::int64_t cents_of(double bs) { return std::llround(bs * 100.0); }

/** "1.234,56": bolivars as the vouchers print them. */
std::string bs_text(std::int64_t cents) {
  const bool negative = cents < 0;
  if (negative) cents = -cents;
  std::string whole = std::to_string(cents / 100);
  // Puts the dots in from the right, so an insertion does not shift the positions still to come.
  // For 123456789 cents, "1234567" gets a dot at 4 and then at 1, giving "1.234.567" and finally
  // "1.234.567,89".
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<std::size_t>(i), ".");
  char frac[8];
  std::snprintf(frac, sizeof frac, ",%02lld", static_cast<long long>(cents % 100));
  return (negative ? "-" : "") + whole + frac;
}

std::string pad3(long n) {
  char b[16];
  // The voucher column is three digits wide, so the count wraps: 7 prints as "007" and 1007 prints
  // as "007" too.
  std::snprintf(b, sizeof b, "%03ld", n % 1000);
  return b;
}

// Reads a field as text whether the till sends it quoted or not: 2 and "2" both give "2". A
// missing or null field gives an empty string, which is how sale and void_charge detect a required
// field left out.
std::string text_of(const json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Keeps the length and the last four digits, so a 16-digit number becomes twelve asterisks and
// four digits. Four characters or fewer come back unchanged, which also keeps the subtraction from
// going below zero.
std::string masked(const std::string& pan) {
  return pan.size() <= 4 ? pan : std::string(pan.size() - 4, '*') + pan.substr(pan.size() - 4);
}

std::string brand_of(const std::string& pan) {
  if (pan.empty()) return "TARJETA";
  switch (pan[0]) {
    case '4': return "VISA";
    case '5': return "MASTERCARD";
    case '6': return "MAESTRO";
    default: return "TARJETA";
  }
}

// The caller picks the key because the two paths name their text differently: charges answer under
// "resultado", menu operations under "descripcion".
json refusal(const std::string& key, const std::string& codigo, const std::string& text) {
  return json{{"codigo", codigo}, {key, text}};
}

const json kPinpadError = {{"codigo", "-43"}, {"resultado", "ERROR PINPAD"}};

// Keys left out keep the defaults of Fault, so an empty object arms a fault on "venta" that
// changes nothing and stays until cleared.
Fault parse_fault(const json& b) {
  Fault f;
  if (b.contains("on")) f.on = text_of(b, "on");
  if (b.contains("name")) f.name = text_of(b, "name");
  if (b.contains("declined")) f.declined = text_of(b, "declined");
  if (b.contains("codigo")) f.codigo = text_of(b, "codigo");
  f.late_ms = b.value("lateMs", 0L);
  f.drop = b.value("drop", false);
  f.duplicate = b.value("duplicate", false);
  f.full_card = b.value("fullCard", false);
  f.full_card_in_voucher = b.value("fullCardInVoucher", false);
  if (b.contains("notJson")) {
    // A string becomes the reply body as it stands, true selects the canned HTML page, and false
    // or another type leaves the fault unset.
    const auto& v = b["notJson"];
    if (v.is_string()) f.not_json = v.get<std::string>();
    else if (v.is_boolean() && v.get<bool>()) f.not_json = "<html><body>Servicio no disponible</body></html>";
  }
  f.status = b.value("status", 200);
  f.times = b.value("times", -1);
  return f;
}

// Writes the same keys that parse_fault reads, so a listed fault can be posted back. Settings at
// their default are left out, apart from "on" and "times".
json fault_json(const Fault& f) {
  json j{{"on", f.on}, {"times", f.times}};
  if (!f.name.empty()) j["name"] = f.name;
  // The comma keeps both assignments under the one condition: "codigo" is listed only next to the
  // refusal it belongs to.
  if (f.declined) j["declined"] = *f.declined, j["codigo"] = f.codigo;
  if (f.late_ms) j["lateMs"] = f.late_ms;
  if (f.drop) j["drop"] = true;
  if (f.duplicate) j["duplicate"] = true;
  if (f.full_card) j["fullCard"] = true;
  if (f.full_card_in_voucher) j["fullCardInVoucher"] = true;
  if (f.not_json) j["notJson"] = *f.not_json, j["status"] = f.status;
  return j;
}

std::string describe(const Fault& f) {
  std::string out;
  const auto add = [&out](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  if (f.declined) add("niega «" + *f.declined + "»");
  if (f.late_ms) add("responde tarde (" + std::to_string(f.late_ms) + " ms)");
  if (f.drop) add("corta la conexión");
  if (f.duplicate) add("cobra de nuevo una factura repetida");
  if (f.full_card) add("manda la tarjeta completa y la pista");
  if (f.not_json) add("responde sin JSON");
  return out.empty() ? "sin efecto" : out;
}

HttpReply json_reply(const json& body, int status = 200) {
  HttpReply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

}  // namespace

Agent::Agent(AgentConfig config) : config_(std::move(config)) {
  load();
  std::lock_guard lock(m_);
  save_locked();  // the port at once: a restart finds it even if nothing happened
}

// Static, so the port can be looked up before an Agent exists. A missing file, text that is not
// JSON or a state without a port all give 0.
int Agent::remembered_port(const std::string& folder) {
  std::ifstream in(folder + "/" + kStateFile);
  if (!in) return 0;
  const json state = json::parse(in, nullptr, false);
  return state.is_object() ? state.value("port", 0) : 0;
}

// Runs from the constructor, before another thread can know the object, so it takes no lock. If
// the file is missing or is not a JSON object, the member defaults stay: batch 1, references from
// 100001, an empty ledger. The port is not restored here, since the one in config_ is the one
// saved.
void Agent::load() {
  std::ifstream in(config_.folder + "/" + kStateFile);
  if (!in) return;
  const json s = json::parse(in, nullptr, false);
  if (!s.is_object()) return;
  batch_ = s.value("batch", 1L);
  next_reference_ = s.value("nextReference", 100001L);
  networks_ = s.value("networks", std::vector<std::string>{"platco"});
  ledger_ = s.value("ledger", json::array());
  voids_ = s.value("voids", json::array());
  closes_ = s.value("closes", json::array());
  last_voucher_ = s.value("lastVoucher", std::string());
}

// Written whole to a new file and renamed over the old: a kill mid-write leaves the last good copy.
void Agent::save_locked() {
  const json s{{"port", config_.port},         {"batch", batch_},   {"nextReference", next_reference_},
               {"networks", networks_},         {"ledger", ledger_}, {"voids", voids_},
               {"closes", closes_},             {"lastVoucher", last_voucher_}};
  const std::string path = config_.folder + "/" + kStateFile, tmp = path + ".tmp";
  {
    // The inner block matters: leaving it flushes and closes the stream, so the rename moves a
    // finished file and not one with text still in its buffer.
    std::ofstream out(tmp, std::ios::trunc);
    out << s.dump(1);
  }
  std::rename(tmp.c_str(), path.c_str());
}

// Charges and voids draw from this one counter, so a void's operation number differs from that of
// the charge it cancels. The caller must hold m_ and save afterwards, or a restart would hand out
// the same number again.
std::string Agent::next_reference_locked() { return std::to_string(next_reference_++); }

HttpReply Agent::handle(const HttpRequest& req) {
  if (req.path.rfind("/__control/", 0) == 0) return control(req);
  const bool is_sale = req.path == "/api/ventaTransaccion";
  // Unknown paths and wrong methods are turned away before the log below, so they do not show up
  // under /__control/requests; control calls do not either.
  if (!is_sale && req.path != "/api/menuTransaccion") return json_reply({{"message", "No existe"}}, 404);
  if (req.method != "POST") return json_reply({{"message", "Sólo POST"}}, 405);
  // With exceptions off, bad JSON yields a discarded value that fails is_object. The raw text is
  // logged first, so a malformed request can still be inspected, and it uses up no armed fault.
  const json body = json::parse(req.body, nullptr, false);
  std::uint64_t seq;
  {
    std::lock_guard lock(m_);
    seq = ++request_seq_;
    json entry{{"seq", seq}, {"path", req.path}, {"body", req.body}, {"at", iso_now()}, {"answer", "pendiente"}};
    if (body.is_object() && body.contains("opmenu")) entry["opmenu"] = text_of(body, "opmenu");
    requests_.push_back(entry);
    // The oldest entry goes once the log passes 5000. Entries are therefore found by their seq and
    // not by position, which shifts after a pop.
    if (requests_.size() > kRequestsKept) requests_.pop_front();
  }
  if (!body.is_object()) {
    note_answer(seq, "a tiempo");
    return json_reply(refusal("resultado", "-1", "TODOS LOS CAMPOS SON REQUERIDOS"), 400);
  }
  return is_sale ? sale(body, seq) : menu(body, seq);
}

// The fault armed first for an operation wins. It is copied before the erase, since erasing
// destroys the element. With times at 2 it serves two requests and is gone; at -1 the countdown is
// skipped and it stays until cleared.
std::optional<Fault> Agent::take_fault(const std::string& on) {
  std::lock_guard lock(m_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->on != on) continue;
    Fault f = *it;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    logf("falla " + (f.name.empty() ? "" : "«" + f.name + "» ") + "en " + on + ": " + describe(f));
    return f;
  }
  return std::nullopt;
}

// Searches from the newest entry, where a request in progress is most likely to be. If the entry
// has been pushed out or a reset emptied the log, nothing happens.
void Agent::note_answer(std::size_t seq, const std::string& how) {
  std::lock_guard lock(m_);
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
    if ((*it)["seq"] == seq) {
      (*it)["answer"] = how;
      return;
    }
}

// Holds the request's thread until the time is up or a release arrives, whichever is first.
// Waiting gives m_ back, so other requests and the release call itself can go on.
void Agent::wait_late(long ms) {
  std::unique_lock lock(m_);
  // Comparing with the count at the start means one release frees every answer held at that
  // moment, while answers held later still wait. It also makes a spurious wake-up harmless.
  const auto generation = release_generation_;
  release_cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return release_generation_ != generation; });
}

// Applies the fault to an answer whose work is already done, so a delayed or cut reply can hide a
// charge that is in the ledger. The order counts: the delay comes first, then the cut, then the
// non-JSON body. A fault with both a delay and drop waits and then closes without replying.
HttpReply Agent::finish(json answer, const std::optional<Fault>& fault, std::size_t seq) {
  if (fault && fault->late_ms > 0) {
    note_answer(seq, "retenida");
    wait_late(fault->late_ms);
  }
  if (fault && fault->drop) {
    note_answer(seq, "cortada");
    return HttpReply{200, "", "", true};
  }
  if (fault && fault->not_json) {
    note_answer(seq, "no json");
    return HttpReply{fault->status, "text/html; charset=utf-8", *fault->not_json, false};
  }
  note_answer(seq, fault && fault->late_ms > 0 ? "tarde" : "a tiempo");
  return json_reply(answer);
}

HttpReply Agent::sale(const json& body, std::size_t seq) {
  // Taken before the fields are checked, so a request refused for a missing field also uses up one
  // of the fault's times, and its refusal passes through the same delay or cut.
  const auto fault = take_fault("venta");
  const std::string invoice = text_of(body, "saleInvoice"), cedula = text_of(body, "cedula"),
                    tarjeta = text_of(body, "tarjeta"), tipo = text_of(body, "tipo");
  const auto value = body.find("value");
  // The amount must be a JSON number: "10.00" in quotes is refused, although the other fields may
  // come quoted or bare.
  if (invoice.empty() || cedula.empty() || tarjeta.empty() || value == body.end() || !value->is_number())
    return finish(refusal("resultado", "-1", "TODOS LOS CAMPOS SON REQUERIDOS"), fault, seq);
  if (!all_digits(cedula)) return finish(refusal("resultado", "-1", "CEDULA INVALIDA"), fault, seq);
  if (tarjeta != "2" && tarjeta != "3") return finish(refusal("resultado", "-1", "TODOS LOS CAMPOS SON REQUERIDOS"), fault, seq);
  if (tipo != "1" && tipo != "2" && tipo != "3") return finish(refusal("resultado", "-1", "VALIDE EL TIPO DE CUENTA"), fault, seq);
  const std::int64_t cents = cents_of(value->get<double>());
  if (cents <= 0) return finish(refusal("resultado", "5173999", "MONTO NO AUTORIZADO"), fault, seq);
  const bool charge_again = fault && fault->duplicate;

  // The same invoice and amount again, already charged: the earlier answer, no new money.
  if (!charge_again) {
    // The answer is copied out so that the lock ends with the block. finish locks m_ again, and
    // calling it from inside the loop would deadlock.
    std::optional<json> again;
    {
      std::lock_guard lock(m_);
      // The batch is not compared, so a repeat is recognised even after its batch was closed. A
      // voided charge does not count, which lets the same invoice be charged anew.
      for (auto& c : ledger_)
        if (c["invoiceNumber"] == invoice && c["amountCents"] == cents && !c["voided"].get<bool>()) {
          c["repeats"] = c["repeats"].get<int>() + 1;
          save_locked();
          logf("factura " + invoice + " repetida: se repite la respuesta de la operación " + c["reference"].get<std::string>());
          again = c["reply"];
          break;
        }
    }
    if (again) return finish(*again, fault, seq);
  }

  std::optional<std::string> read;
  {
    // Held just for the exchange, so two tills' questions cannot mix on the pin pad. m_ stays free
    // meanwhile, and control calls work while the customer handles the card.
    std::lock_guard pinpad(pinpad_m_);
    char amount[32];
    // The pin pad gets a plain decimal built from whole cents: 1234 cents of a debit charge are
    // sent as "TARJETA 12.34 DEBITO".
    std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
    read = ask_pinpad(config_.pinpad_port, std::string("TARJETA ") + amount + (tarjeta == "3" ? " CREDITO" : " DEBITO"),
                      config_.pinpad_timeout_ms);
  }
  if (!read || read->rfind("LEIDA ", 0) != 0) {
    // These two replies are the customer's doing and have refusals of their own. Silence and
    // replies of another form fall through to the pin pad error.
    if (read && *read == "CANCELADA") return finish(refusal("resultado", "-2", "OPERACION ANULADA"), fault, seq);
    if (read && *read == "CLAVE_INVALIDA") return finish(refusal("resultado", "55", "CLAVE INVALIDA"), fault, seq);
    logf("el pinpad no responde en «" + config_.pinpad_port + "»");
    return finish(kPinpadError, fault, seq);
  }
  // Skips the six characters of "LEIDA ". What follows is split on spaces into number, nature and
  // track; words that are absent leave their strings empty.
  std::istringstream words(read->substr(6));
  std::string pan, nature, track;
  words >> pan >> nature >> track;
  // Refuses only after the card was read, so the till goes through the whole pin pad step first.
  // Nothing is written to the ledger and no operation number is spent.
  if (fault && fault->declined) return finish(refusal("resultado", fault->codigo, *fault->declined), fault, seq);

  // The card read decides between credit and debit, not the "tarjeta" the till asked for. The
  // ledger keeps both, as cardType and requestedCard, so a mismatch can be seen.
  const bool credit = nature == "CREDITO";
  const std::string brand = brand_of(pan) + (credit ? " CREDITO" : " DEBITO");
  const bool full = fault && (fault->full_card || fault->full_card_in_voucher);
  json answer;
  {
    std::lock_guard lock(m_);
    // Looked up under the same lock that adds the entry, so the flag matches the ledger at the
    // moment of writing.
    bool duplicate = false;
    for (const auto& c : ledger_)
      if (c["invoiceNumber"] == invoice && c["amountCents"] == cents && !c["voided"].get<bool>()) duplicate = true;
    const std::string reference = next_reference_locked();
    char auth[8];
    // The counter has already moved past this charge's reference. For reference 100001 it stands
    // at 100002, and 100002 * 7919 = 791915838 leaves "915838" as the authorisation.
    std::snprintf(auth, sizeof auth, "%06ld", (next_reference_ * 7919L) % 1000000L);
    // Builds the text around whichever card number it is given, so the masked voucher and the one
    // a fault asks for differ in nothing but that number, unless the clock ticks between the two
    // calls.
    const auto voucher_with = [&](const std::string& shown) {
      std::string v = "        COMPROBANTE DE PAGO\n";
      v += "FARMACIA DEMO\nTERMINAL: " + std::string(kTerminal) + "  LOTE: " + std::to_string(batch_) + "\n";
      v += "FECHA: " + now_text("%d/%m/%y") + "  HORA: " + now_text("%H:%M:%S") + "\n";
      v += std::string(credit ? "COMPRA CREDITO" : "COMPRA DEBITO") + "\n";
      v += brand + " " + shown + "\n";
      v += "MONTO Bs: " + bs_text(cents) + "\n";
      v += "NRO. OPERACION: " + reference + "  AUTORIZ.: " + auth + "\n";
      v += "TRANSACCION APROBADA\n";
      return v;
    };
    const std::string voucher = voucher_with(masked(pan));
    answer = {{"codigo", "0"},
              {"resultado", "TRANSACCION APROBADA"},
              {"ticket", fault && fault->full_card_in_voucher ? voucher_with(pan) : voucher},
              {"nroperac", reference},
              {"nrautor", auth},
              {"numerotarjeta", full ? pan : masked(pan)},
              {"tipotarjeta", brand},
              {"lote", std::to_string(batch_)},
              {"bancotarjeta", credit ? "BANESCO" : "BANCO DE VENEZUELA"},
              {"bancoadquiriente", "PLATCO"},
              {"tipotrx", credit ? "COMPRA CREDITO" : "COMPRA DEBITO"}};
    if (full) answer["pista2"] = track;
    // The ledger keeps the masked answer: a leak is the answer's fault, not the ledger's.
    json kept = answer;
    // A repeated invoice is answered from this copy, so the repeat carries the masked number and
    // no track even when the first answer had them in full.
    kept["numerotarjeta"] = masked(pan);
    kept.erase("pista2");
    kept["ticket"] = voucher;
    ledger_.push_back({{"seq", ledger_.size() + 1},
                       {"invoiceNumber", invoice},
                       {"amountBs", static_cast<double>(cents) / 100.0},
                       {"amountCents", cents},
                       {"reference", reference},
                       {"authCode", auth},
                       {"batch", std::to_string(batch_)},
                       {"cardType", credit ? "credito" : "debito"},
                       {"requestedCard", tarjeta},
                       {"cardLast4", pan.size() >= 4 ? pan.substr(pan.size() - 4) : pan},
                       {"voided", false},
                       {"duplicate", duplicate},
                       {"repeats", 0},
                       {"at", iso_now()},
                       {"reply", kept}});
    // The masked voucher is the one kept, so a reprint through menu operation 2 does not show the
    // full number. Saving comes before finish, so a charge whose reply is cut is on disk and the
    // till's retry finds it.
    last_voucher_ = voucher;
    save_locked();
    logf("cobro aprobado: factura " + invoice + ", Bs " + bs_text(cents) + ", operación " + reference +
         (duplicate ? " (factura repetida: cobrada de nuevo)" : ""));
  }
  return finish(answer, fault, seq);
}

HttpReply Agent::menu(const json& body, std::size_t seq) {
  const std::string op = text_of(body, "opmenu");
  const auto fault = take_fault(op);
  // Menu refusals come before the operation runs, so a declined void or close changes nothing.
  // Other faults act in finish, after the operation has taken effect.
  if (fault && fault->declined) return finish(refusal("descripcion", fault->codigo, *fault->declined), fault, seq);
  json answer;
  if (op == "1") answer = communication_test();
  else if (op == "2") {
    // The lock covers this branch alone; the functions called by the other branches take their own
    // locks, and finish needs m_ free.
    std::lock_guard lock(m_);
    answer = last_voucher_.empty() ? refusal("descripcion", "1", "SIN COMPROBANTE")
                                   : json{{"codigo", "0"}, {"descripcion", "REIMPRESION"}, {"ticket", last_voucher_}};
  } else if (op == "3") answer = void_charge(body);
  else if (op == "5" || op == "6" || op == "11" || op == "12") answer = close_or_report(op, text_of(body, "doc"));
  else answer = refusal("descripcion", "-1", "OPCION INVALIDA");
  return finish(answer, fault, seq);
}

// Asks the pin pad itself, so "SITEF ACTIVO" means that it answered just now with a text starting
// with "LISTO".
json Agent::communication_test() {
  std::optional<std::string> hello;
  {
    std::lock_guard pinpad(pinpad_m_);
    hello = ask_pinpad(config_.pinpad_port, "HOLA", config_.pinpad_timeout_ms);
  }
  if (hello && hello->rfind("LISTO", 0) == 0) return {{"codigo", "0"}, {"descripcion", "SITEF ACTIVO"}};
  logf("el pinpad no responde en «" + config_.pinpad_port + "»");
  return refusal("descripcion", "-43", "ERROR PINPAD");
}

// A void gives back a whole charge of the open batch, found by its operation number.
json Agent::void_charge(const json& body) {
  const std::string doc = text_of(body, "doc"), tarjeta = text_of(body, "tarjeta");
  const auto monto = body.find("monto");
  if (doc.empty() || (tarjeta != "1" && tarjeta != "2") || monto == body.end() || !monto->is_number())
    return refusal("descripcion", "-1", "TODOS LOS CAMPOS SON REQUERIDOS");
  std::optional<std::string> hello;
  {
    std::lock_guard pinpad(pinpad_m_);
    hello = ask_pinpad(config_.pinpad_port, "HOLA", config_.pinpad_timeout_ms);
  }
  // The pin pad must be present although no card is read. Its lock is released before m_ is taken,
  // so the two are not held together and cannot block each other.
  if (!hello || hello->rfind("LISTO", 0) != 0) return refusal("descripcion", "-43", "ERROR PINPAD");
  std::lock_guard lock(m_);
  const std::int64_t cents = cents_of(monto->get<double>());
  for (auto& c : ledger_) {
    // All four must hold: same operation number, not yet voided, open batch, and the exact amount
    // in cents. A partial amount therefore ends in "DOCUMENTO INCORRECTO", as does a second void
    // of the same charge.
    if (c["reference"] != doc || c["voided"].get<bool>() || c["batch"] != std::to_string(batch_) ||
        c["amountCents"] != cents)
      continue;
    const std::string reference = next_reference_locked();
    const bool credit = c["cardType"] == "credito";
    std::string voucher = "        ANULACION\nFARMACIA DEMO\nTERMINAL: " + std::string(kTerminal) +
                          "  LOTE: " + std::to_string(batch_) + "\n";
    voucher += "FECHA: " + now_text("%d/%m/%y") + "  HORA: " + now_text("%H:%M:%S") + "\n";
    voucher += std::string(credit ? "ANULACION CREDITO" : "ANULACION DEBITO") + "\n";
    voucher += "****" + c["cardLast4"].get<std::string>() + "\nMONTO Bs: " + bs_text(cents) + "\n";
    voucher += "OPERACION ANULADA: " + doc + "\nNRO. OPERACION: " + reference + "\nANULACION APROBADA\n";
    // The charge stays in the ledger, only marked. batch_totals_locked still counts it, and the
    // entry in voids_ adds the second transaction.
    c["voided"] = true;
    c["voidReference"] = reference;
    voids_.push_back({{"reference", reference}, {"of", doc}, {"batch", std::to_string(batch_)},
                      {"amountBs", static_cast<double>(cents) / 100.0}, {"cardType", c["cardType"]}, {"at", iso_now()}});
    last_voucher_ = voucher;
    save_locked();
    logf("anulada la operación " + doc + " con la " + reference);
    return {{"codigo", "0"},
            {"descripcion", "ANULACION APROBADA"},
            {"ticket", voucher},
            {"nroperac", reference},
            {"nrautor", c["authCode"]},
            {"lote", std::to_string(batch_)},
            {"numerotarjeta", "****" + c["cardLast4"].get<std::string>()},
            {"tipotrx", credit ? "ANULACION CREDITO" : "ANULACION DEBITO"}};
  }
  return refusal("descripcion", "12", "DOCUMENTO INCORRECTO");
}

// The terminal's count includes voids (each a transaction of its own) while its amount is net.
json Agent::batch_totals_locked(long batch) const {
  const std::string b = std::to_string(batch);
  std::int64_t credit = 0, debit = 0;
  long credit_count = 0, debit_count = 0;
  for (const auto& c : ledger_) {
    if (c["batch"] != b) continue;
    const bool is_credit = c["cardType"] == "credito";
    (is_credit ? credit_count : debit_count) += 1;
    if (!c["voided"].get<bool>()) (is_credit ? credit : debit) += c["amountCents"].get<std::int64_t>();
  }
  for (const auto& v : voids_)
    if (v["batch"] == b) (v["cardType"] == "credito" ? credit_count : debit_count) += 1;
  return {{"creditCents", credit}, {"debitCents", debit}, {"creditCount", credit_count}, {"debitCount", debit_count}};
}

std::string Agent::totals_voucher_locked(const std::string& title, long batch, const json& t) const {
  const std::int64_t credit = t["creditCents"], debit = t["debitCents"];
  char verifier[16];
  // Mixes batch and net total and keeps the low 24 bits as six hex digits, so the same figures
  // give the same code. Batch 1 with 1000 cents gives 377D99.
  std::snprintf(verifier, sizeof verifier, "%06llX",
                static_cast<unsigned long long>((static_cast<std::uint64_t>(batch) * 2654435761ULL +
                                                 static_cast<std::uint64_t>(credit + debit)) & 0xFFFFFFULL));
  std::string v = "        " + title + "\nFARMACIA DEMO\n";
  v += "Terminal  Lote  S/N POS\n";
  v += std::string(kTerminal) + "  " + std::to_string(batch) + "  " + kSerial + "\n";
  v += "FECHA: " + now_text("%d/%m/%y") + "  HORA: " + now_text("%H:%M:%S") + "\n";
  v += pad3(t["creditCount"].get<long>()) + " TOTAL CREDITO  Bs " + bs_text(credit) + "\n";
  v += pad3(t["debitCount"].get<long>()) + " TOTAL DEBITO  Bs " + bs_text(debit) + "\n";
  v += "Total TDC  Bs " + bs_text(credit) + "\n";
  v += "Total TDD  Bs " + bs_text(debit) + "\n";
  v += "Total TDC+TDD  Bs " + bs_text(credit + debit) + "\n";
  v += std::string("CODIGO VERIFICADOR: ") + verifier + "\n";
  return v;
}

// Operations 5 and 11 are for platco, 6 and 12 for consorcio; the first of each pair closes the
// batch and the second only reports. A report leaves the batch open but becomes the voucher that a
// reprint returns.
json Agent::close_or_report(const std::string& op, const std::string& doc) {
  const std::string network = op == "5" || op == "11" ? "platco" : "consorcio";
  const bool close = op == "5" || op == "6";
  std::lock_guard lock(m_);
  bool affiliated = false;
  for (const auto& n : networks_) affiliated = affiliated || n == network;
  if (!affiliated) return refusal("descripcion", "-5", "Terminal no Registrado");
  const json totals = batch_totals_locked(batch_);
  const std::string upper = network == "platco" ? "PLATCO" : "CONSORCIO";
  if (!close) {
    const std::string voucher = totals_voucher_locked("REPORTE DE TOTALES " + upper, batch_, totals);
    last_voucher_ = voucher;
    save_locked();
    return {{"codigo", "0"}, {"descripcion", "REPORTE DE TOTALES"}, {"ticket", voucher}, {"lote", std::to_string(batch_)}};
  }
  // Counts decide, not amounts: a batch whose charges were all voided nets zero but still has
  // transactions and can be closed. FORZADO does not get round this check.
  if (totals["creditCount"].get<long>() + totals["debitCount"].get<long>() == 0)
    return refusal("descripcion", "3", "LOTE VACIO");
  const bool forced = doc == "FORZADO";
  const std::string voucher =
      totals_voucher_locked(std::string(forced ? "CIERRE FORZADO " : "CIERRE DE LOTE ") + upper, batch_, totals) +
      "CIERRE APROBADO\n";
  // Moves on only after the voucher was built with the old number. Ledger entries stay and keep
  // their batch, which takes them out of the next totals and out of reach of void_charge.
  const long closed = batch_++;
  closes_.push_back({{"batch", std::to_string(closed)}, {"network", network}, {"forced", forced},
                     {"creditBs", totals["creditCents"].get<double>() / 100.0},
                     {"debitBs", totals["debitCents"].get<double>() / 100.0}, {"at", iso_now()}});
  last_voucher_ = voucher;
  save_locked();
  logf("lote " + std::to_string(closed) + (forced ? " cerrado a la fuerza" : " cerrado") + "; sigue el " + std::to_string(batch_));
  return {{"codigo", "0"}, {"descripcion", "CIERRE DE LOTE APROBADO"}, {"ticket", voucher}, {"lote", std::to_string(closed)}};
}

HttpReply Agent::control(const HttpRequest& req) {
  const std::string what = req.path.substr(std::string("/__control/").size());
  // An empty body counts as an empty object, so GET, DELETE and release calls need not send one.
  const json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
  if (!body.is_object()) return json_reply({{"message", "El cuerpo no es un objeto JSON."}}, 400);
  // Held until the reply is built, so a state listing is consistent in itself. Branches here must
  // not call functions that lock m_, such as take_fault or note_answer.
  std::lock_guard lock(m_);
  if (what == "state" && req.method == "GET") {
    json faults = json::array();
    for (const auto& f : faults_) faults.push_back(fault_json(f));
    return json_reply({{"pid", ::getpid()},          {"port", config_.port},   {"folder", config_.folder},
                       {"pinpadPort", config_.pinpad_port}, {"batch", std::to_string(batch_)},
                       {"networks", networks_},      {"ledger", ledger_},      {"voids", voids_},
                       {"closes", closes_},          {"faults", faults},       {"requests", requests_.size()}});
  }
  if (what == "ledger" && req.method == "GET") return json_reply(ledger_);
  if (what == "requests" && req.method == "GET") return json_reply(json(requests_));
  if (what == "faults") {
    // DELETE empties the list and POST adds to its end, behind faults already armed for the same
    // operation. Each method gets the resulting list back.
    if (req.method == "DELETE") faults_.clear();
    else if (req.method == "POST") {
      faults_.push_back(parse_fault(body));
      logf("falla armada en " + faults_.back().on + ": " + describe(faults_.back()));
    }
    json faults = json::array();
    for (const auto& f : faults_) faults.push_back(fault_json(f));
    return json_reply(faults);
  }
  if (what == "release" && req.method == "POST") {
    // Changed under m_ before the notify, so a waiting answer cannot check the old count and then
    // miss the wake-up.
    ++release_generation_;
    release_cv_.notify_all();
    return json_reply({{"released", true}});
  }
  if (what == "terminal" && req.method == "POST") {
    // The batch number may come as text or as a number. Charges already in the ledger keep the
    // batch they were made in, so after a change they leave the open batch's totals.
    if (body.contains("lote")) batch_ = body["lote"].is_string() ? std::stol(body["lote"].get<std::string>()) : body["lote"].get<long>();
    if (body.contains("redes")) networks_ = body["redes"].get<std::vector<std::string>>();
    save_locked();
    return json_reply({{"batch", std::to_string(batch_)}, {"networks", networks_}});
  }
  if (what == "reset" && req.method == "POST") {
    batch_ = 1;
    next_reference_ = 100001;
    networks_ = {"platco"};
    ledger_ = json::array();
    voids_ = json::array();
    closes_ = json::array();
    last_voucher_.clear();
    faults_.clear();
    requests_.clear();
    // Answers still held are let go as well. request_seq_ is not set back, so a request from
    // before the reset cannot mark a new log entry as its own.
    ++release_generation_;
    release_cv_.notify_all();
    save_locked();
    return json_reply({{"reset", true}});
  }
  return json_reply({{"message", "No existe"}}, 404);
}

}  // namespace agent_sim
