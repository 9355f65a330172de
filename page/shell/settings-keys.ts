// Every `app_settings` key the page reads, with how it reads and which area owns
// it. Nothing here writes settings: the bootstrap stores them all as text.
export type SettingReading = 'percent' | 'flag' | 'json' | 'text' | 'number' | 'choice';

export interface SettingKey {
  key: string;
  readAs: SettingReading;
  /** Default as the owner applies it, in words. */
  fallback: string;
  owner: 'shell' | 'sync' | 'sales' | 'payments' | 'providers' | 'session';
}

export const APP_SETTING_KEYS: readonly SettingKey[] = [
  { key: 'iva_general_pct', readAs: 'percent', fallback: '16', owner: 'shell' },
  { key: 'iva_reduced_pct', readAs: 'percent', fallback: '8', owner: 'shell' },
  { key: 'igtf_pct', readAs: 'percent', fallback: '3', owner: 'shell' },
  { key: 'pos_sell_by_weight', readAs: 'flag', fallback: 'off', owner: 'shell' },
  { key: 'pos_omit_igtf', readAs: 'flag', fallback: 'off', owner: 'shell' },
  { key: 'pos_omit_card_details', readAs: 'flag', fallback: 'off', owner: 'shell' },
  { key: 'pos_omit_prescriptions', readAs: 'flag', fallback: 'off', owner: 'shell' },
  { key: 'pos_escaneo_obligatorio', readAs: 'flag', fallback: 'on unless "false", "0" or "no"', owner: 'shell' },
  { key: 'pos_bs_a_tasa_de_reposicion', readAs: 'flag', fallback: 'off', owner: 'shell' },
  { key: 'caja.tasas_de_reposicion', readAs: 'json', fallback: 'empty list', owner: 'sync' },
  { key: 'change_rounding_policy', readAs: 'choice', fallback: '"store" ("store", "customer", "nearest")', owner: 'sync' },
  { key: 'min_givable_denomination:VES', readAs: 'number', fallback: '1', owner: 'sync' },
  { key: 'pos_servicios_de_pago', readAs: 'json', fallback: 'none', owner: 'payments' },
  { key: 'pos_terminal_asks_account', readAs: 'text', fallback: 'asks unless "false"', owner: 'providers' },
  { key: 'pos_terminal_batch_acquirer', readAs: 'text', fallback: '"platco" unless "consorcio"', owner: 'providers' },
  { key: 'pos_sitef_agente', readAs: 'text', fallback: 'none', owner: 'providers' },
  { key: 'promotions_max_line_discount_pct', readAs: 'percent', fallback: 'per sales rules', owner: 'sales' },
  { key: 'pos_max_manual_discount_pct', readAs: 'percent', fallback: 'per sales rules', owner: 'sales' },
  { key: 'pos_caja_emparejada', readAs: 'text', fallback: 'none', owner: 'session' },
];
