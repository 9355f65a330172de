-- Días feriados bancarios (para el día hábil de la tasa) y limpieza de lo que ya no se usa.
-- Las versiones 52 y 53 no existen: nunca se publicaron y ninguna base las tiene.
CREATE TABLE bank_holidays (
  date TEXT PRIMARY KEY,                        -- YYYY-MM-DD
  name TEXT NOT NULL
);

-- Solo quedan las fuentes 'BCV' y 'manual'; las demás tasas ya no rigen nada.
DELETE FROM exchange_rates WHERE source NOT IN ('BCV', 'manual');

-- El precio efectivo y el factor de revalorización ya no se guardan: el precio sale de
-- current_price_usd y de los precios programados.
ALTER TABLE products DROP COLUMN effective_price_usd;
ALTER TABLE products DROP COLUMN revaluation_factor;
