// src/lib/commands_printing.cpp: decode, then hand over to src/printing on a
// blocking worker. A fresh spooler per call: nothing is kept between calls.
#include "lib/commands_printing.hpp"

#include "printing/raw_print.hpp"

namespace velto {

using Json = nlohmann::json;
using Body = asio::awaitable<Result<Json>>;

// The work captures references to this task's locals, which live until the
// worker is done (see commands_hka.cpp on owning captures under g++ 12).
Body raw_print_command(const Args& a, CommandContext& ctx, const CommandSpec& self) {
  VELTO_CO_TRY(mode, a.text("mode"));
  VELTO_CO_TRY(target, a.text("target"));
  VELTO_CO_TRY(data, a.bytes("data"));
  auto work = [&mode, &target, &data, &ctx]() -> Result<Json> {
    const auto spooler = ctx.make_spooler();
    auto printed = printing::raw_print(mode, target, data, *spooler);
    if (!printed) return std::move(printed).error();
    return Json("ok");
  };
  co_return co_await run_on_worker(ctx, self, work);
}

Body list_printers_command(const Args&, CommandContext& ctx, const CommandSpec& self) {
  auto work = [&ctx]() -> Result<Json> {
    const auto spooler = ctx.make_spooler();
    return Json(printing::list_printers(*spooler));
  };
  co_return co_await run_on_worker(ctx, self, work);
}

}  // namespace velto
