-- Promociones unificadas: modo de combinación y horario.
ALTER TABLE promotions ADD COLUMN discount_mode TEXT;  -- 'SUMA', 'FIJO', 'EXCLUYE'; NULL = compite con las demás
ALTER TABLE promotions ADD COLUMN days_of_week TEXT;   -- arreglo JSON de días ISO (1 lunes a 7 domingo); NULL o vacío = todos
ALTER TABLE promotions ADD COLUMN hour_from TEXT;      -- 'HH:MM' hora de Caracas, inclusive
ALTER TABLE promotions ADD COLUMN hour_to TEXT;        -- 'HH:MM' hora de Caracas, exclusive; ambas NULL = todo el día
-- Para un alcance 'category': arreglo JSON de esa categoría y todas las de abajo, calculado por el servidor.
ALTER TABLE promotion_scopes ADD COLUMN category_ids TEXT;
