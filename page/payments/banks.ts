// The Venezuelan banks offered in every bank choice, in the order shown; the first is
// every form's default. A bank's code is the text before the first "-".
export const BANKS: readonly string[] = [
  '0102 - Banco de Venezuela', '0104 - Venezolano de Crédito', '0105 - Mercantil', '0108 - BBVA Provincial',
  '0114 - Bancaribe', '0115 - Exterior', '0128 - Banco Caroní', '0134 - Banesco', '0137 - Sofitasa',
  '0138 - Banco Plaza', '0146 - Bangente', '0151 - BFC Banco Fondo Común', '0156 - 100% Banco', '0157 - DelSur',
  '0163 - Banco del Tesoro', '0166 - Banco Agrícola de Venezuela', '0168 - Bancrecer', '0169 - Mi Banco',
  '0171 - Banco Activo', '0172 - Bancamiga', '0173 - Banco Internacional de Desarrollo', '0174 - Banplus',
  '0175 - Banco Bicentenario', '0177 - Banfanb', '0178 - N58 Banco Digital', '0191 - Banco Nacional de Crédito (BNC)',
];

/** "0134 - Banesco" gives "0134". */
export const bankCode = (bank: string): string => bank.split('-')[0]!.trim();
