// simulators/fiscal-printer/main.cpp: a stand-in fiscal printer on a
// pseudo-terminal, written from what the till expects of the device (no till
// code shared). It keeps its state (serial, RIF, counters, Z number, daily
// totals, the tax rates and flags programmed on it, the commands it took),
// answers ENQ, S1, U0X and U0Z (reports in ETB blocks), and takes the document
// and programming commands that the companion program sends, answering ACK or NAK.
// Fresh, it carries the VAT rates of the law (16, 8 and 31 %) and no IGTF (rate
// 0 %, flag 50 off), as a printer leaves its homologation; the document and
// report figures use whatever rates are programmed.
//
// Prints "PTY <path>" on stdout, then reads control lines from stdin (and from
// --control FIFO when given; --exit-on-stdin-eof ends it with its stdin):
//   fault none|noise|eot|badlrc|badblock|stall|silence|cut|nos1
//   fault poweroff N   (N more document commands, then nothing at all, S1
//                       included, until "fault none": the open document is
//                       then gone without a number, as after a power cut)
//   fault zcut         (the next Z closes the day and answers nothing; from
//                       then every report stops after its first block, until
//                       "fault none": a Z the till cannot confirm nor read back)
//   set serial|rif|last_invoice|z_counter V
//   state   (prints one JSON line)   quit
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../common/pseudo_terminal.hpp"

namespace {

constexpr unsigned char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, NAK = 0x15, ETB = 0x17;

struct Totals {  // bolivar cents: exempt, then base and tax per rate (general, reduced, additional)
  std::int64_t v[7] = {0, 0, 0, 0, 0, 0, 0};
  std::int64_t igtf_base = 0, igtf_value = 0;
};

struct ZRecord {
  std::uint64_t number = 0;
  std::string date;  // ddmmyy
  std::uint64_t last_invoice = 0, last_debit = 0, last_credit = 0, last_non_fiscal = 0;
  Totals sales, debit, credit;
};

enum class DocKind { none, invoice, credit, debit, non_fiscal };

// Rates in hundredths of a percent, in the order "PT" programs them.
struct Rates {
  std::int64_t general = 1600, reduced = 800, additional = 3100, igtf = 0;
};

constexpr std::size_t kCommandsKept = 200;  // the record of commands taken keeps the latest ones

struct Printer {
  std::string serial = "ZPA2000343";
  std::string rif = "J-40123456-7";
  std::uint64_t last_invoice = 0, invoices_today = 0, last_debit = 0, last_credit = 0, last_non_fiscal = 0;
  std::uint64_t z_counter = 0;
  Rates rates;
  std::map<std::string, std::string> flags = {{"50", "00"}};  // "PJ": flag number to its two digits
  Totals sales, debit, credit;
  ZRecord last_z;
  DocKind doc = DocKind::none;
  Totals doc_totals;
  // The open document's bases per bucket (exempt, general, reduced, additional) in
  // thousandths of a cent: price × quantity exactly, rounded once per rate at the close.
  std::int64_t doc_base_milli[4] = {0, 0, 0, 0};
  int last_rate = 0;  // bucket of the last item, for a discount
  bool paid = false;  // "1NN" taken while IGTF closes with "199"
  std::string fault = "none";
  int poweroff_after = 0;  // "fault poweroff": document commands still taken before the cut
  bool powered_off = false;
  bool z_cut_done = false;  // "fault zcut": the day was closed without an answer
  std::uint64_t acks_received = 0;       // ACKs taken during the last report
  std::uint64_t report_blocks_sent = 0;  // blocks of the last report
  std::uint64_t commands_accepted = 0;
  std::deque<std::string> received;  // every command frame taken, answered ACK or NAK, oldest first
  std::string state_file;

  bool igtf_programmed() const {
    const auto f = flags.find("50");
    return f != flags.end() && f->second == "01";
  }
} P;

int g_master = -1;

void logf(const std::string& line) { std::fprintf(stderr, "[fiscal-sim] %s\n", line.c_str()); }

std::string pad(std::uint64_t v, int width) {
  char b[32];
  std::snprintf(b, sizeof b, "%0*llu", width, static_cast<unsigned long long>(v));
  return b;
}

std::string now_fmt(const char* f) {
  char b[16];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(b, sizeof b, f, &tm);
  return b;
}

nlohmann::json totals_json(const Totals& t) {
  return {{"exempt", t.v[0]}, {"general_base", t.v[1]}, {"general_tax", t.v[2]}, {"reduced_base", t.v[3]},
          {"reduced_tax", t.v[4]}, {"additional_base", t.v[5]}, {"additional_tax", t.v[6]},
          {"igtf_base", t.igtf_base}, {"igtf_value", t.igtf_value}};
}

nlohmann::json state_json() {
  return {{"serial", P.serial}, {"rif", P.rif}, {"last_invoice", P.last_invoice},
          {"invoices_today", P.invoices_today}, {"last_debit_note", P.last_debit},
          {"last_credit_note", P.last_credit}, {"last_non_fiscal", P.last_non_fiscal},
          {"z_counter", P.z_counter}, {"igtf_programmed", P.igtf_programmed()},
          {"rates", {{"general", P.rates.general}, {"reduced", P.rates.reduced},
                     {"additional", P.rates.additional}, {"igtf", P.rates.igtf}}},
          {"flags", P.flags}, {"commands_received", P.received},
          {"document_open", P.doc != DocKind::none}, {"fault", P.fault}, {"powered_off", P.powered_off}, {"acks_received", P.acks_received},
          {"report_blocks_sent", P.report_blocks_sent}, {"commands_accepted", P.commands_accepted},
          {"sales", totals_json(P.sales)}, {"debit", totals_json(P.debit)}, {"credit", totals_json(P.credit)}};
}

void save_state() {
  if (P.state_file.empty()) return;
  const std::string tmp = P.state_file + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    const std::string s = state_json().dump() + "\n";
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), P.state_file.c_str());
  }
}

void send(const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(g_master, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

unsigned char check_byte(const std::string& body) {
  unsigned char x = ETX;  // the printer folds ETX's value in, even for a block ended by ETB
  for (const char c : body) x ^= static_cast<unsigned char>(c);
  return x;
}

std::string framed(const std::string& body, unsigned char end = ETX) {
  unsigned char lrc = check_byte(body);
  if (P.fault == "badlrc") {
    logf("fault badlrc: sending a wrong check byte");
    lrc ^= 0x5A;
  }
  return std::string(1, static_cast<char>(STX)) + body + static_cast<char>(end) + static_cast<char>(lrc);
}

// The answer of the link's read exchanges, with the armed fault applied.
void answer_frame(const std::string& body) {
  if (P.fault == "silence") return logf("fault silence: no answer");
  if (P.fault == "eot") {
    logf("fault eot: answering EOT");
    return send(std::string(1, static_cast<char>(EOT)));
  }
  if (P.fault == "stall") {
    logf("fault stall: frame stops half way");
    return send(std::string(1, static_cast<char>(STX)) + body.substr(0, body.size() / 2));
  }
  if (P.fault == "noise") {
    logf("fault noise: garbage before STX");
    send("\xAA\x55 ruido \x10\x7F");
  }
  send(framed(body));
}

std::string s1_body() {
  const std::vector<std::string> lines = {
      "S1", P.doc == DocKind::none ? "00" : "01", pad(P.last_invoice, 8), pad(P.invoices_today, 8),
      pad(P.last_debit, 8), "00000000", pad(P.last_credit, 8), "00000000", pad(P.last_non_fiscal, 8), "00000000",
      pad(P.z_counter, 4), "0000", P.rif, P.serial, now_fmt("%H%M%S"), now_fmt("%d%m%y")};
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::string report_body(bool z) {
  ZRecord r;
  if (z) {
    r = P.last_z;
  } else {  // X: the day so far; line 0 is the Z the next close will print
    r.number = P.z_counter + 1;
    r.date = now_fmt("%d%m%y");
    r.last_invoice = P.last_invoice;
    r.last_debit = P.last_debit;
    r.last_credit = P.last_credit;
    r.last_non_fiscal = P.last_non_fiscal;
    r.sales = P.sales;
    r.debit = P.debit;
    r.credit = P.credit;
  }
  std::vector<std::string> l;
  l.push_back(pad(r.number, 4));
  l.push_back(r.date);
  l.push_back(now_fmt("%H%M"));
  l.push_back(pad(r.last_invoice, 8));
  l.push_back(pad(P.invoices_today, 8));
  l.push_back("00000000");
  l.push_back(pad(r.last_debit, 8));
  l.push_back(pad(r.last_credit, 8));
  l.push_back(pad(r.last_non_fiscal, 8));
  for (const Totals* t : {&r.sales, &r.debit, &r.credit})
    for (const auto v : t->v) l.push_back(pad(static_cast<std::uint64_t>(v), 10));
  for (int i = 0; i < 3; ++i) l.push_back("0000000000");
  for (const Totals* t : {&r.sales, &r.debit, &r.credit}) {
    l.push_back(pad(static_cast<std::uint64_t>(t->igtf_base), 10));
    l.push_back(pad(static_cast<std::uint64_t>(t->igtf_value), 10));
  }
  std::string out;
  for (const auto& s : l) out += s + "\n";
  return out;
}

// Waits for the host's ACK after an ENQ or a block; the printer gives up after 2 s.
bool wait_ack() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{g_master, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    unsigned char b;
    if (::read(g_master, &b, 1) != 1) return false;
    if (b == ACK) {
      ++P.acks_received;
      return true;
    }
  }
}

void send_report(bool z) {
  P.acks_received = 0;
  P.report_blocks_sent = 0;
  if (P.fault == "silence") return logf("fault silence: no report");
  const std::string body = report_body(z);
  // Split in the middle of a line so that the reader must join the blocks.
  std::size_t cut = body.size() / 2;
  if (body[cut] == '\n') ++cut;
  const std::string first = body.substr(0, cut), second = body.substr(cut);
  send(std::string(1, static_cast<char>(ENQ)));
  if (!wait_ack()) return logf("report: no ACK to ENQ, abandoned");
  std::string block1 = framed(first, ETB);
  if (P.fault == "badblock") {
    logf("fault badblock: first report block with a wrong check byte");
    block1.back() = static_cast<char>(block1.back() ^ 0x21);
  }
  send(block1);
  ++P.report_blocks_sent;
  if (!wait_ack()) return logf("report: no ACK to block 1, abandoned");
  if (P.fault == "cut") return logf("fault cut: report stops after its first block");
  if (P.fault == "zcut" && P.z_cut_done) return logf("fault zcut: report stops after its first block");
  send(std::string(1, static_cast<char>(ENQ)));
  if (!wait_ack()) return logf("report: no ACK to ENQ, abandoned");
  send(framed(second, ETX));
  ++P.report_blocks_sent;
  logf(std::string("report ") + (z ? "Z" : "X") + " sent in 2 blocks");
}

std::uint64_t digits_value(const std::string& s, std::size_t from, std::size_t n) {
  if (s.size() < from + n) return 0;
  std::uint64_t v = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
  }
  return v;
}

// n / d rounded to the nearest, halves away from zero (d > 0).
std::int64_t div_round(std::int64_t n, std::int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

// The tax of a base in cents at a rate in hundredths of a percent.
std::int64_t tax_of(std::int64_t base_cents, std::int64_t rate) { return div_round(base_cents * rate, 10000); }

// Rate bucket 0 exempt, 1 general, 2 reduced, 3 additional.
void add_item(int bucket, const std::string& body) {
  const std::uint64_t price = digits_value(body, 0, 10);  // cents, without VAT
  const std::uint64_t qty = digits_value(body, 10, 8);    // thousandths
  P.last_rate = bucket;
  P.doc_base_milli[bucket] += static_cast<std::int64_t>(price * qty);
}

// At the close: each rate's base rounded to the cent once, and its tax at the programmed rate.
void settle_doc_totals() {
  const std::int64_t rates[] = {0, P.rates.general, P.rates.reduced, P.rates.additional};
  P.doc_totals.v[0] = div_round(P.doc_base_milli[0], 1000);
  for (int b = 1; b <= 3; ++b) {
    const std::int64_t base = div_round(P.doc_base_milli[b], 1000);
    P.doc_totals.v[b * 2 - 1] = base;
    P.doc_totals.v[b * 2] = tax_of(base, rates[b]);
  }
}

bool all_digits(const std::string& s, std::size_t from, std::size_t n) {
  if (s.size() < from + n) return false;
  for (std::size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "PJ" flag (two digits) value (two digits); "PT" four rate fields of "1" and the
// percent in hundredths on four digits (general, reduced, additional, IGTF); "Pt"
// prints the programmed rates. Any other form is refused and changes nothing.
bool take_programming(const std::string& c) {
  if (c.rfind("PJ", 0) == 0) {
    if (c.size() != 6 || !all_digits(c, 2, 4)) return false;
    P.flags[c.substr(2, 2)] = c.substr(4, 2);
    logf("flag " + c.substr(2, 2) + " = " + c.substr(4, 2));
    return true;
  }
  if (c.rfind("PT", 0) == 0) {
    if (c.size() != 22 || !all_digits(c, 2, 20)) return false;
    std::int64_t* const fields[] = {&P.rates.general, &P.rates.reduced, &P.rates.additional, &P.rates.igtf};
    for (std::size_t i = 0; i < 4; ++i)
      if (c[2 + i * 5] != '1') return false;
    for (std::size_t i = 0; i < 4; ++i) *fields[i] = static_cast<std::int64_t>(digits_value(c, 3 + i * 5, 4));
    logf("rates programmed: " + c.substr(2));
    return true;
  }
  if (c == "Pt") return true;
  return false;
}

void add_to(Totals& t, const Totals& d) {
  for (int i = 0; i < 7; ++i) t.v[i] += d.v[i];
  t.igtf_base += d.igtf_base;
  t.igtf_value += d.igtf_value;
}

bool open_doc(DocKind k) {
  if (P.doc == DocKind::none) {
    P.doc = k;
    P.doc_totals = Totals{};
    for (auto& b : P.doc_base_milli) b = 0;
    P.paid = false;
    return true;
  }
  return P.doc == k;
}

void close_doc() {
  settle_doc_totals();
  switch (P.doc) {
    case DocKind::invoice:
      ++P.last_invoice;
      ++P.invoices_today;
      add_to(P.sales, P.doc_totals);
      logf("invoice " + std::to_string(P.last_invoice) + " printed");
      break;
    case DocKind::credit:
      ++P.last_credit;
      add_to(P.credit, P.doc_totals);
      logf("credit note " + std::to_string(P.last_credit) + " printed");
      break;
    case DocKind::debit:
      ++P.last_debit;
      add_to(P.debit, P.doc_totals);
      logf("debit note " + std::to_string(P.last_debit) + " printed");
      break;
    default:
      break;
  }
  P.doc = DocKind::none;
}

bool fiscal_doc_open() { return P.doc == DocKind::invoice || P.doc == DocKind::credit || P.doc == DocKind::debit; }

// The document and programming commands: true for ACK, false for NAK.
bool take_command(const std::string& c) {
  if (c.empty()) return false;
  const char h = c[0];
  if (h == '!' || h == '"' || h == ' ' || h == '#') {
    if (!open_doc(DocKind::invoice)) return false;
    add_item(h == '!' ? 1 : h == '"' ? 2 : h == '#' ? 3 : 0, c.substr(1));
    return true;
  }
  if ((h == 'd' || h == '`') && c.size() > 1 && c[1] >= '0' && c[1] <= '3') {
    if (!open_doc(h == 'd' ? DocKind::credit : DocKind::debit)) return false;
    add_item(c[1] - '0', c.substr(2));
    return true;
  }
  if (c.rfind("iR*", 0) == 0 || c.rfind("iS*", 0) == 0 || c.rfind("i0", 0) == 0 || c.rfind("iF*", 0) == 0 ||
      c.rfind("iD*", 0) == 0 || c.rfind("iI*", 0) == 0)
    return P.doc == DocKind::none || fiscal_doc_open();
  if (c[0] == '@') return fiscal_doc_open();
  if (c.rfind("q-", 0) == 0) {
    if (!fiscal_doc_open()) return false;
    const auto d = static_cast<std::int64_t>(digits_value(c, 2, 9));  // cents off the last item's rate
    P.doc_base_milli[P.last_rate] -= d * 1000;
    return true;
  }
  if (c == "3") return fiscal_doc_open();
  if (c == "199") {
    if (!fiscal_doc_open() || !P.igtf_programmed()) return false;
    close_doc();
    return true;
  }
  if (c[0] == '2' && c.size() == 15) {  // partial payment: medium, 12-digit amount
    if (!fiscal_doc_open()) return false;
    const auto medium = digits_value(c, 1, 2);
    const auto amount = static_cast<std::int64_t>(digits_value(c, 3, 12));
    if (medium == 20 || medium == 1 || medium == 0) {
      if (medium == 20) {
        P.doc_totals.igtf_base += amount;
        P.doc_totals.igtf_value += tax_of(amount, P.rates.igtf);
      }
    }
    return true;
  }
  if (c[0] == '1' && c.size() == 3) {  // full payment in a medium: the printer takes the rest
    if (!fiscal_doc_open()) return false;
    if (P.igtf_programmed()) {
      P.paid = true;
    } else {
      close_doc();
    }
    return true;
  }
  if (c == "7") {  // void the open document
    if (P.doc == DocKind::none) return false;
    logf("document voided");
    P.doc = DocKind::none;
    return true;
  }
  if (c == "800") return open_doc(DocKind::non_fiscal);
  if (c.rfind("80", 0) == 0 && c.size() >= 3 && (c[2] == '!' || c[2] == '@' || c[2] == '*'))
    return P.doc == DocKind::non_fiscal;
  if (c == "810") {
    if (P.doc != DocKind::non_fiscal) return false;
    ++P.last_non_fiscal;
    P.doc = DocKind::none;
    logf("non-fiscal document " + std::to_string(P.last_non_fiscal) + " printed");
    return true;
  }
  if (c[0] == 'P') {  // programming: refused with sales of the day or an open document
    if (P.invoices_today > 0 || P.doc != DocKind::none) return false;
    return take_programming(c);
  }
  if (c == "I0X") return P.doc == DocKind::none;
  if (c == "I0Z") {
    if (P.doc != DocKind::none) return false;
    ++P.z_counter;
    P.last_z = ZRecord{P.z_counter, now_fmt("%d%m%y"), P.last_invoice, P.last_debit, P.last_credit,
                       P.last_non_fiscal, P.sales, P.debit, P.credit};
    P.sales = P.debit = P.credit = Totals{};
    P.invoices_today = 0;
    logf("Z " + std::to_string(P.z_counter) + " closed");
    return true;
  }
  if (c.rfind("RS", 0) == 0 || c.rfind("RF", 0) == 0) return P.doc == DocKind::none;
  return false;
}

// Whether the armed power cut has the printer dead for this frame; a document
// command counts down the commands it still takes.
bool cut_by_poweroff(bool document_command) {
  if (P.fault != "poweroff") return false;
  if (!P.powered_off && document_command && P.poweroff_after-- <= 0) {
    P.powered_off = true;
    logf("fault poweroff: power cut");
  }
  if (P.powered_off) logf("fault poweroff: no power, nothing answered");
  return P.powered_off;
}

void take_frame(const std::string& body, unsigned char lrc) {
  if (P.fault == "silence") return logf("fault silence: frame ignored");
  const bool document_command = body != "S1" && body != "U0X" && body != "U0Z";
  if (cut_by_poweroff(document_command)) return;
  if (check_byte(body) != lrc) {
    logf("frame with a bad check byte: NAK");
    return send(std::string(1, static_cast<char>(NAK)));
  }
  if (body == "S1") {
    if (P.fault == "nos1") return logf("fault nos1: S1 ignored");
    return answer_frame(s1_body());
  }
  if (body == "U0X" || body == "U0Z") return send_report(body == "U0Z");
  P.received.push_back(body);
  if (P.received.size() > kCommandsKept) P.received.pop_front();
  if (body == "I0Z" && P.fault == "zcut" && !P.z_cut_done && P.doc == DocKind::none) {
    take_command(body);
    ++P.commands_accepted;
    P.z_cut_done = true;
    logf("fault zcut: Z " + std::to_string(P.z_counter) + " closed, no answer sent");
    return save_state();
  }
  const bool ok = take_command(body);
  if (ok) ++P.commands_accepted;
  logf((ok ? "ACK " : "NAK ") + body);
  send(std::string(1, static_cast<char>(ok ? ACK : NAK)));
  save_state();
}

void control(const std::string& line) {
  const auto sp = line.find(' ');
  const std::string verb = line.substr(0, sp);
  const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
  if (verb == "fault") {
    if (P.powered_off) {
      P.powered_off = false;
      if (P.doc != DocKind::none) logf("power back: the open document is lost without a number");
      P.doc = DocKind::none;
    }
    P.fault = rest.empty() ? "none" : rest;
    P.z_cut_done = false;
    if (P.fault.rfind("poweroff", 0) == 0) {
      P.poweroff_after = std::atoi(P.fault.c_str() + 8);
      P.fault = "poweroff";
    }
    logf("fault armed: " + P.fault);
  } else if (verb == "set") {
    const auto sp2 = rest.find(' ');
    const std::string key = rest.substr(0, sp2), value = sp2 == std::string::npos ? "" : rest.substr(sp2 + 1);
    if (key == "serial") P.serial = value;
    if (key == "rif") P.rif = value;
    if (key == "last_invoice") P.last_invoice = std::strtoull(value.c_str(), nullptr, 10);
    // The Z counter and the number its last Z report reads: a printer that has closed N days.
    if (key == "z_counter") P.z_counter = P.last_z.number = std::strtoull(value.c_str(), nullptr, 10);
  } else if (verb == "state") {
    std::printf("%s\n", state_json().dump().c_str());
    std::fflush(stdout);
  } else if (verb == "quit") {
    std::exit(0);
  }
  save_state();
}

// The port the till opens answers at the printer's own speed.
void set_speed(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  ::tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

int main(int argc, char** argv) {
  std::string control_path, link_path;
  bool exit_on_stdin_eof = false;  // the till's scripts hold stdin open for as long as the till runs
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--exit-on-stdin-eof") exit_on_stdin_eof = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--exit-on-stdin-eof") {
      --i;
      continue;
    }
    if (k == "--serial") P.serial = v;
    else if (k == "--rif") P.rif = v;
    else if (k == "--state-file") P.state_file = v;
    else if (k == "--control") control_path = v;
    else if (k == "--link") link_path = v;
    else if (k == "--last-invoice") P.last_invoice = std::strtoull(v.c_str(), nullptr, 10);
  }
  const sim::PseudoTerminal pty = sim::open_pseudo_terminal();
  g_master = pty.master;
  const std::string& slave = pty.slave;
  set_speed(pty.keep);
  if (!link_path.empty()) {
    ::unlink(link_path.c_str());
    if (::symlink(slave.c_str(), link_path.c_str()) != 0) std::perror("symlink");
  }
  const int ctl = sim::open_control_fifo(control_path);
  std::printf("PTY %s\n", slave.c_str());
  std::fflush(stdout);
  save_state();
  logf("listening on " + slave + " serial " + P.serial);

  std::string frame, stdin_line, ctl_line;
  enum { idle, body, lrc } st = idle;
  bool stdin_open = true;
  for (;;) {
    pollfd fds[3] = {{g_master, POLLIN, 0}, {stdin_open ? 0 : -1, POLLIN, 0}, {ctl, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) continue;
    const auto read_lines = [](int fd, std::string& acc) -> bool {
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      acc.append(buf, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = acc.find('\n')) != std::string::npos) {
        control(acc.substr(0, nl));
        acc.erase(0, nl + 1);
      }
      return true;
    };
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      stdin_open = read_lines(0, stdin_line);
      if (!stdin_open && exit_on_stdin_eof) {
        logf("stdin closed: leaving");
        return 0;
      }
    }
    if (ctl >= 0 && (fds[2].revents & POLLIN)) read_lines(ctl, ctl_line);
    if (!(fds[0].revents & POLLIN)) continue;
    unsigned char buf[256];
    const ssize_t n = ::read(g_master, buf, sizeof buf);
    if (n <= 0) continue;
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char b = buf[i];
      if (st == idle) {
        if (b == STX) {
          frame.clear();
          st = body;
        } else if (b == ENQ) {
          if (cut_by_poweroff(false)) continue;
          answer_frame(std::string("\x60\x40", 2));  // the probe's answer: status and error bytes
        }
      } else if (st == body) {
        if (b == ETX) st = lrc;
        else frame.push_back(static_cast<char>(b));
      } else {
        st = idle;
        take_frame(frame, b);
      }
    }
  }
}
