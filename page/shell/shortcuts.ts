// The keyboard-shortcut help table that F1 opens: it describes the keys the sales
// screen and the top bar handle; it handles none itself.
export interface Shortcut {
  keys: string;
  description: string;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { keys: 'F1', description: 'Abrir / cerrar esta ayuda de atajos' },
  { keys: 'F2', description: 'Cobrar / finalizar la venta' },
  { keys: 'F4', description: 'Enfocar la barra de búsqueda (omnibar)' },
  { keys: 'F8', description: 'Suspender / parquear la venta actual' },
  { keys: 'Shift+F8', description: 'Ver la lista de ventas parqueadas' },
  { keys: 'F9', description: 'Abrir la nota de débito (cargo sobre una factura)' },
  { keys: 'N  *', description: 'Multiplicar cantidad: teclea un número y * (ej. 3 *)' },
  { keys: 'Escanear', description: 'Leer un código de barras muestra el producto para confirmar' },
  { keys: '↑  ↓', description: 'Búsqueda: navegar resultados · Carrito: mover el cursor de línea' },
  { keys: 'Enter', description: 'Seleccionar el resultado activo de la búsqueda' },
  { keys: '+  −', description: 'Carrito: sumar / restar cantidad de la línea seleccionada' },
  { keys: 'Supr', description: 'Carrito: quitar la línea seleccionada' },
  { keys: '1 – 9', description: 'Cobro: elegir método de pago (en el campo de monto o fuera de la búsqueda)' },
  { keys: 'Enter', description: 'Cobro: agregar el pago con el monto tecleado' },
  { keys: 'Esc', description: 'Carrito: salir de la navegación (volver a la búsqueda con ↑)' },
  { keys: 'V-… / J-…', description: 'Buscar o registrar cliente por cédula (V/E) o RIF (J/G) de empresa' },
  { keys: '#123', description: 'Buscar un ticket por número para devolución' },
];
