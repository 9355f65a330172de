// The sale finishes with no document at all: nothing printed, nothing journalled, nothing
// reported to the back end as a document.
import type { DocumentMethod } from './types';

const noPrint: DocumentMethod = {
  key: 'no_print',
  documentType: 'no_print',
  label: 'No imprimir',
  documentLabel: 'No imprimir',
  reportToBackend: false,
  isEnabled: async () => true,
  emit: async () => ({ success: true, documentNumber: null, message: 'Venta completada sin comprobante (no imprimir).' }),
};

export default noPrint;
