-- Condiciones del catálogo clínico del cliente: arreglo JSON de {type: 'allergy'|'chronic', name}.
ALTER TABLE customers ADD COLUMN conditions_json TEXT;
ALTER TABLE customers ADD COLUMN refill_reminders_opt_out INTEGER NOT NULL DEFAULT 0; -- no quiere recordatorios de reposición
