-- Una tasa por par, fuente y día, en lugar de una sola vigente por par y fuente: la tasa
-- que rige depende del día hábil y hace falta conservar las de días anteriores.
DROP INDEX IF EXISTS ux_exchange_rates_latest;
CREATE UNIQUE INDEX ux_exchange_rates_day ON exchange_rates (currency_from, currency_to, source, effective_date);
